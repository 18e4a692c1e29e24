#include "helpset/help_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "helpset/format.h"
#include "system/io.h"

namespace kv::helpset {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxSourceBytes = 16u << 20;

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  if (path == "-") {  // standard input
    std::string text;
    if (!system::ReadToEnd(STDIN_FILENO, text, kMaxSourceBytes)) {
      throw system::FileError("reading standard input: " + std::string(std::strerror(errno)));
    }
    if (text.size() > kMaxSourceBytes) {
      throw system::FileError(
          "standard input holds more than 16 MiB, more than any help set holds");
    }
    return text;
  }
  int fd = pc::OpenRegularFileForReading(path);
  std::string text;
  bool read = system::ReadToEnd(fd, text, kMaxSourceBytes);
  int error = errno;
  ::close(fd);
  if (!read) throw system::FileError("reading " + path + ": " + std::strerror(error));
  if (text.size() > kMaxSourceBytes) {
    throw system::FileError(path + " is larger than 16 MiB, more than any help set holds");
  }
  return text;
}

void ReadSourceLines(const std::string& path, const std::function<void(std::string_view)>& line) {
  const bool standard_input = path == "-";
  system::UniqueFd file;
  if (!standard_input) file = system::UniqueFd(pc::OpenRegularFileForReading(path));
  const int fd = standard_input ? STDIN_FILENO : file.get();
  std::vector<char> chunk(1 << 16);
  std::string carried;  // the start of a line that goes on in the next chunk
  std::uintmax_t total = 0;
  for (;;) {
    const ssize_t got = system::ReadOnce(fd, chunk.data(), chunk.size());
    if (got < 0) {
      throw system::FileError("reading " + (standard_input ? std::string("standard input") : path) +
                              ": " + std::strerror(errno));
    }
    if (got == 0) break;
    total += static_cast<std::uintmax_t>(got);
    if (total > kMaxSourceBytes) {
      throw system::FileError(
          standard_input ? "standard input holds more than 16 MiB, more than any help set holds"
                         : path + " is larger than 16 MiB, more than any help set holds");
    }
    std::string_view data(chunk.data(), static_cast<std::size_t>(got));
    for (std::size_t end; (end = data.find('\n')) != std::string_view::npos;) {
      if (carried.empty()) {
        line(data.substr(0, end));
      } else {
        carried.append(data.substr(0, end));
        line(carried);
        carried.clear();
      }
      data.remove_prefix(end + 1);
    }
    carried.append(data);
  }
  if (!carried.empty()) line(carried);
}

std::uintmax_t HelpFileSize(const std::filesystem::path& path) {
  int fd = pc::OpenRegularFileForReading(path);
  struct stat info {};
  int status = ::fstat(fd, &info);
  int error = errno;
  ::close(fd);
  if (status != 0)
    throw system::FileError("examining " + path.string() + ": " + std::strerror(error));
  return static_cast<std::uintmax_t>(info.st_size);
}

namespace {

std::string LastPart(const std::string& given) {
  fs::path path = fs::path(given).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();  // "dir/" names dir
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    std::error_code error;
    fs::path absolute = fs::absolute(given, error).lexically_normal();
    if (!absolute.has_filename()) absolute = absolute.parent_path();
    name = error ? std::string() : absolute.filename().string();
  }
  return name.empty() ? "help" : name;
}

}  // namespace

CompiledSource CompileSource(std::string_view text) {
  CompiledSource compiled{.parsed = ParseHelpSource(text),
                          .files = {},
                          .record_lines = {},
                          .entry_lines = {},
                          .escaped_lines = {}};
  int line = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    ++line;
    if (text.compare(at, 2, "@@") == 0) compiled.escaped_lines.insert(line);
    at = text.find('\n', at);
    if (at == std::string_view::npos) break;
  }
  std::vector<HelpSection> fitting;  // with errors: the sections the help file holds
  if (compiled.parsed.HasErrors()) {
    std::int32_t records = 0;
    for (const HelpSection& section : compiled.parsed.sections) {
      const auto count = static_cast<std::int32_t>(section.lines.size());
      if (count > format::kMostPagedLines || records + count > format::kLastRecord) continue;
      records += count;
      fitting.push_back(section);
    }
  }
  const std::span<const HelpSection> laid_out =
      compiled.parsed.HasErrors() ? std::span<const HelpSection>(fitting)
                                  : std::span<const HelpSection>(compiled.parsed.sections);
  compiled.files = LayOutHelpFiles(laid_out);
  for (std::size_t at : compiled.files.order) {
    const HelpSection& section = laid_out[at];
    compiled.entry_lines.push_back(section.header_line);
    compiled.record_lines.insert(compiled.record_lines.end(), section.source_lines.begin(),
                                 section.source_lines.end());
  }
  return compiled;
}

bool IsHelpSource(const fs::path& path) {
  struct stat info {};
  return path == kStandardInput || (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode));
}

HelpSet HelpSet::Load(const std::string& path) {
  HelpSet set;
  set.given_ = path == kStandardInput ? std::string(kStandardInputName) : path;
  if (!IsHelpSource(path)) {
    set.paths_ = FindHelpPair(path);
    return set;
  }
  set.source_ = CompileSource(ReadWholeFile(path));
  set.paths_ = {.help = set.given_ + "(" + std::string(format::kHelpFileName) + ")",
                .index = set.given_ + "(" + std::string(format::kIndexFileName) + ")"};
  return set;
}

std::string HelpSet::Name() const {
  return LastPart(given_);
}

HelpIndex HelpSet::ReadIndex() const {
  if (!source_) return ReadHelpIndexFile(paths_.index);
  pc::NumberReader numbers(std::make_unique<pc::StringByteStream>(source_->files.index_text));
  return ReadHelpIndex(numbers);
}

pc::RecordFile HelpSet::Records() const {
  if (!source_) return pc::RecordFile(paths_.help, format::kRecordLength);
  auto bytes = std::make_shared<const std::string>(source_->files.help_bytes);
  return pc::RecordFile(std::make_unique<pc::MemorySource>(bytes, paths_.help),
                        format::kRecordLength);
}

std::uintmax_t HelpSet::HelpSize() const {
  if (!source_) return HelpFileSize(paths_.help);
  return source_->files.help_bytes.size();
}

std::unique_ptr<pc::DriveSet> HelpSet::Drives() const {
  if (!source_) {
    return std::make_unique<pc::Drives>(
        pc::DriveSettings{.current_directory = given_, .drive_b = {}});
  }
  return std::make_unique<pc::MemoryDrives>(MemoryFiles(source_->files));
}

int HelpSet::RecordLine(std::int64_t record) const {
  if (!source_ || record < 1 || record > static_cast<std::int64_t>(source_->record_lines.size()))
    return 0;
  return source_->record_lines[static_cast<std::size_t>(record - 1)];
}

int HelpSet::EntryLine(int entry_number) const {
  if (!source_ || entry_number < 1 || entry_number > static_cast<int>(source_->entry_lines.size()))
    return 0;
  return source_->entry_lines[static_cast<std::size_t>(entry_number - 1)];
}

int HelpSet::TextLine(std::int16_t group, std::int16_t option_number) const {
  return source_ ? PlaceOfText(source_->parsed.sections, group, option_number) : 0;
}

int HelpSet::SourceColumn(int line, int column) const {
  return source_ && source_->escaped_lines.contains(line) ? column + 1 : column;
}

std::string HelpSet::Place(int line, int column) const {
  if (!source_ || line <= 0) return {};
  return given_ + ":" + std::to_string(line) + (column > 0 ? ":" + std::to_string(column) : "") +
         ": ";
}

}  // namespace kv::helpset
