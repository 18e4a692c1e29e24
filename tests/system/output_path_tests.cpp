// The one writer for output paths: what each kind of path is left as, and the checked standard
// output.
#include "system/output_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/output_paths.h"
#include "support/temp_dir.h"

namespace kv::system {
namespace {

namespace fs = std::filesystem;
using kv::testing::TempDir;

// Each kind gets its own temporary folder and goes through LocateOutput and then WriteOutput. The
// helper says beforehand whether the kind is refused, so both outcomes are checked: a normal
// return must mean a kind that is accepted, and a FileError one that is refused. A refusal may
// come from either call, as both stand inside the try.
TEST(OutputPath, EachKindOfPathIsWrittenAsACompilerWritesItOrRefusedAndLeftAlone) {
  const std::string contents = "new contents\n";
  for (kv::testing::PathKind kind : kv::testing::kEveryPathKind) {
    SCOPED_TRACE(kv::testing::PathKindName(kind));
    TempDir dir;
    kv::testing::OutputPath output(kind, dir.path());
    // A kind that cannot be created where the tests run is reported and skipped, so a missing
    // privilege does not count as a failure.
    if (!output.made()) {
      std::cout << "cannot make " << kv::testing::PathKindName(kind) << " here: not tried\n";
      continue;
    }
    // Takes the place of the real standard output, so the checks below can compare what was sent
    // there as well as what the path holds.
    std::ostringstream standard_output;
    try {
      WriteOutput(LocateOutput(output.path()), contents, standard_output);
      EXPECT_FALSE(output.refused());
      output.CheckWritten(contents, standard_output.str());
    } catch (const FileError& error) {
      EXPECT_TRUE(output.refused()) << error.what();
      // The whole message is compared, so a refused kind that is not a directory has to be the
      // socket.
      EXPECT_EQ(error.what(), output.path() + (kind == kv::testing::PathKind::kDirectory
                                                   ? " is a directory; nothing written"
                                                   : " is a socket; nothing written"));
      output.CheckLeftAlone(standard_output.str());
    }
  }
}

TEST(OutputPath, AReplacedFileKeepsItsPermissionsAndANewFileGetsTheUmasks) {
  TempDir dir;
  std::ostringstream unused;
  dir.Write("private", "old");
  ASSERT_EQ(::chmod((dir / "private").c_str(), 0600), 0);
  WriteOutput(LocateOutput(dir / "private"), "new", unused);
  // The umask belongs to the whole process, so it is put back straight after the write, before an
  // assertion can leave the test. The fresh file's expected mode follows from it: 0666 with the
  // bits of 027 cleared is 0640.
  const mode_t mask = ::umask(027);
  WriteOutput(LocateOutput(dir / "fresh"), "new", unused);
  ::umask(mask);
  struct stat replaced {};
  struct stat fresh {};
  ASSERT_EQ(::stat((dir / "private").c_str(), &replaced), 0);
  ASSERT_EQ(::stat((dir / "fresh").c_str(), &fresh), 0);
  // The mask 07777 drops the file type but keeps the set-id and sticky bits, so one of those
  // appearing would fail the comparison too.
  EXPECT_EQ(replaced.st_mode & 07777, 0600u);
  EXPECT_EQ(fresh.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Read("private"), "new");
}

// Two refusals: a leads to b and b back to a, so following the links never reaches a file; and a
// name that was free when located is taken by the time of the write.
TEST(OutputPath, RefusesLinksThatLoopAndAFileThatAppearsAtANewFilesPlace) {
  TempDir dir;
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  try {
    LocateOutput(dir / "a");
    ADD_FAILURE() << "a loop of links was accepted";
  } catch (const FileError& error) {
    EXPECT_EQ(error.what(),
              (dir / "a").string() + " is a chain of links that does not end; nothing written");
  }
  // The place records that nothing was there. The file written next must win over that stale
  // answer, so its contents are checked after the throw.
  const OutputPlace place = LocateOutput(dir / "late");
  ASSERT_EQ(place.kind, OutputKind::kNewFile);
  dir.Write("late", "came first");
  std::ostringstream unused;
  EXPECT_THROW(WriteOutput(place, "second", unused), FileError);
  EXPECT_EQ(dir.Read("late"), "came first");
}

// The names in `dir`, so that a temporary left behind shows.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is iterated in no particular order; sorting lets the result be compared with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Writes a megabyte, then throws.
void ProduceThenThrow(std::ostream& out) {
  out << std::string(1 << 20, 'x');
  throw std::runtime_error("stopped");
}

// Two sorts of failure. An exception from the producer reaches the caller with its own type, while
// a failed write arrives as a FileError. After either, the folder must list just "kept" with its
// old text, which also shows that "fresh" was never created.
TEST(OutputPath, AProducerThatThrowsOrAWriteThatFailsChangesNothingAndLeavesNoTemporary) {
  TempDir dir;
  std::ostringstream unused;
  dir.Write("kept", "old");
  EXPECT_THROW(WriteOutput(LocateOutput(dir / "kept"), ProduceThenThrow, unused),
               std::runtime_error);
  EXPECT_THROW(WriteOutput(LocateOutput(dir / "fresh"), ProduceThenThrow, unused),
               std::runtime_error);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"kept"});
  EXPECT_EQ(dir.Read("kept"), "old");

  // A file size limit makes the temporary's writes fail as a full disk would.
  struct rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Only the soft limit is lowered, so it can be raised again without privilege. The 100,000 bytes
  // written below exceed 4096 and must fail. SIGXFSZ is ignored meanwhile because its default
  // action ends the process; ignored, it lets the write return an error.
  struct rlimit small = previous;
  small.rlim_cur = 4096;
  ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Kept until the limit and the signal are restored, so the expectations, and any text they
  // print, run under normal conditions.
  std::string failure;
  try {
    WriteOutput(
        LocateOutput(dir / "kept"), [](std::ostream& out) { out << std::string(100'000, 'y'); },
        unused);
  } catch (const FileError& error) {
    failure = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(failure, "writing " + (dir / "kept").string() + ": File too large");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"kept"});
  EXPECT_EQ(dir.Read("kept"), "old");
}

TEST(OutputPath, AWriteToAFifoWhoseReaderWentFailsNamingTheFifo) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);  // so that opening it for writing does not wait
  struct sigaction ignore {};
  struct sigaction previous {};
  // By default SIGPIPE would end the test process; ignored, it leaves the write to fail with
  // EPIPE, which becomes the "Broken pipe" checked below.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  std::ostringstream unused;
  std::string failure;
  try {
    // The reader is closed inside the producer, so it is still there when the path is located and
    // the write begins, and gone before the first byte is produced.
    WriteOutput(
        LocateOutput(dir / "pipe"),
        [&](std::ostream& out) {
          ::close(reader);
          out << std::string(100'000, 'z');
        },
        unused);
  } catch (const FileError& error) {
    failure = error.what();
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(failure, "cannot write " + (dir / "pipe").string() + ": Broken pipe");
}

TEST(OutputPath, TheFileStandardOutputWritesIsStandardOutput) {
  TempDir dir;
  dir.Write("log", "");
  fs::create_symlink("log", dir / "link");
  // Text still buffered would otherwise go into the log once the descriptor is redirected.
  std::cout.flush();
  const int saved = ::dup(STDOUT_FILENO);
  const int log = ::open((dir / "log").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(log, 0);
  ::dup2(log, STDOUT_FILENO);
  // Both kinds are taken while descriptor 1 is the log and compared after it is restored, so a
  // failure message goes to the real output.
  const OutputKind direct = LocateOutput(dir / "log").kind;
  const OutputKind linked = LocateOutput(dir / "link").kind;
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(log);
  EXPECT_EQ(direct, OutputKind::kStandardOutput);
  EXPECT_EQ(linked, OutputKind::kStandardOutput);
  // The same path is an ordinary file again once standard output leads elsewhere: the answer
  // follows the descriptor as it is at the call.
  EXPECT_EQ(LocateOutput(dir / "log").kind, OutputKind::kRegularFile);
}

// Standard output over a descriptor: the first write that fails says why.
std::string FailureWriting(int fd) {
  StandardOutputBuffer buffer(fd);
  std::ostream out(&buffer);
  // An ostream swallows an exception thrown by its buffer and merely sets badbit, unless badbit is
  // in its exception mask. Without this line the FileError would not reach the catch below.
  out.exceptions(std::ios::badbit);
  try {
    out << std::string(100'000, 'x');
    out.flush();
  } catch (const FileError& error) {
    return error.what();
  }
  return buffer.Close() ? "" : "closing failed";
}

TEST(StandardOutputBuffer, AFailedWriteThrowsNamingTheReason) {
  TempDir dir;
  // On Linux, character device 1:7 fails every write with ENOSPC. Making a device node needs
  // privilege, so the case is skipped where mknod fails.
  if (::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    const int full = ::open((dir / "full").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_EQ(FailureWriting(full), "cannot write standard output: No space left on device");
  } else {
    std::cout << "cannot make a full device here: not tried\n";
  }
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ::close(pipe_fds[0]);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  EXPECT_EQ(FailureWriting(pipe_fds[1]), "cannot write standard output: Broken pipe");
  ::sigaction(SIGPIPE, &previous, nullptr);

  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ::close(pipe_fds[1]);
  // The read end of a pipe is not open for writing, so the write fails with EBADF although the
  // descriptor is valid.
  EXPECT_EQ(FailureWriting(pipe_fds[0]), "cannot write standard output: Bad file descriptor");
  ::close(pipe_fds[0]);
}

}  // namespace
}  // namespace kv::system

namespace kv::system {
namespace {

// Both files share a device, so comparing devices alone would take "other" for standard output
// too.
TEST(OutputPath, StandardOutputIsKnownByItsInodeNotOnlyItsDevice) {
  TempDir dir;
  kv::testing::WriteFile(dir / "stdout", "");
  kv::testing::WriteFile(dir / "other", "");  // on the same device as standard output now is
  const int saved = ::dup(STDOUT_FILENO);
  const int file = ::open((dir / "stdout").c_str(), O_WRONLY);
  ASSERT_GE(file, 0);
  ::dup2(file, STDOUT_FILENO);
  const OutputPlace standard = LocateOutput(dir / "stdout");
  const OutputPlace other = LocateOutput(dir / "other");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(standard.kind, OutputKind::kStandardOutput);
  EXPECT_EQ(other.kind, OutputKind::kRegularFile);
}

TEST(OutputPath, AReplacedFileKeepsItsPermissionsButNeverItsSetIdBits) {
  TempDir dir;
  kv::testing::WriteFile(dir / "out", "old");
  // 06750 is set-user-ID (04000) and set-group-ID (02000) over 0750; the replacement must keep
  // only the 0750.
  ASSERT_EQ(::chmod((dir / "out").c_str(), 06750), 0);
  std::ostringstream standard_output;
  WriteOutput(LocateOutput(dir / "out"), "new", standard_output);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "out").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_EQ(kv::testing::ReadFile(dir / "out"), "new");
}

// A path located as a regular file that is something else by the time the file is put in
// place: left as it now is, and the write refused.
TEST(OutputPath, APathThatChangesKindBetweenLocatingAndWritingIsLeftAsItIs) {
  struct Change {
    const char* what;
    std::function<void(const fs::path& path)> make;
  };
  const Change changes[] = {
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a link", [](const fs::path& path) { fs::create_symlink("elsewhere", path); }},
      {"a directory", [](const fs::path& path) { fs::create_directory(path); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TempDir dir;
    kv::testing::WriteFile(dir / "out", "old");
    kv::testing::WriteFile(dir / "elsewhere", "theirs");
    const OutputPlace place = LocateOutput(dir / "out");
    ASSERT_EQ(place.kind, OutputKind::kRegularFile);
    std::ostringstream standard_output;
    // The swap happens inside the producer, after the place was located as a regular file and
    // before the new contents can replace it. The old file is removed first because mkfifo and
    // create_symlink need the name to be free.
    EXPECT_THROW(WriteOutput(
                     place,
                     [&](std::ostream& out) {
                       out << "new";
                       fs::remove(dir / "out");
                       change.make(dir / "out");
                     },
                     standard_output),
                 FileError);
    // symlink_status looks at the entry itself; following the link would report "elsewhere", a
    // regular file, and fail the link case.
    const fs::file_status left = fs::symlink_status(dir / "out");
    EXPECT_NE(left.type(), fs::file_type::regular);
    EXPECT_EQ(kv::testing::ReadFile(dir / "elsewhere"), "theirs");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Just the two names may remain, so a temporary left by the refused write would show here.
    EXPECT_EQ(names, (std::vector<std::string>{"elsewhere", "out"}));
  }
}

}  // namespace
}  // namespace kv::system
