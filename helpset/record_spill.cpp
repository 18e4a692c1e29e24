/*
 * Packs text lines into fixed-length records, gathers them in a memory buffer and moves them to a
 * scratch file in chunks, or keeps them all in the buffer where no such file is usable. Reads go
 * by byte offset over the records in the order they were added. A second view over the same
 * records presents them in another order, text by text, translating each read into reads of the
 * spill, so no reordered copy is made.
 */
#include "helpset/record_spill.h"

#include <algorithm>
#include <utility>

#include "helpset/format.h"
#include "helpset/pair.h"

namespace kv::helpset {

namespace {

// What is written to the scratch file at a time.
constexpr std::size_t kChunk = std::size_t{1} << 16;

}  // namespace

RecordSpill::RecordSpill(const std::filesystem::path& place) : file_(place) {
  // A flush comes once the buffer reaches kChunk, so with a file it never holds more than one
  // record past that.
  pending_.reserve(kChunk + format::kRecordLength);
}

void RecordSpill::Add(std::string_view line) {
  AppendRecord(pending_, line);
  ++records_;
  if (file_.Usable() && pending_.size() >= kChunk) Flush();
}

// With 10 records of which 6 are in the file, cutting to 8 keeps 2 pending; cutting to 4 moves the
// write position back to 4 and drops all pending ones.
void RecordSpill::Truncate(std::size_t records) {
  if (records >= records_) return;
  records_ = records;
  const std::size_t kept = records * format::kRecordLength;
  if (!file_.Usable() || kept >= written_) {
    pending_.resize(kept - (file_.Usable() ? written_ : 0));
  } else {
    written_ = kept;  // what lies in the file past it is written over
    pending_.clear();
  }
}

// Pending bytes belong right after the first `written_` bytes of the file. Both members are
// mutable so that const reads can flush.
void RecordSpill::Flush() const {
  if (pending_.empty()) return;
  file_.WriteAt(pending_.data(), pending_.size(), static_cast<off_t>(written_));
  written_ += pending_.size();
  pending_.clear();
}

void RecordSpill::ReadAt(std::size_t offset, char* buffer, std::size_t size) const {
  if (!file_.Usable()) {
    std::copy_n(pending_.data() + offset, size, buffer);
    return;
  }
  // The range asked for may still be partly pending; after this it can be read from the file
  // alone.
  Flush();
  file_.ReadAt(buffer, size, static_cast<off_t>(offset));
}

void RecordSpill::CopyTo(std::ostream& out, std::size_t first, std::size_t count) const {
  std::size_t at = first * format::kRecordLength;
  std::size_t size = count * format::kRecordLength;
  if (!file_.Usable()) {
    out.write(pending_.data() + at, static_cast<std::streamsize>(size));
    return;
  }
  std::vector<char> chunk(std::min(size, kChunk));
  while (size > 0) {
    const std::size_t part = std::min(size, chunk.size());
    ReadAt(at, chunk.data(), part);
    out.write(chunk.data(), static_cast<std::streamsize>(part));
    at += part;
    size -= part;
  }
}

namespace {

// The help file over the spill: each read mapped, text by text, to where its records lie.
class SpilledSource final : public pc::ByteSource {
 public:
  // Texts {first 5, count 2} and {first 0, count 3} give runs starting at records 0 and 2, so help
  // file record 3 is spill record 1.
  SpilledSource(std::shared_ptr<const RecordSpill> spill, std::vector<SpilledText> texts,
                std::string name)
      : spill_(std::move(spill)), name_(std::move(name)) {
    std::size_t record = 0;
    for (const SpilledText& text : texts) {
      if (text.count == 0) continue;
      runs_.push_back({.record = record, .text = text});
      record += text.count;
    }
    size_ = static_cast<std::int64_t>(record * format::kRecordLength);
  }

  const std::string& name() const override { return name_; }
  std::int64_t size() const override { return size_; }

  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size) const override {
    if (offset < 0 || offset >= size_) return 0;
    std::size_t at = static_cast<std::size_t>(offset);
    std::size_t left = std::min(size, static_cast<std::size_t>(size_ - offset));
    const std::size_t read = left;
    // The run holding `at`: the last that begins at or before it.
    auto run = std::upper_bound(runs_.begin(), runs_.end(), at / format::kRecordLength,
                                [](std::size_t record, const Run& r) { return record < r.record; });
    // Safe to step back: the offset is within the size, so a run exists, and the first begins at
    // record 0.
    --run;
    while (left > 0) {
      const std::size_t run_start = run->record * format::kRecordLength;
      const std::size_t within = at - run_start;
      const std::size_t part = std::min(left, run->text.count * format::kRecordLength - within);
      spill_->ReadAt(run->text.first * format::kRecordLength + within, buffer, part);
      buffer += part;
      at += part;
      left -= part;
      // Only the first run can be entered midway; later ones are read from their start.
      ++run;
    }
    return read;
  }

 private:
  struct Run {
    std::size_t record;  // its first record in the help file, from 0
    SpilledText text;
  };
  // Shared, so the records outlive every reader of the help file.
  std::shared_ptr<const RecordSpill> spill_;
  std::string name_;
  std::vector<Run> runs_;
  std::int64_t size_ = 0;
};

}  // namespace

std::shared_ptr<const pc::ByteSource> SpilledHelpFile(std::shared_ptr<const RecordSpill> spill,
                                                      std::vector<SpilledText> texts,
                                                      std::string name) {
  return std::make_shared<const SpilledSource>(std::move(spill), std::move(texts), std::move(name));
}

}  // namespace kv::helpset
