// Every kind of thing an output path can name, made in a test's own directory (device nodes with
// mknod, FIFOs with mkfifo, never a system path), and what must be left at the path and at its
// target after a write: the one table that the writer and every command with -o are run over.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace kv::testing {

enum class PathKind {
  kNew,
  kRegularFile,
  kLinkToFile,
  kDanglingLink,
  kDevice,
  kFifo,
  kDirectory,
  kSocket,
  kStandardOutput,
};

inline constexpr PathKind kEveryPathKind[] = {
    PathKind::kNew,          PathKind::kRegularFile, PathKind::kLinkToFile,
    PathKind::kDanglingLink, PathKind::kDevice,      PathKind::kFifo,
    PathKind::kDirectory,    PathKind::kSocket,      PathKind::kStandardOutput};

inline const char* PathKindName(PathKind kind) {
  switch (kind) {
    case PathKind::kNew:
      return "nothing there";
    case PathKind::kRegularFile:
      return "a regular file";
    case PathKind::kLinkToFile:
      return "a link to a file in another directory";
    case PathKind::kDanglingLink:
      return "a link that leads nowhere";
    case PathKind::kDevice:
      return "a character device (1, 3)";
    case PathKind::kFifo:
      return "a FIFO with a reader";
    case PathKind::kDirectory:
      return "a directory";
    case PathKind::kSocket:
      return "a socket";
    case PathKind::kStandardOutput:
      return "-";
  }
  return "?";
}

inline constexpr char kOldContents[] = "the user's own file\n";

// One output path of `kind` in `dir` ("out", with "elsewhere/" for the links' targets); for a
// FIFO a reader that takes all that arrives. Check* say what a write left.
class OutputPath {
 public:
  OutputPath(PathKind kind, const std::filesystem::path& dir) : kind_(kind), dir_(dir) {
    namespace fs = std::filesystem;
    const fs::path out = dir / "out";
    fs::create_directory(dir / "elsewhere");
    switch (kind) {
      case PathKind::kNew:
      case PathKind::kStandardOutput:
        break;
      case PathKind::kRegularFile:
        WriteFile(out, kOldContents);
        break;
      case PathKind::kLinkToFile:
        WriteFile(dir / "elsewhere/target", kOldContents);
        fs::create_symlink("elsewhere/target", out);
        break;
      case PathKind::kDanglingLink:
        fs::create_symlink("elsewhere/target", out);
        break;
      case PathKind::kDevice:
        made_ = ::mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        break;
      case PathKind::kFifo:
        made_ = ::mkfifo(out.c_str(), 0666) == 0;
        if (made_) reader_ = std::thread([this, out] { Read(out); });
        break;
      case PathKind::kDirectory:
        fs::create_directory(out);
        break;
      case PathKind::kSocket: {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, out.c_str(), sizeof address.sun_path - 1);
        made_ = out.string().size() < sizeof address.sun_path &&
                ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        break;
      }
    }
  }
  ~OutputPath() {
    ReleaseReader();
    if (socket_ >= 0) ::close(socket_);
  }
  OutputPath(const OutputPath&) = delete;
  OutputPath& operator=(const OutputPath&) = delete;

  // False where this system does not let the test make the node (no mknod in a container).
  bool made() const { return made_; }
  std::string path() const {
    return kind_ == PathKind::kStandardOutput ? "-" : (dir_ / "out").string();
  }
  // Whether a write is refused at this path (status 2).
  bool refused() const { return kind_ == PathKind::kDirectory || kind_ == PathKind::kSocket; }

  // What a write of `contents` must have left, standard output having got `standard_output`.
  void CheckWritten(const std::string& contents, const std::string& standard_output) {
    namespace fs = std::filesystem;
    const fs::path out = dir_ / "out";
    const fs::file_status at = fs::symlink_status(out);
    std::string sent_out;
    switch (kind_) {
      case PathKind::kNew:
      case PathKind::kRegularFile:
        EXPECT_TRUE(fs::is_regular_file(at));
        EXPECT_EQ(ReadFile(out), contents);
        break;
      case PathKind::kLinkToFile:
      case PathKind::kDanglingLink:
        EXPECT_TRUE(fs::is_symlink(at));
        EXPECT_EQ(fs::read_symlink(out), "elsewhere/target");
        EXPECT_EQ(ReadFile(dir_ / "elsewhere/target"), contents);
        break;
      case PathKind::kDevice: {
        struct stat info {};
        EXPECT_EQ(::lstat(out.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        EXPECT_EQ(info.st_rdev, makedev(1, 3));
        break;
      }
      case PathKind::kFifo:
        EXPECT_TRUE(fs::is_fifo(at));
        ReleaseReader();
        EXPECT_EQ(read_, contents);
        break;
      case PathKind::kStandardOutput:
        sent_out = contents;
        EXPECT_FALSE(fs::exists(fs::symlink_status(out)));
        break;
      case PathKind::kDirectory:
      case PathKind::kSocket:
        ADD_FAILURE() << "written where it must be refused";
        break;
    }
    EXPECT_EQ(standard_output, sent_out);
    CheckNoTemporaries();
  }

  // What a refused write must have left: everything as it was.
  void CheckLeftAlone(const std::string& standard_output) {
    namespace fs = std::filesystem;
    const fs::path out = dir_ / "out";
    const fs::file_status at = fs::symlink_status(out);
    if (kind_ == PathKind::kDirectory) {
      EXPECT_TRUE(fs::is_directory(at));
      EXPECT_TRUE(fs::is_empty(out));
    } else if (kind_ == PathKind::kSocket) {
      EXPECT_TRUE(fs::is_socket(at));
    } else if (kind_ == PathKind::kRegularFile) {
      EXPECT_EQ(ReadFile(out), kOldContents);
    } else if (kind_ == PathKind::kLinkToFile) {
      EXPECT_TRUE(fs::is_symlink(at));
      EXPECT_EQ(ReadFile(dir_ / "elsewhere/target"), kOldContents);
    }
    EXPECT_EQ(standard_output, "");
    CheckNoTemporaries();
  }

 private:
  void CheckNoTemporaries() const {
    for (const auto& folder : {dir_, dir_ / "elsewhere"}) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("."))
            << "left behind: " << entry.path();
      }
    }
  }
  void Read(const std::filesystem::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // waits for the writer
    if (fd < 0) return;
    char buffer[4096];
    for (;;) {
      pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 10000) <= 0) break;
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      read_.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
  }
  // Lets a reader still waiting for a writer go (a writer that never came), and waits for it.
  void ReleaseReader() {
    if (!reader_.joinable()) return;
    const int fd = ::open((dir_ / "out").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    reader_.join();
  }

  PathKind kind_;
  std::filesystem::path dir_;
  bool made_ = true;
  int socket_ = -1;
  std::thread reader_;
  std::string read_;
};

}  // namespace kv::testing
