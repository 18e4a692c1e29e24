/*
 * Sorts an output path into a kind and a final file, then writes by that kind. LocateOutput comes
 * first, and the OutputPlace it returns carries its findings to RefuseInputs and WriteOutput.
 * RefuseInputs has to run before WriteOutput, since it only compares and the writing functions do
 * not ask it. Time passes between locating and writing, so the stream path examines again what it
 * has opened.
 */
#include "system/output_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "system/file_identity.h"
#include "system/files_together.h"
#include "system/io.h"

namespace kv::system {

namespace {

namespace fs = std::filesystem;

// As many links in a chain as the system itself follows (MAXSYMLINKS).
constexpr int kMostLinks = 40;

[[noreturn]] void Refuse(const fs::path& given, const std::string& why) {
  throw FileError(given.string() + " " + why + "; nothing written");
}

[[noreturn]] void Fail(const std::string& what, const fs::path& path, int error) {
  throw FileError(what + " " + path.string() + ": " + std::strerror(error));
}

// Whether `info` is the file that standard output writes.
bool IsStandardOutput(const struct stat& info) {
  // Device and inode number together identify a file, whatever name led to it. With standard
  // output closed, fstat fails and the answer is false.
  struct stat out {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == info.st_dev &&
         out.st_ino == info.st_ino;
}

// Opens a device or a FIFO for writing. A FIFO without a reader is waited on until one comes,
// as a shell's redirection waits, said once by `notice`.
UniqueFd OpenStream(const OutputPlace& place, const OutputNotice& notice) {
  // O_NOCTTY keeps a terminal opened here from becoming the controlling one. Without O_CREAT and
  // O_TRUNC, a regular file that has taken the stream's place is not emptied before WriteThrough
  // refuses it.
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  // With O_NONBLOCK a FIFO that has no reader fails at once with ENXIO instead of blocking, which
  // leaves a moment to give the notice. The second open, without the flag, does the waiting.
  UniqueFd fd(Retrying([&] { return ::open(place.file.c_str(), kFlags | O_NONBLOCK); }));
  if (!fd && errno == ENXIO) {
    if (notice) notice("waiting for a reader of " + place.given.string());
    fd = UniqueFd(Retrying([&] { return ::open(place.file.c_str(), kFlags); }));
  } else if (fd) {
    // The flag served only the open. Left on, a write into a full pipe would fail with EAGAIN
    // instead of waiting for the reader.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
      Fail("cannot open", place.given, errno);
    }
  }
  if (!fd) Fail("cannot open", place.given, errno);
  return fd;
}

void WriteThrough(const OutputPlace& place, const std::function<void(std::ostream&)>& produce,
                  const OutputNotice& notice) {
  UniqueFd fd = OpenStream(place, notice);
  struct stat info {};
  // Asks the open descriptor rather than the path, so the answer holds for the very file that is
  // written next.
  if (::fstat(fd.get(), &info) != 0) Fail("cannot examine", place.given, errno);
  if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    Refuse(place.given, "changed into something other than a device or a FIFO");
  }
  DescriptorWriteBuffer buffer(fd.get(), "cannot write " + place.given.string());
  ProduceInto(buffer, produce);
  // Release gives up ownership, so the descriptor is closed once, here, where a failing close can
  // still be reported.
  if (!CloseChecked(fd.Release())) Fail("cannot write", place.given, errno);
}

}  // namespace

OutputPlace LocateOutput(const fs::path& path) {
  if (path == kStandardOutputName) {
    return {.given = path, .kind = OutputKind::kStandardOutput, .file = {}};
  }
  if (path.empty()) throw FileError("an empty name is no output; nothing written");
  // What the path names in the end, as the kernel follows it (through /proc's links to pipes
  // and terminals too, which name no file).
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    // Comes before the tests of kind: standard output redirected to a regular file would otherwise
    // count as kRegularFile and be replaced, while the open descriptor went on writing to the old
    // file.
    if (IsStandardOutput(info)) {
      return {.given = path, .kind = OutputKind::kStandardOutput, .file = path};
    }
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
      return {.given = path, .kind = OutputKind::kStream, .file = path};
    }
    if (S_ISDIR(info.st_mode)) Refuse(path, "is a directory");
    if (S_ISSOCK(info.st_mode)) Refuse(path, "is a socket");
    if (S_ISBLK(info.st_mode)) Refuse(path, "is a block device");
    if (!S_ISREG(info.st_mode)) Refuse(path, "is not a file, a device or a FIFO");
  } else if (errno == ELOOP) {
    // ENOENT is the one error let through: either nothing is there, or a link leads to a missing
    // target, which the loop below finds.
    Refuse(path, "is a chain of links that does not end");
  } else if (errno != ENOENT) {
    Fail("cannot examine", path, errno);
  }
  // A regular file, or nothing yet: where it stands, the links followed one by one, since the
  // file is replaced in its own directory.
  fs::path file = path;
  // `links` counts the links already followed. For a -> b -> c it is 0 at a, 1 at b and 2 at c,
  // where the loop returns; a 41st link is refused.
  for (int links = 0;; ++links) {
    if (::lstat(file.c_str(), &info) != 0) {
      if (errno == ENOENT) return {.given = path, .kind = OutputKind::kNewFile, .file = file};
      Fail("cannot examine", path, errno);
    }
    if (S_ISREG(info.st_mode)) {
      return {.given = path, .kind = OutputKind::kRegularFile, .file = file};
    }
    // The stat above found a regular file or nothing, so another kind here means that the path
    // changed in between.
    if (!S_ISLNK(info.st_mode)) Refuse(path, "changed while it was looked at");
    if (links == kMostLinks) Refuse(path, "is a chain of links that does not end");
    std::error_code error;
    fs::path target = fs::read_symlink(file, error);
    if (error) Fail("cannot read the link", path, error.value());
    // A relative target counts from the link's own directory: "out/a" pointing to "../b" becomes
    // "out/../b". The ".." is left for the kernel to resolve.
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
}

void WriteOutput(const OutputPlace& place, std::string_view contents, std::ostream& standard_output,
                 const OutputNotice& notice) {
  WriteOutput(
      place,
      [contents](std::ostream& out) {
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
      },
      standard_output, notice);
}

void WriteOutput(const OutputPlace& place, const std::function<void(std::ostream&)>& produce,
                 std::ostream& standard_output, const OutputNotice& notice) {
  switch (place.kind) {
    case OutputKind::kStandardOutput:
      // Nothing is flushed here, so a failed write may show only when the owner of the stream
      // flushes or closes it.
      produce(standard_output);
      return;
    case OutputKind::kStream:
      WriteThrough(place, produce, notice);
      return;
    case OutputKind::kNewFile:
    case OutputKind::kRegularFile: {
      const FileToWrite files[] = {{.path = place.file,
                                    .contents = {},
                                    .produce = produce,
                                    .only_if_new = place.kind == OutputKind::kNewFile}};
      WriteFilesTogether(files);
      return;
    }
  }
}

void RefuseInputs(const OutputPlace& place, std::span<const fs::path> inputs) {
  switch (place.kind) {
    case OutputKind::kStandardOutput:
      // Compared by descriptor, since "-" names no file to look up.
      RefuseInputAsOutput(STDOUT_FILENO,
                          place.given == kStandardOutputName ? "standard output" : place.given,
                          inputs);
      return;
    case OutputKind::kRegularFile:
      RefuseInputAsOutput(place.file, place.given, inputs);
      return;
    // Nothing stood at a new file's place when it was located, and a stream is not replaced, so
    // neither is compared with the inputs.
    case OutputKind::kNewFile:
    case OutputKind::kStream:
      return;
  }
}

StandardOutputBuffer::~StandardOutputBuffer() {
  // TryFlush, because a FileError leaving a destructor would end the program. After Close, fd_ is
  // -1 and nothing is left to do; without Close, the descriptor stays open.
  if (fd_ >= 0) TryFlush();
}

bool StandardOutputBuffer::Close() {
  if (fd_ < 0) return error() == 0;
  TryFlush();
  // Set to -1 after the flush and before the close, so that a second Close or the destructor does
  // not touch a descriptor number that may be in use again.
  const int fd = std::exchange(fd_, -1);
  // An earlier write error is kept, as it is the first cause.
  if (::close(fd) != 0 && error() == 0) SetError(errno);
  return error() == 0;
}

}  // namespace kv::system
