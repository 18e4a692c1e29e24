// kvhc block FILE: a handover block read field by field, as the viewer reads it: every word it
// reads or writes, by name, offset and value, and whether the viewer accepts the block (and
// why not). Pure: the block's bytes in, the report out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kv::kvhc {

struct BlockReport {
  std::string text;                  // the table of fields, one line each
  std::optional<std::string> fault;  // why the viewer refuses the block; nothing: accepted
};

// `bytes` are the start of the file (at least as many as the viewer reads, when it has them);
// `file_size` is its whole size.
BlockReport ReportBlock(std::span<const std::uint8_t> bytes, std::uintmax_t file_size);

}  // namespace kv::kvhc
