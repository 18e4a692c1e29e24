// Program chaining: ending this program and starting the host with the handover file. The
// real chain replaces the process (no shell); a recording chain stands in for it in tests.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv::pc {

class ChainFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Chain {
 public:
  virtual ~Chain() = default;
  // Starts `program` (the host's DOS name, "KV3.EXE") on the handover file. The real chain
  // does not return when the host starts; it throws ChainFailure when it cannot be started.
  virtual void ChainTo(std::string_view program, const std::filesystem::path& handover_path) = 0;
};

class RecordingChain : public Chain {
 public:
  struct Call {
    std::string program;
    std::filesystem::path handover_path;
  };
  void ChainTo(std::string_view program, const std::filesystem::path& handover_path) override {
    calls.push_back({std::string(program), handover_path});
  }
  std::vector<Call> calls;
};

// Replaces this process by the host program at `host_path`, started without a shell with the
// handover file as its one argument and in KV_HANDOVER: the host runs in this process's place,
// with its process id. Before the exec, `prepare` runs (the terminal is given back there); then
// signal dispositions and the mask go back to their defaults and every descriptor above 2 is
// marked close-on-exec. A failure names the host `host_name`, as the user gave it.
class ExecChain : public Chain {
 public:
  ExecChain(std::filesystem::path host_path, std::string host_name, std::function<void()> prepare)
      : host_path_(std::move(host_path)),
        host_name_(std::move(host_name)),
        prepare_(std::move(prepare)) {}
  void ChainTo(std::string_view program, const std::filesystem::path& handover_path) override;

 private:
  std::filesystem::path host_path_;
  std::string host_name_;
  std::function<void()> prepare_;
};

}  // namespace kv::pc
