// kvhc: the help compiler, decompiler and checker for KV.HLP and KV.IDX.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kvhc/kvhc_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return kv::kvhc::RunKvhc(arguments, std::cout, std::cerr);
}
