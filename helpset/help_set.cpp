/*
 * Loads a help set from a directory's built pair or from a source, and answers the same questions
 * about either. A source without a PO file is read line by line while its records go to a spill;
 * with one, it is read whole, parsed, translated and laid out in memory. Load fills the paths and
 * the compiled source and makes sure help_file is set; the other HelpSet methods only read that
 * state, taking an empty source_ to mean files on disk. Source line numbers travel beside the
 * records in help file order, so that a record can be traced back to where it was written.
 */
#include "helpset/help_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "helpset/format.h"
#include "helpset/record_spill.h"
#include "system/io.h"

namespace kv::helpset {

namespace {

namespace fs = std::filesystem;

// 16 x 1,048,576 = 16,777,216 bytes. A source of exactly this size is accepted, since the tests
// below are for more. The error messages spell the limit out, so they have to change with it.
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
  // Copied before close, which may overwrite errno. Both throws wait until after the close, so
  // neither leaves the descriptor open.
  int error = errno;
  ::close(fd);
  if (!read) throw system::FileError("reading " + path + ": " + std::strerror(error));
  if (text.size() > kMaxSourceBytes) {
    throw system::FileError(path + " is larger than 16 MiB, more than any help set holds");
  }
  return text;
}

// Cuts the input at '\n' in chunks of 64 KiB. The view passed to `line` points into `chunk` or
// `carried`, both of which are reused, so it holds only during the call and a callback must copy
// what it keeps.
void ReadSourceLines(const std::string& path, const std::function<void(std::string_view)>& line) {
  const bool standard_input = path == "-";
  system::UniqueFd file;
  // Only a file opened here is given to UniqueFd; standard input is used through its bare
  // descriptor, as it is not this function's to close.
  if (!standard_input) file = system::UniqueFd(pc::OpenRegularFileForReading(path));
  const int fd = standard_input ? STDIN_FILENO : file.get();
  std::vector<char> chunk(1 << 16);
  std::string carried;  // the start of a line that goes on in the next chunk
  std::uintmax_t total = 0;
  for (;;) {
    // A read may bring fewer bytes than asked for, so only `got` bytes of the chunk count; 0 is
    // the end of the input.
    const ssize_t got = system::ReadOnce(fd, chunk.data(), chunk.size());
    if (got < 0) {
      throw system::FileError("reading " + (standard_input ? std::string("standard input") : path) +
                              ": " + std::strerror(errno));
    }
    if (got == 0) break;
    total += static_cast<std::uintmax_t>(got);
    // Tested before this chunk is split, but the lines of earlier chunks have already gone to the
    // callback: a caller must be ready for a throw after part of the source.
    if (total > kMaxSourceBytes) {
      throw system::FileError(
          standard_input ? "standard input holds more than 16 MiB, more than any help set holds"
                         : path + " is larger than 16 MiB, more than any help set holds");
    }
    std::string_view data(chunk.data(), static_cast<std::size_t>(got));
    // With chunks "ab\ncd" and "ef\n", the first pass hands over "ab" and carries "cd"; the second
    // completes it and hands over "cdef".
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
  // A last line without a newline still counts. Input that ends in '\n' leaves nothing carried, so
  // no empty extra line follows it.
  if (!carried.empty()) line(carried);
}

std::uintmax_t HelpFileSize(const std::filesystem::path& path) {
  // fstat asks about the opened descriptor, so the size belongs to the very file that was opened,
  // even if the path comes to name another.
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

// "docs/guide/" gives "guide", and "." gives the name of the current directory. A root such as "/"
// has no last part even when absolute, so it falls through to "help".
std::string LastPart(const std::string& given) {
  fs::path path = fs::path(given).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();  // "dir/" names dir
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    // The overload with an error code does not throw for a failed lookup; the failure leads to the
    // fallback name instead.
    std::error_code error;
    fs::path absolute = fs::absolute(given, error).lexically_normal();
    if (!absolute.has_filename()) absolute = absolute.parent_path();
    name = error ? std::string() : absolute.filename().string();
  }
  return name.empty() ? "help" : name;
}

}  // namespace

namespace {

std::set<int> EscapedLines(std::string_view text) {
  std::set<int> escaped;
  int line = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    ++line;
    if (text.compare(at, 2, "@@") == 0) escaped.insert(line);
    at = text.find('\n', at);
    if (at == std::string_view::npos) break;
  }
  return escaped;
}

// The pair of the parsed sections, and each record's and entry's line; `origins` (each
// section's lines' origins, for a translation) laid out alike. With errors, the pair of what
// can be read: the sections that the help file holds, in order, while they fit.
// Each section's origins, where given, are moved into the records' (they are let go here).
void LayOut(CompiledSource& compiled, std::vector<std::vector<LineOrigin>>* origins) {
  const std::vector<HelpSection>& sections = compiled.parsed.sections;
  std::vector<std::size_t> kept;  // with errors: the index in `sections` of each laid out
  std::vector<HelpSection> fitting;
  // A section that does not fit is passed over rather than ending the loop, so a later, shorter
  // one may still go in. With room for 10 records, sections of 6, 5 and 4 lines keep the first and
  // the third.
  if (compiled.parsed.HasErrors()) {
    std::int32_t records = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const auto count = static_cast<std::int32_t>(sections[i].lines.size());
      if (count > format::kMostPagedLines || records + count > format::kLastRecord) continue;
      records += count;
      kept.push_back(i);
      fitting.push_back(sections[i]);
    }
  }
  const bool all = !compiled.parsed.HasErrors();
  // The span owns nothing: `sections` or `fitting` must stay unchanged while it is used. Without
  // errors this avoids copying the sections.
  const std::span<const HelpSection> laid_out =
      all ? std::span<const HelpSection>(sections) : std::span<const HelpSection>(fitting);
  compiled.files = LayOutHelpFiles(laid_out);
  // Each record's line and origin, held once: made the size they end at.
  std::size_t records = 0;
  for (const HelpSection& section : laid_out) records += section.source_lines.size();
  compiled.record_lines.reserve(records);
  if (origins != nullptr) compiled.record_origins.reserve(records);
  // `order` holds indexes into `laid_out`. Walking it here puts the line tables in the same order
  // as the index entries and the records, which RecordLine and EntryLine count on.
  for (std::size_t at : compiled.files.order) {
    const HelpSection& section = laid_out[at];
    // The origins are laid out like the full list of sections, so an index into the fitting ones
    // has to be mapped back through `kept`.
    const std::size_t parsed_at = all ? at : kept[at];
    compiled.entry_lines.push_back(section.header_line);
    compiled.record_lines.insert(compiled.record_lines.end(), section.source_lines.begin(),
                                 section.source_lines.end());
    if (origins != nullptr) {
      std::vector<LineOrigin>& section_origins = (*origins)[parsed_at];
      compiled.record_origins.insert(compiled.record_origins.end(),
                                     std::make_move_iterator(section_origins.begin()),
                                     std::make_move_iterator(section_origins.end()));
      section_origins = {};
    }
  }
}

}  // namespace

CompiledSource CompileSource(std::string_view text) {
  CompiledSource compiled{.parsed = ParseHelpSource(text),
                          .files = {},
                          .record_lines = {},
                          .entry_lines = {},
                          .escaped_lines = EscapedLines(text)};
  // Leaves KV.HLP in files.help_bytes and help_file empty, unlike CompileSourceLines.
  LayOut(compiled, nullptr);
  return compiled;
}

namespace {

// The source parsed, for a translation to be applied to it: what is kept of its text.
CompiledSource ParsedForTranslation(std::string_view text, std::shared_ptr<const PoFile> po) {
  return {.parsed = ParseHelpSource(text),
          .files = {},
          .record_lines = {},
          .entry_lines = {},
          .escaped_lines = EscapedLines(text),
          .po = std::move(po)};
}

// The translation applied to the parsed source, and the pair laid out.
CompiledSource Translated(CompiledSource compiled) {
  const std::shared_ptr<const PoFile>& po = compiled.po;
  std::vector<Diagnostic>& diagnostics = compiled.parsed.diagnostics;
  // Errors in the source or the PO file: what can be read is the source untranslated.
  if (compiled.parsed.HasErrors()) {
    // The PO file's diagnostics are not added in this case; the source's own errors are reported
    // alone.
    LayOut(compiled, nullptr);
    return compiled;
  }
  if (po->HasErrors()) {
    // Added before LayOut, which asks parsed.HasErrors() whether to lay out everything or only
    // what fits. The record origins stay empty, so RecordPlace points into the source.
    diagnostics.insert(diagnostics.end(), po->diagnostics().begin(), po->diagnostics().end());
    LayOut(compiled, nullptr);
    return compiled;
  }
  TranslatedSource translated = Translate(compiled.parsed, *po);
  diagnostics.insert(diagnostics.end(), translated.diagnostics.begin(),
                     translated.diagnostics.end());
  // The translated sections must be in place before LayOut, which works on parsed.sections;
  // translated.origins matches these sections and not the untranslated ones.
  compiled.parsed.sections = std::move(translated.sections);
  compiled.progress = std::move(translated.progress);
  LayOut(compiled, &translated.origins);
  return compiled;
}

}  // namespace

CompiledSource CompileTranslatedSource(std::string_view text, std::shared_ptr<const PoFile> po) {
  return Translated(ParsedForTranslation(text, std::move(po)));
}

CompiledSource CompileSourceLines(const std::string& path) {
  // Standard input has no path of its own to place the scratch file by, so the current directory
  // stands in.
  auto spill = std::make_shared<RecordSpill>(path == kStandardInput ? "." : path);
  // Each section's records in the spill, in source order, while it can be laid out: with
  // errors only the sections that fit the help file are (as LayOut takes them), so that the
  // lines of one that does not are let go as soon as it is past fitting.
  struct Spilled {
    SpilledText records;
    bool fits = true;
  };
  std::vector<Spilled> spilled;
  std::vector<int> spilled_lines;  // each record's source line, in the spill's order
  std::int64_t kept_records = 0;   // the records of the sections before the one being read
  // Counts a finished section once the next one begins. One that stopped fitting adds nothing, as
  // its records have been taken out of the spill.
  auto close = [&] {
    if (!spilled.empty() && spilled.back().fits) {
      kept_records += static_cast<std::int64_t>(spilled.back().records.count);
    }
  };
  // Relies on section indexes that do not go back, since it writes to the last slot. A section
  // without lines is skipped by the caller: if section 2 follows section 0, the resize also gives
  // section 1 an empty slot.
  HelpSourceReader reader([&](std::size_t section, std::string_view line, int source_line) {
    if (section >= spilled.size()) {
      // Has to precede the resize, after which back() is the new section.
      close();
      spilled.resize(section + 1, {.records = {.first = spill->size(), .count = 0}, .fits = true});
    }
    Spilled& text = spilled.back();
    if (!text.fits) return;
    // The same two limits as in LayOut, tested with the coming line included. With 7 records kept
    // and a last record of 10, a section's fourth line fails: 7 + 3 + 1 = 11.
    if (text.records.count + 1 > static_cast<std::size_t>(format::kMostPagedLines) ||
        kept_records + static_cast<std::int64_t>(text.records.count) + 1 > format::kLastRecord) {
      text.fits = false;
      // Both tables are cut back to where the section began, so that index i means the same record
      // in each and the next section starts at the right place.
      spill->Truncate(text.records.first);
      spilled_lines.resize(text.records.first);
      return;
    }
    spill->Add(line);
    spilled_lines.push_back(source_line);
    ++text.records.count;
  });
  std::set<int> escaped;
  int line_number = 0;
  ReadSourceLines(path, [&](std::string_view line) {
    ++line_number;
    // The same rule as EscapedLines, applied here because the whole text is not held.
    if (line.starts_with("@@")) escaped.insert(line_number);
    reader.ReadLine(line);
  });
  CompiledSource compiled{.parsed = reader.Finish(),
                          .files = {},
                          .record_lines = {},
                          .entry_lines = {},
                          .escaped_lines = std::move(escaped)};
  // The sections laid out, in source order (a section without lines has none spilled).
  const std::vector<HelpSection>& sections = compiled.parsed.sections;
  // Trailing sections without lines never reached the callback, so they get their empty slots now
  // and `spilled` can be indexed like `sections`.
  spilled.resize(sections.size(), {.records = {.first = spill->size(), .count = 0}, .fits = true});
  std::vector<HelpSection> laid_out;
  std::vector<SectionExtent> extents;
  std::vector<SpilledText> records;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!spilled[i].fits) continue;
    // `laid_out`, `extents` and `records` grow together, because the entry order indexes all
    // three. The line count comes from the spill.
    laid_out.push_back(sections[i]);
    extents.push_back({.group = sections[i].group,
                       .option_number = sections[i].option_number,
                       .line_count = static_cast<int>(spilled[i].records.count)});
    records.push_back(spilled[i].records);
  }
  compiled.files.order = EntryOrder(extents);
  compiled.files.index_text = IndexText(extents, compiled.files.order);
  const std::vector<TextAlternative> alternatives =
      RecordAlternatives(laid_out, extents, compiled.files.order);
  if (!alternatives.empty()) compiled.files.alternatives_text = AlternativesText(alternatives);
  std::vector<SpilledText> in_order;
  for (std::size_t at : compiled.files.order) {
    compiled.entry_lines.push_back(laid_out[at].header_line);
    const SpilledText& text = records[at];
    // The spill stays in source order while record_lines follows the index. A section with first 5
    // and count 3 contributes spilled_lines 5 to 7.
    compiled.record_lines.insert(
        compiled.record_lines.end(),
        spilled_lines.begin() + static_cast<std::ptrdiff_t>(text.first),
        spilled_lines.begin() + static_cast<std::ptrdiff_t>(text.first + text.count));
    in_order.push_back(text);
  }
  // Handed over last: the reader's callback still refers to `spill`, so no line may be read after
  // this.
  compiled.help_file =
      SpilledHelpFile(std::move(spill), std::move(in_order), std::string(format::kHelpFileName));
  return compiled;
}

CompiledSource CompileSourceFile(const std::string& path,
                                 const std::optional<std::string>& po_path) {
  if (!po_path) return CompileSource(ReadWholeFile(path));
  // One stream cannot be read to its end twice.
  if (path == kStandardInput && *po_path == kStandardInput) {
    throw system::FileError("the source and the PO file cannot both be standard input");
  }
  auto po = std::make_shared<const PoFile>(PoFile::Read(*po_path));
  // The source's text is let go once it is parsed: the translation works on the parse.
  CompiledSource parsed = [&] {
    // `text` is destroyed when the lambda returns, so what ParsedForTranslation gives back must
    // not hold views into it.
    const std::string text = ReadWholeFile(path);
    return ParsedForTranslation(text, std::move(po));
  }();
  return Translated(std::move(parsed));
}

// stat follows symbolic links. A path that does not exist gives false, so Load goes on to treat it
// as a directory.
bool IsHelpSource(const fs::path& path) {
  struct stat info {};
  return path == kStandardInput || (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode));
}

HelpSet HelpSet::Load(const std::string& path, const std::optional<std::string>& po) {
  HelpSet set;
  set.operand_ = path;
  set.given_ = path == kStandardInput ? std::string(kStandardInputName) : path;
  if (!IsHelpSource(path)) {
    if (po) {
      throw system::FileError("--po translates a help source; " + path +
                              " holds a built pair: give its source");
    }
    // source_ stays empty on this branch, which is how the other methods recognise a directory.
    set.paths_ = FindHelpPair(path);
    return set;
  }
  set.source_ = po ? CompileSourceFile(path, po) : CompileSourceLines(path);
  // Labels for messages, such as "guide.txt(KV.HLP)", not paths to open. They are set before the
  // memory source below, which takes its name from them.
  set.paths_ = {.help = set.given_ + "(" + std::string(format::kHelpFileName) + ")",
                .index = set.given_ + "(" + std::string(format::kIndexFileName) + ")"};
  // Reached with help_file empty only on the translated path, as CompileSourceLines sets its own.
  // The exchange leaves help_bytes empty, so both paths end in the same state.
  if (!set.source_->help_file) {
    // A translated source's KV.HLP, laid out in memory, is held once as a compiled source's
    // records set aside are: every reader of it (the records, the drives of each viewer run)
    // shares it rather than copying it. From here on every source's help_file is set.
    set.source_->help_file = std::make_shared<const pc::MemorySource>(
        std::make_shared<const std::string>(std::exchange(set.source_->files.help_bytes, {})),
        set.paths_.help);
  }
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

// For a source this depends on help_file being set, as Load ensures; HelpSize and Drives do too.
pc::RecordFile HelpSet::Records() const {
  if (!source_) return pc::RecordFile(paths_.help, format::kRecordLength);
  return pc::RecordFile(std::make_unique<pc::SharedSource>(source_->help_file, paths_.help),
                        format::kRecordLength);
}

std::uintmax_t HelpSet::HelpSize() const {
  if (!source_) return HelpFileSize(paths_.help);
  return static_cast<std::uintmax_t>(source_->help_file->size());
}

std::unique_ptr<pc::DriveSet> HelpSet::Drives() const {
  if (!source_) {
    return std::make_unique<pc::Drives>(
        pc::DriveSettings{.current_directory = given_, .drive_b = {}});
  }
  pc::MemoryDrives::Sources files;
  // The help text is passed empty because only the names and the index are wanted from this call.
  for (auto& [name, bytes] : MemoryFiles("", source_->files.index_text)) {
    files.emplace(name, std::make_shared<const pc::MemorySource>(
                            std::make_shared<const std::string>(std::move(bytes)), name));
  }
  // Assigned rather than emplaced: the loop has already put an empty file under this name, and
  // emplace would leave that one in place.
  files[std::string(format::kHelpFileName)] = source_->help_file;
  if (!source_->files.alternatives_text.empty()) {
    files.emplace(std::string(kAlternativesFileName),
                  std::make_shared<const pc::MemorySource>(
                      std::make_shared<const std::string>(source_->files.alternatives_text),
                      std::string(kAlternativesFileName)));
  }
  return std::make_unique<pc::MemoryDrives>(std::move(files));
}

// The range is tested before the subtraction and the cast, so record 0 cannot become a huge index.
int HelpSet::RecordLine(std::int64_t record) const {
  if (!source_ || record < 1 || record > static_cast<std::int64_t>(source_->record_lines.size()))
    return 0;
  return source_->record_lines[static_cast<std::size_t>(record - 1)];
}

// With errors, entry numbers count only the sections that were laid out, not all those parsed.
int HelpSet::EntryLine(int entry_number) const {
  if (!source_ || entry_number < 1 || entry_number > static_cast<int>(source_->entry_lines.size()))
    return 0;
  return source_->entry_lines[static_cast<std::size_t>(entry_number - 1)];
}

int HelpSet::TextLine(std::int16_t group, std::int16_t option_number) const {
  // Looks through all the parsed sections, including those left out of the pair for not fitting.
  return source_ ? PlaceOfText(source_->parsed.sections, group, option_number) : 0;
}

int HelpSet::SourceColumn(int line, int column) const {
  // Text "@x" is written "@@x", so the text's column 2, the x, is column 3 in the source.
  return source_ && source_->escaped_lines.contains(line) ? column + 1 : column;
}

std::string HelpSet::RecordPlace(std::int64_t record, int column) const {
  if (!source_ || record < 1) return {};
  const auto at = static_cast<std::size_t>(record - 1);
  // The origins are empty when the source or the PO file had errors; the source line is then the
  // place reported.
  if (source_->po && at < source_->record_origins.size()) {
    const LineOrigin& origin = source_->record_origins[at];
    if (origin.message >= 0 && !origin.offsets.empty()) {
      // Columns count from 1 and are held within the line: with 5 offsets, column 0 gives index 0
      // and column 9 gives index 4.
      const std::size_t character =
          std::min(static_cast<std::size_t>(std::max(column, 1) - 1), origin.offsets.size() - 1);
      const PoPlace place = source_->po->TranslationPlace(static_cast<std::size_t>(origin.message),
                                                          origin.offsets[character]);
      // Without a line for the message, the PO file's name alone is given.
      if (place.line <= 0) return source_->po->name() + ": ";
      return source_->po->name() + ":" + std::to_string(place.line) + ":" +
             std::to_string(place.column) + ": ";
    }
  }
  const int line = RecordLine(record);
  return Place(line, SourceColumn(line, column));
}

// Place(12, 5) on "guide.txt" gives "guide.txt:12:5: ", and a column of 0 leaves the ":5" out.
std::string HelpSet::Place(int line, int column) const {
  if (!source_ || line <= 0) return {};
  return given_ + ":" + std::to_string(line) + (column > 0 ? ":" + std::to_string(column) : "") +
         ": ";
}

}  // namespace kv::helpset
