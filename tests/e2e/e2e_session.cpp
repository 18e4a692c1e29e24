/*
 * Writes what a test session runs on and reads back small facts about files and processes.
 * WriteHelpSet turns a list of texts into a record file and its index, while WriteBlock and
 * WriteHost put a handover block and an executable shell script beside them. The script leaves its
 * findings in files named host.*, which the tests read once it has run. Inode and ProcessState let
 * a test tell a replaced file or a stopped process.
 */
#include "tests/e2e/e2e_session.h"

#include <sys/stat.h>

#include <fstream>

#include "helpset/format.h"

namespace kv::e2e {

// Records are numbered from 1 across the whole file, so the counter must advance with each line
// written. In kHelpSet the first text takes records 1 to 3, the RECT line is record 4 and the 30
// long lines start at record 5.
void WriteHelpSet(const fs::path& directory, const std::vector<HelpText>& texts) {
  std::ofstream records(directory / format::kHelpFileName, std::ios::binary);
  std::ofstream index(directory / format::kIndexFileName);
  int record = 1;
  for (const HelpText& text : texts) {
    index << text.group << ' ' << text.option_key << ' ' << record << ' ' << text.lines.size()
          << '\n';
    for (std::string line : text.lines) {
      line.resize(format::kRecordLength, ' ');
      records << line;
      ++record;
    }
  }
}

std::vector<std::string> Numbered(const std::string& stem, int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i)
    lines.push_back(stem + (i < 10 ? " 0" : " ") + std::to_string(i));
  return lines;
}

const std::vector<HelpText> kHelpSet = {
    {.group = 1, .option_key = 0, .lines = Numbered("DRAW OVERVIEW", 3)},
    {.group = 1, .option_key = 21, .lines = {"RECT: DRAWS RECTANGLES"}},
    {.group = 2, .option_key = 0, .lines = Numbered("LONG TEXT LINE", 30)},
    {.group = 11, .option_key = 0, .lines = {"NEVER SHOWN"}},
    {.group = 12, .option_key = 0, .lines = {"NEVER SHOWN"}},
};

void WriteBlock(const fs::path& path, std::int16_t group) {
  std::vector<std::uint8_t> bytes = pc::HandoverBlock::Compose(group, 1);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void WriteHost(const fs::path& path) {
  // The signals are read first, with builtins only: the shell's own later forks would block
  // signals for a moment and blur what it inherited.
  std::ofstream(path) << "#!/bin/sh\n"
                         "while read -r line; do case \"$line\" in SigBlk:*|SigIgn:*) "
                         "echo \"$line\";; esac; done < /proc/$$/status > host.signals\n"
                         "printf '%s\\n' \"$#\" \"$@\" > host.args\n"
                         "tr '\\0' '\\n' < /proc/$$/environ | grep '^KV_HANDOVER=' > host.env\n"
                         "cp \"$1\" host.block\n"

                         "exec ls /proc/self/fd > host.fds\n";
  fs::permissions(path, fs::perms::owner_all);
}

ino_t Inode(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

char ProcessState(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may hold spaces or ')' itself, so the search runs
  // from the end. In "42 (a) b) S 1" the last ')' is followed by a space and then the state.
  std::size_t after_name = stat.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= stat.size() ? '\0'
                                                                          : stat[after_name + 2];
}

}  // namespace kv::e2e
