// How a kvhc command ends: every way, the one table that gives each its exit status (the only
// place that decides one), and Failure, the one exception a command ends early with. Every
// command gives back its Ending or throws; RunKvhc turns either into the status.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv::kvhc {

enum class Ending : std::uint8_t {
  kClean,          // built, written, accepted, found, the same, nothing to report
  kProblemsFound,  // check's findings; texts status finds the viewer failing on
  kTextsLeft,      // status --todo: a text not yet written
  kNothingFound,   // find: no match
  kDifferent,      // diff: the sets differ
  kRefused,        // dump, export and block refuse a pair or block the viewer fails on
  kUsage,          // bad usage: the message, then "Try 'kvhc help COMMAND'."
  kSourceErrors,   // a help source with errors, where a help set is read or built
  kTrouble,        // a file that cannot be read or written, a bad pattern, texts not searched
};

struct EndingRow {
  Ending ending;
  int status;
};

// The statuses follow grep's and diff's: 0 clean, 1 the answer is "something", 2 trouble.
inline constexpr std::array<EndingRow, 9> kEndingTable = {{
    {.ending = Ending::kClean, .status = 0},
    {.ending = Ending::kProblemsFound, .status = 1},
    {.ending = Ending::kTextsLeft, .status = 1},
    {.ending = Ending::kNothingFound, .status = 1},
    {.ending = Ending::kDifferent, .status = 1},
    {.ending = Ending::kRefused, .status = 1},
    {.ending = Ending::kUsage, .status = 2},
    {.ending = Ending::kSourceErrors, .status = 2},
    {.ending = Ending::kTrouble, .status = 2},
}};

constexpr bool EveryEndingHasItsRow() {
  for (std::size_t i = 0; i < kEndingTable.size(); ++i) {
    if (kEndingTable[i].ending != static_cast<Ending>(i)) return false;
  }
  return kEndingTable.back().ending == Ending::kTrouble;
}
static_assert(EveryEndingHasItsRow());

constexpr int ExitStatusFor(Ending ending) {
  return kEndingTable[static_cast<std::size_t>(ending)].status;
}

/// Of two endings, the one whose status is higher (the first of equal ones).
constexpr Ending Worse(Ending first, Ending second) {
  return ExitStatusFor(second) > ExitStatusFor(first) ? second : first;
}

// What stops a command: its message (after "kvhc: ") and how the command ends.
class Failure : public std::runtime_error {
 public:
  Failure(Ending ending, const std::string& message)
      : std::runtime_error(message), ending_(ending) {}
  Ending ending() const { return ending_; }

 private:
  Ending ending_;
};

/// Bad usage: kvhc adds "Try 'kvhc help COMMAND'.".
class UsageError : public Failure {
 public:
  explicit UsageError(const std::string& message) : Failure(Ending::kUsage, message) {}
};

}  // namespace kv::kvhc
