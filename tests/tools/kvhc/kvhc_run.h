// kvhc run in-process for the tests: its exit status and what it wrote to each stream.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/kvhc/kvhc_cli.h"

namespace kv::kvhc {

struct KvhcRun {
  int status;
  std::string out;
  std::string err;
};

inline KvhcRun Kvhc(std::vector<std::string> arguments) {
  std::ostringstream out;
  std::ostringstream err;
  int status = RunKvhc(arguments, out, err);
  return {.status = status, .out = out.str(), .err = err.str()};
}

// The command line as typed, for a test's trace.
inline std::string Shown(const std::vector<std::string>& arguments) {
  std::string text = "kvhc";
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

// `text` with the first `from` replaced by `to`; a test fails where `from` is not there.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace kv::kvhc
