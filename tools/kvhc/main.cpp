// kvhc: the help compiler, decompiler and checker for KV.HLP and KV.IDX.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "system/io.h"
#include "system/output_path.h"
#include "system/printable.h"
#include "tools/kvhc/exit_status.h"
#include "tools/kvhc/kvhc_cli.h"

int main(int argc, char** argv) {
  kv::system::HoldClosedStandardDescriptors();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Every write to standard output is checked: the first that fails ends the command with one
  // message, and a last flush or close that fails turns a success into status 2.
  kv::system::StandardOutputBuffer buffer(STDOUT_FILENO);
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  const int status = kv::kvhc::RunKvhc(arguments, out, std::cerr);
  const bool reported = buffer.error() != 0;  // RunKvhc said so already
  if (!buffer.Close() && !reported) {
    std::cerr << "kvhc: "
              << kv::system::Printable(std::string("cannot write standard output: ") +
                                       std::strerror(buffer.error()))
              << "\n";
    return kv::kvhc::ExitStatusFor(kv::kvhc::Ending::kTrouble);
  }
  return reported ? kv::kvhc::ExitStatusFor(kv::kvhc::Ending::kTrouble) : status;
}
