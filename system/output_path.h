// The one writer for an output path that a user names (kvhc's -o): what the path names decides
// how it is written, as a compiler writes its output.
//   "-"                          standard output
//   a regular file               replaced whole, atomically: a temporary beside it, flushed to
//                                the disk, renamed over it (system::WriteFilesTogether)
//   a symbolic link              followed to the end of its chain; the file there is replaced
//                                in its own directory and the link stays as it is; a link that
//                                leads nowhere has its target created (its directory must exist)
//   a character device, a FIFO   written straight through, never replaced (/dev/null, a pipe,
//                                a terminal); a FIFO that nobody reads yet is waited on, as a
//                                shell's redirection waits, after a notice saying so
//   the file standard output     standard output (so /dev/stdout and /proc/self/fd/1 keep the
//     already writes             order of what else goes there)
//   anything else                refused, and left as it is: a directory, a socket, a block
//                                device, a chain of links that loops
// Every write is checked, the close included; a failure throws FileError naming the path and
// the reason, and leaves a replaced file as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "system/failure.h"
#include "system/files_together.h"
#include "system/write_buffer.h"

namespace kv::system {

enum class OutputKind : std::uint8_t {
  kStandardOutput,  // "-", or the file that standard output writes
  kNewFile,         // nothing there yet: created
  kRegularFile,     // replaced whole
  kStream,          // a character device or a FIFO: written straight through
};

struct OutputPlace {
  std::filesystem::path given;  // as the user named it, for messages
  OutputKind kind = OutputKind::kStandardOutput;
  std::filesystem::path file;  // where the bytes go: `given`, or the end of its chain of links
};

inline constexpr std::string_view kStandardOutputName = "-";

// What `path` names as an output. Throws FileError for what is never written to.
OutputPlace LocateOutput(const std::filesystem::path& path);

// A line said to the user while an output is written ("waiting for a reader of PATH").
using OutputNotice = std::function<void(const std::string&)>;

// Writes `contents` as the whole of the output at `place`, standard output being
// `standard_output`. A file that appeared at a new file's place since it was located is left
// as it is, and so is one that changed into anything but a regular file (FileError). Throws
// FileError.
void WriteOutput(const OutputPlace& place, std::string_view contents, std::ostream& standard_output,
                 const OutputNotice& notice = {});

// The same, the output's bytes written by `produce` into the stream it is given (set to throw
// on a failed write; standard output itself for kStandardOutput), so that they need not be held
// in memory. A producer that throws leaves a replaced or new file as it was (its exception
// goes on); what it wrote to a device, a FIFO or standard output stays written.
void WriteOutput(const OutputPlace& place, const std::function<void(std::ostream&)>& produce,
                 std::ostream& standard_output, const OutputNotice& notice = {});

// Refuses (FileError, nothing written) an output at `place` that is one of `inputs` (the same
// file, followed through links: "-" standard input), standard output included.
void RefuseInputs(const OutputPlace& place, std::span<const std::filesystem::path> inputs);

// A program's standard output as a stream buffer over its descriptor, every write checked: the
// first failure throws FileError ("cannot write standard output: REASON"), so that a stream
// set to raise on badbit ends the command with that message. Close flushes and closes the
// descriptor, and says whether both went well (the reason in error()).
class StandardOutputBuffer : public DescriptorWriteBuffer {
 public:
  explicit StandardOutputBuffer(int fd)
      : DescriptorWriteBuffer(fd, "cannot write standard output"), fd_(fd) {}
  ~StandardOutputBuffer() override;
  StandardOutputBuffer(const StandardOutputBuffer&) = delete;
  StandardOutputBuffer& operator=(const StandardOutputBuffer&) = delete;

  bool Close();

 private:
  int fd_;
};

}  // namespace kv::system
