// Any pattern, with or without -i and -E, against any line of code page 437, as `kvhc find`
// matches them. A pattern is compiled or refused with a PatternError, never anything else, and
// matching never fails. A plain pattern is the literal string: without -i it matches exactly
// where the line's UTF-8 holds it, and with or without -i it answers as the same string quoted
// as a regular expression does under -E, so that both fold letter case alike.
#include <fuzzer/FuzzedDataProvider.h>
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "helpset/text.h"
#include "tools/kvhc/help_find.h"

namespace {

constexpr std::size_t kMostPatternBytes = 256;

std::optional<bool> MatchOf(const std::string& pattern, kv::kvhc::FindOptions options,
                            const std::string& line) {
  try {
    return kv::kvhc::LineMatcher(pattern, options).Matches(line);
  } catch (const kv::kvhc::PatternError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool ignore_case = input.ConsumeBool();
  const bool extended = input.ConsumeBool();
  const std::string pattern = input.ConsumeRandomLengthString(kMostPatternBytes);
  const std::string line = input.ConsumeRemainingBytesAsString();

  MatchOf(pattern, {.ignore_case = ignore_case, .extended = extended}, line);
  const std::optional<bool> plain = MatchOf(pattern, {.ignore_case = ignore_case}, line);
  if (!plain) return 0;  // not UTF-8
  if (!ignore_case &&
      *plain != (kv::helpset::Cp437ToUtf8(line).find(pattern) != std::string::npos)) {
    __builtin_trap();
  }
  const std::optional<bool> quoted =
      MatchOf(re2::RE2::QuoteMeta(pattern), {.ignore_case = ignore_case, .extended = true}, line);
  if (quoted != plain) __builtin_trap();
  return 0;
}
