// The write buffer under a file being written: it holds 64 KiB and writes only when that is
// not enough.
#include "system/write_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kv::system {
namespace {

constexpr std::size_t kFull = 65536;

std::size_t FileSize(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

// Bytes put through the buffer one at a time or in pieces: nothing is written while they fit
// (exactly full included); a byte that does not fit writes the full buffer, a piece that does
// not fit writes what is buffered and then itself; after the flush the file holds every byte
// in order.
TEST(DescriptorWriteBuffer, WritesOnlyWhatNoLongerFitsAndEveryByteInOrder) {
  struct Case {
    std::vector<std::size_t> pieces;
    bool byte_by_byte;
    std::size_t written_before_flush;
  };
  const Case cases[] = {
      {.pieces = {kFull - 1}, .byte_by_byte = true, .written_before_flush = 0},
      {.pieces = {kFull}, .byte_by_byte = true, .written_before_flush = 0},
      {.pieces = {kFull + 1}, .byte_by_byte = true, .written_before_flush = kFull},
      {.pieces = {kFull}, .byte_by_byte = false, .written_before_flush = 0},
      {.pieces = {kFull - 1, 1}, .byte_by_byte = false, .written_before_flush = 0},
      {.pieces = {kFull - 1, 2}, .byte_by_byte = false, .written_before_flush = kFull + 1},
      {.pieces = {kFull + 1}, .byte_by_byte = false, .written_before_flush = kFull + 1},
      {.pieces = {1, kFull}, .byte_by_byte = false, .written_before_flush = kFull + 1},
      {.pieces = {kFull, 1}, .byte_by_byte = false, .written_before_flush = kFull + 1},
  };
  kv::testing::TempDir dir;
  for (const Case& test : cases) {
    std::string trace = test.byte_by_byte ? "byte by byte:" : "in pieces:";
    std::string bytes;
    for (std::size_t piece : test.pieces) {
      trace += " " + std::to_string(piece);
      for (std::size_t i = 0; i < piece; ++i) bytes += static_cast<char>(bytes.size() % 251);
    }
    SCOPED_TRACE(trace);
    const std::string path = (dir / "out").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
      DescriptorWriteBuffer buffer(fd, "cannot write out");
      std::size_t at = 0;
      for (std::size_t piece : test.pieces) {
        if (test.byte_by_byte) {
          for (std::size_t i = 0; i < piece; ++i) buffer.sputc(bytes[at + i]);
        } else {
          buffer.sputn(bytes.data() + at, static_cast<std::streamsize>(piece));
        }
        at += piece;
      }
      EXPECT_EQ(FileSize(fd), test.written_before_flush);
      buffer.Flush();
    }
    ::close(fd);
    EXPECT_TRUE(kv::testing::ReadFile(path) == bytes) << "the file differs from the bytes put";
  }
}

}  // namespace
}  // namespace kv::system
