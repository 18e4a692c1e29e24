// kvhc run in-process for the tests: its exit status and what it wrote to each stream.
#pragma once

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

}  // namespace kv::kvhc
