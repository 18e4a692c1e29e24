#include "helpset/po_file.h"

#include <gettext-po.h>
#include <sys/mman.h>
#ifdef KV_GETTEXTPO_LOADED
#include <dlfcn.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "pc/files.h"
#include "system/ascii.h"
#include "system/failure.h"
#include "system/io.h"
#include "system/printable.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_LEAK_CHECKED 1
#endif

#ifdef KV_LEAK_CHECKED
// GNU gettext 0.21's PO reader keeps a few strings of every file it reads (msgctxt among them)
// that po_file_free never frees: a leak of the library's own, which the leak checker of the
// sanitizer builds is told of here so that it reports ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgettextpo\n";
}
// The library's leak is known: it is not listed at every exit.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace kv::helpset {

namespace {

// The functions of libgettextpo that reading a PO file uses. A static program holds them; a
// dynamic one (the Debian package) loads the shared library when it reads its first PO file, so
// that a start that reads none loads and relocates nothing of it, nor of libunistring, which it
// brings: most of a dynamic kvhelp's start before.
// clang-format off
#define KV_GETTEXTPO_FUNCTIONS(X)                                                             \
  X(po_file_read) X(po_file_free) X(po_file_domains) X(po_file_domain_header)                 \
  X(po_header_field) X(po_message_iterator) X(po_message_iterator_free) X(po_next_message)    \
  X(po_message_msgctxt) X(po_message_msgid) X(po_message_msgid_plural) X(po_message_msgstr)   \
  X(po_message_is_obsolete) X(po_message_is_fuzzy)
// clang-format on
#define KV_GETTEXTPO_MEMBER(name) decltype(&::name) name = nullptr;
struct Gettext {
  KV_GETTEXTPO_FUNCTIONS(KV_GETTEXTPO_MEMBER)
};
#undef KV_GETTEXTPO_MEMBER

#ifdef KV_GETTEXTPO_LOADED
// Each function by its name in the library (the header's own, as its macros give it).
#define KV_GETTEXTPO_NAME(name) KV_GETTEXTPO_QUOTED(name)
#define KV_GETTEXTPO_QUOTED(name) #name
constexpr char kGettextLibrary[] = "libgettextpo.so.0";

Gettext LoadGettext(const std::string& reading) {
  void* library = ::dlopen(kGettextLibrary, RTLD_NOW | RTLD_LOCAL);
  const auto refuse = [&] {
    const char* why = ::dlerror();
    throw system::FileError(
        "reading " + reading + ": GNU gettext's PO reader (" + kGettextLibrary +
        ") cannot be loaded: " + system::Printable(why != nullptr ? why : "not found"));
  };
  if (library == nullptr) refuse();
  Gettext functions;
#define KV_GETTEXTPO_LOOK_UP(name)                                                           \
  functions.name =                                                                           \
      reinterpret_cast<decltype(functions.name)>(::dlsym(library, KV_GETTEXTPO_NAME(name))); \
  if (functions.name == nullptr) refuse();
  KV_GETTEXTPO_FUNCTIONS(KV_GETTEXTPO_LOOK_UP)
#undef KV_GETTEXTPO_LOOK_UP
  return functions;
}
#endif

// The library's functions, loaded once where they are loaded: `reading` names the file that
// needs them, for the message where they cannot be.
const Gettext& GettextFor(const std::string& reading) {
#ifdef KV_GETTEXTPO_LOADED
  static const Gettext functions = LoadGettext(reading);
#else
  static_cast<void>(reading);
#define KV_GETTEXTPO_LINKED(name) .name = &::name,
  static constexpr Gettext functions{KV_GETTEXTPO_FUNCTIONS(KV_GETTEXTPO_LINKED)};
#undef KV_GETTEXTPO_LINKED
#endif
  return functions;
}

// The findings of the file being read: the library's error handler is a plain function, so
// what it reports goes to the reading that is under way.
std::vector<Diagnostic>* g_findings = nullptr;
std::string g_shown_name;

int ColumnOf(std::size_t column) {
  return column == static_cast<std::size_t>(-1) || column == 0
             ? 1
             : static_cast<int>(std::min<std::size_t>(column, 1'000'000));
}

int LineOf(std::size_t line) {
  return line == static_cast<std::size_t>(-1)
             ? 0
             : static_cast<int>(std::min<std::size_t>(line, 1u << 30));
}

// The library's findings, one line each. A fatal one (a failed read) is an error too: the
// library then goes on as at the end of the file, which the error stops from being used.
std::string OneLine(const char* text) {
  std::string line = text == nullptr ? "" : text;
  std::replace(line.begin(), line.end(), '\n', ' ');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void Add(int severity, std::size_t line, std::size_t column, const char* text) {
  if (g_findings == nullptr) return;
  g_findings->push_back({.severity = severity == PO_SEVERITY_WARNING
                                         ? Diagnostic::Severity::kWarning
                                         : Diagnostic::Severity::kError,
                         .line = LineOf(line),
                         .column = LineOf(line) > 0 ? ColumnOf(column) : 0,
                         .message = OneLine(text),
                         .group = 0,
                         .file = g_shown_name});
}

void OnFinding(int severity, po_message_t, const char*, std::size_t line, std::size_t column, int,
               const char* text) {
  Add(severity, line, column, text);
}

void OnPairedFinding(int severity, po_message_t, const char*, std::size_t line, std::size_t column,
                     int, const char* text, po_message_t, const char*, std::size_t other_line,
                     std::size_t, int, const char* other_text) {
  std::string message = OneLine(text);
  if (LineOf(other_line) > 0) {
    message += " (" + OneLine(other_text) + ": line " + std::to_string(other_line) + ")";
  }
  Add(severity, line, column, message.c_str());
}

// A string the library allocated, freed with free().
struct Freed {
  void operator()(char* text) const { std::free(text); }
};
using LibraryString = std::unique_ptr<char, Freed>;

// The charset the header's Content-Type names; empty without one.
std::string HeaderCharset(const Gettext& po, po_file_t file) {
  LibraryString header(const_cast<char*>(po.po_file_domain_header(file, nullptr)));
  if (!header) return {};
  LibraryString type(po.po_header_field(header.get(), "Content-Type"));
  if (!type) return {};
  std::string_view value(type.get());
  const std::size_t at = value.find("charset=");
  if (at == std::string_view::npos) return {};
  value.remove_prefix(at + 8);
  return std::string(value.substr(0, value.find_first_of(" ;\t")));
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// What is read of the file in memory at a time.
constexpr std::size_t kBlock = std::size_t{64} << 10;

[[noreturn]] void FailReading(const std::string& name, ssize_t got) {
  throw system::FileError("reading " + name + ": " +
                          (got < 0 ? std::strerror(errno) : "the file in memory ended early"));
}

// Calls `each(line, start, number)` for every line of the `size` bytes of `fd` (without its
// line end; `start`: the offset of its first byte, `number`: from 1), a block at a time: only
// a line longer than a block is held whole.
template <typename Each>
void ForEachLine(int fd, std::size_t size, const std::string& name, Each each) {
  std::vector<char> block(std::min(kBlock, size));
  std::string pending;  // the start of a line that goes on in the next block
  std::size_t line_start = 0;
  int number = 0;
  for (std::size_t offset = 0; offset < size;) {
    const std::size_t want = std::min(kBlock, size - offset);
    const ssize_t got = system::PreadFully(fd, block.data(), want, static_cast<off_t>(offset));
    if (got != static_cast<ssize_t>(want)) FailReading(name, got);
    const std::string_view view(block.data(), want);
    for (std::size_t at = 0;;) {
      const std::size_t end = view.find('\n', at);
      if (end == std::string_view::npos) {
        pending.append(view.substr(at));
        break;
      }
      if (pending.empty()) {
        each(view.substr(at, end - at), line_start, ++number);
      } else {
        pending.append(view.substr(at, end - at));
        each(std::string_view(pending), line_start, ++number);
        pending.clear();
      }
      line_start = offset + end + 1;
      at = end + 1;
    }
    offset += want;
  }
  if (line_start < size) each(std::string_view(pending), line_start, ++number);
}

// The line of the header's msgid: the first msgid "" that has no msgctxt.
int HeaderLine(int fd, std::size_t size, const std::string& name) {
  int found = 0;
  ForEachLine(fd, size, name, [&](std::string_view line, std::size_t, int number) {
    if (found == 0 && line.starts_with("msgid")) found = number;
  });
  return found;
}

// The escapes of a PO string, as gettext writes and reads them.
int EscapedByte(char c) {
  switch (c) {
    case 'n':
      return '\n';
    case 't':
      return '\t';
    case 'r':
      return '\r';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'v':
      return '\v';
    case 'a':
      return '\a';
    case '\\':
    case '"':
    case '\'':
    case '?':
      return c;
    default:
      return -1;
  }
}

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the string literal whose text starts at `at` up to its closing quote, appending its
// bytes to `out` (when given); calls `each(decoded, at)` with each byte's place before it is
// read. Gives the place after the closing quote, or npos for a literal that does not close.
template <typename Each>
std::size_t ReadLiteral(std::string_view text, std::size_t at, std::string* out, Each each) {
  std::size_t decoded = 0;
  while (at < text.size() && text[at] != '\n') {
    const char c = text[at];
    if (c == '"') return at + 1;
    each(decoded, at);
    if (c != '\\' || at + 1 >= text.size()) {
      if (out != nullptr) out->push_back(c);
      ++decoded;
      ++at;
      continue;
    }
    const char next = text[at + 1];
    int byte = EscapedByte(next);
    std::size_t length = 2;
    if (byte < 0 && IsOctal(next)) {
      byte = 0;
      length = 1;
      while (length < 4 && at + length < text.size() && IsOctal(text[at + length])) {
        byte = byte * 8 + (text[at + length] - '0');
        ++length;
      }
    } else if (byte < 0 && next == 'x' && at + 2 < text.size() && HexValue(text[at + 2]) >= 0) {
      byte = 0;
      length = 2;
      while (at + length < text.size() && HexValue(text[at + length]) >= 0) {
        byte = (byte * 16 + HexValue(text[at + length])) & 0xFF;
        ++length;
      }
    } else if (byte < 0) {
      byte = next;  // an escape the library refuses; the file has an error then anyway
    }
    if (out != nullptr) out->push_back(static_cast<char>(byte));
    ++decoded;
    at += length;
  }
  return std::string_view::npos;
}

// A file in memory for the bytes of `name`, which the library reads by its name.
system::UniqueFd MemoryFile(const std::string& name) {
  system::UniqueFd memory(system::Retrying([] { return ::memfd_create("kvhc-po", MFD_CLOEXEC); }));
  if (!memory) throw system::FileError("reading " + name + ": " + std::strerror(errno));
  return memory;
}

}  // namespace

PoFile PoFile::Read(const std::string& path) {
  const bool standard_input = path == "-";
  PoFile po;
  po.name_ = standard_input ? "(standard input)" : path;
  system::UniqueFd file;
  if (!standard_input) file = system::UniqueFd(pc::OpenRegularFileForReading(path));
  const int from = standard_input ? STDIN_FILENO : file.get();
  // Copied into the file in memory a block at a time, never past the most a PO file holds.
  po.bytes_ = MemoryFile(po.name_);
  std::vector<char> block(kBlock);
  bool ascii = true;
  for (;;) {
    const ssize_t got = system::ReadOnce(from, block.data(), block.size());
    if (got < 0) throw system::FileError("reading " + po.name_ + ": " + std::strerror(errno));
    if (got == 0) break;
    const std::string_view read(block.data(), static_cast<std::size_t>(got));
    if (po.size_ + read.size() > kMostPoBytes) {
      throw system::FileError(po.name_ + " is larger than " + std::to_string(kMostPoBytes >> 20) +
                              " MiB; that is no PO file of a help set");
    }
    ascii = ascii && IsAscii(read);
    if (!system::WriteFully(po.bytes_.get(), read.data(), read.size())) {
      throw system::FileError("reading " + po.name_ + ": " + std::strerror(errno));
    }
    po.size_ += read.size();
  }
  po.ReadMessages(ascii);
  return po;
}

PoFile PoFile::FromText(std::string name, std::string text) {
  PoFile po;
  po.name_ = std::move(name);
  po.bytes_ = MemoryFile(po.name_);
  if (!system::WriteFully(po.bytes_.get(), text.data(), text.size())) {
    throw system::FileError("reading " + po.name_ + ": " + std::strerror(errno));
  }
  po.size_ = text.size();
  const bool ascii = IsAscii(text);
  text = std::string();  // the file in memory holds the bytes from here on
  po.ReadMessages(ascii);
  return po;
}

void PoFile::ReadMessages(bool ascii) {
  // The library reads a file by name: it is given the very bytes read here, through the file in
  // memory, so that what it reads and what is placed are the same.
  const std::string through = "/proc/self/fd/" + std::to_string(bytes_.get());
  const Gettext& library = GettextFor(name_);
  po_xerror_handler handler{.xerror = OnFinding, .xerror2 = OnPairedFinding};
  g_findings = &diagnostics_;
  g_shown_name = name_;
  // The library gives no file only where it could not open the name: an open cut short by a
  // signal is made again, as every open of kvhc's own is.
  po_file_t file = nullptr;
  do {
    file = library.po_file_read(through.c_str(), &handler);
  } while (file == nullptr && errno == EINTR);
  const int read_error = errno;
  g_findings = nullptr;
  if (file == nullptr) {
    throw system::FileError("reading " + name_ + ": " + std::strerror(read_error));
  }
  std::unique_ptr<struct po_file, void (*)(po_file_t)> owned(file, library.po_file_free);
  const std::string charset = HeaderCharset(library, file);
  const bool utf8 =
      system::EqualsIgnoringCase(charset, "UTF-8") || system::EqualsIgnoringCase(charset, "UTF8");
  const bool named_ascii = system::EqualsIgnoringCase(charset, "ASCII") ||
                           system::EqualsIgnoringCase(charset, "US-ASCII");
  if (!utf8 && !(ascii && (named_ascii || charset.empty() || charset == "CHARSET"))) {
    const int line = HeaderLine(bytes_.get(), size_, name_);
    Error(line, line > 0 ? 1 : 0,
          charset.empty() || charset == "CHARSET"
              ? "the header names no charset; kvhc reads PO files in UTF-8: give the header "
                "\"Content-Type: text/plain; charset=UTF-8\\n\""
              : "the charset is " + charset +
                    "; kvhc reads PO files in UTF-8: convert it with 'msgconv --to-code=UTF-8'");
  }
  for (const char* const* domain = library.po_file_domains(file); *domain != nullptr; ++domain) {
    if (std::strcmp(*domain, "messages") != 0) {
      diagnostics_.push_back({.severity = Diagnostic::Severity::kWarning,
                              .line = 0,
                              .column = 0,
                              .message = std::string("the messages of domain '") + *domain +
                                         "' are not read: help texts are in the default domain",
                              .group = 0,
                              .file = name_});
    }
  }
  po_message_iterator_t messages = library.po_message_iterator(file, nullptr);
  while (po_message_t message = library.po_next_message(messages)) {
    const char* context = library.po_message_msgctxt(message);
    const char* id = library.po_message_msgid(message);
    if (library.po_message_is_obsolete(message) != 0 || (context == nullptr && *id == '\0'))
      continue;
    messages_.push_back(
        {.context = context == nullptr ? std::nullopt : std::optional<std::string>(context),
         .id = id,
         .translation = library.po_message_msgstr(message),
         .fuzzy = library.po_message_is_fuzzy(message) != 0,
         .plural = library.po_message_msgid_plural(message) != nullptr,
         .line = 0});
  }
  library.po_message_iterator_free(messages);
  // What the library read is let go before the places are found: the messages are copied.
  owned.reset();
  if (HasErrors()) {
    messages_.clear();
    return;
  }
  Locate();
}

bool PoFile::HasErrors() const {
  return std::any_of(diagnostics_.begin(), diagnostics_.end(), [](const Diagnostic& diagnostic) {
    return diagnostic.severity == Diagnostic::Severity::kError;
  });
}

void PoFile::Error(int line, int column, std::string message) {
  diagnostics_.push_back({.severity = Diagnostic::Severity::kError,
                          .line = line,
                          .column = column,
                          .message = std::move(message),
                          .group = 0,
                          .file = name_});
}

// Finds each message's entry in the file: its msgctxt, msgid and msgstr as written, line by
// line. An entry found here is taken as the library's message only where both read the same
// context and msgid, and its translation the same bytes; of entries alike, the first.
void PoFile::Locate() {
  struct Entry {
    std::optional<std::string> context;
    std::string id;
    std::string translation;
    std::vector<Segment> segments;
    int id_line = 0;
    bool has_id = false;
    bool has_translation = false;
  };
  // The messages by context (none first) and msgid, to find an entry's: no text copied.
  const auto key_of = [](const std::optional<std::string>& context, const std::string& id) {
    return std::make_tuple(context.has_value(),
                           context ? std::string_view(*context) : std::string_view(),
                           std::string_view(id));
  };
  std::vector<std::size_t> by_key(messages_.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) by_key[i] = i;
  std::sort(by_key.begin(), by_key.end(), [&](std::size_t a, std::size_t b) {
    return key_of(messages_[a].context, messages_[a].id) <
           key_of(messages_[b].context, messages_[b].id);
  });
  segments_.assign(messages_.size(), {});
  Entry entry;
  enum class Field : std::uint8_t {
    kNone,
    kContext,
    kId,
    kOther,
    kTranslation
  } field = Field::kNone;
  auto finish = [&] {
    if (entry.has_id && entry.has_translation) {
      const auto wanted = key_of(entry.context, entry.id);
      auto found = std::lower_bound(by_key.begin(), by_key.end(), wanted,
                                    [&](std::size_t i, const auto& key) {
                                      return key_of(messages_[i].context, messages_[i].id) < key;
                                    });
      if (found != by_key.end() &&
          key_of(messages_[*found].context, messages_[*found].id) == wanted &&
          messages_[*found].line == 0) {
        PoMessage& message = messages_[*found];
        message.line = entry.id_line;
        if (entry.translation == message.translation) segments_[*found] = std::move(entry.segments);
      }
    }
    entry = Entry();
    field = Field::kNone;
  };
  ForEachLine(bytes_.get(), size_, name_,
              [&](std::string_view text, std::size_t line_start, int line) {
                std::size_t at = 0;
                const std::size_t end = text.size();
                while (at < end && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
                const std::string_view rest = text.substr(at);
                if (rest.empty()) return;
                if (rest[0] == '#') {
                  if (entry.has_translation) finish();
                  return;
                }
                if (rest[0] != '"') {
                  const std::size_t word_end = std::min(rest.find_first_of(" \t\""), rest.size());
                  const std::string_view keyword = rest.substr(0, word_end);
                  if (keyword == "msgctxt") {
                    finish();
                    field = Field::kContext;
                    entry.context.emplace();
                  } else if (keyword == "msgid") {
                    if (entry.has_id) finish();
                    field = Field::kId;
                    entry.has_id = true;
                    entry.id_line = line;
                  } else if (keyword == "msgstr") {
                    field = Field::kTranslation;
                    entry.has_translation = true;
                  } else {
                    field = Field::kOther;  // msgid_plural, msgstr[N]: no help text has them
                    if (keyword.starts_with("msgstr")) entry.has_translation = true;
                  }
                  at += word_end;
                  while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
                }
                if (at >= end || text[at] != '"') return;
                ++at;
                std::string* out = field == Field::kContext       ? &*entry.context
                                   : field == Field::kId          ? &entry.id
                                   : field == Field::kTranslation ? &entry.translation
                                                                  : nullptr;
                if (field == Field::kTranslation) {
                  entry.segments.push_back({.translation_offset = entry.translation.size(),
                                            .at = line_start + at,
                                            .line_start = line_start,
                                            .line = line});
                }
                ReadLiteral(text, at, out, [](std::size_t, std::size_t) {});
              });
  finish();
}

PoPlace PoFile::TranslationPlace(std::size_t index, std::size_t offset) const {
  if (index >= messages_.size()) return {};
  const std::vector<Segment>& segments = segments_[index];
  const PoPlace own{.line = messages_[index].line, .column = messages_[index].line > 0 ? 1 : 0};
  auto after = std::upper_bound(segments.begin(), segments.end(), offset,
                                [](std::size_t wanted, const Segment& segment) {
                                  return wanted < segment.translation_offset;
                                });
  if (after == segments.begin()) return own;
  const Segment& segment = *std::prev(after);
  // The segment's line, read from the file in memory up to its end; a failed read places the
  // message only.
  std::string text;
  for (std::size_t at = segment.line_start; at < size_;) {
    char block[4096];
    const std::size_t want = std::min(sizeof block, size_ - at);
    if (system::PreadFully(bytes_.get(), block, want, static_cast<off_t>(at)) !=
        static_cast<ssize_t>(want)) {
      return own;
    }
    const std::string_view read(block, want);
    const std::size_t end = read.find('\n');
    text.append(read.substr(0, end));
    if (end != std::string_view::npos) break;
    at += want;
  }
  std::size_t byte = std::string_view::npos;
  ReadLiteral(
      text, segment.at - segment.line_start, nullptr, [&](std::size_t decoded, std::size_t at) {
        if (byte == std::string_view::npos && segment.translation_offset + decoded >= offset) {
          byte = at;
        }
      });
  if (byte == std::string_view::npos) return own;
  int column = 1;
  for (std::size_t i = 0; i < byte; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return {.line = segment.line, .column = column};
}

}  // namespace kv::helpset
