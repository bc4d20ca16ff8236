// The record loop of the text image formats, written once: both passes of
// Intel HEX and S-record read files the same way (a byte-order mark, runs
// of plain data records on the fast path, every other line through the
// format's parser and its error lines, an end record that must come or
// leaves a warning where it does not) and
// differ only in their records. A format is a small policy type, resolved
// at compile time, so that no record costs an indirect call:
//
//   struct format {
//     static constexpr char kMark;               // what starts a record
//     static constexpr size_t kMaxRecordLength;  // mark, digits, no line end
//     static constexpr const char* kEndRecord;   // "end record", for error lines
//     static constexpr const char* kNoEnd;       // "no end record (S7, S8 or S9)"
//     static constexpr bool kEndRequired;        // false: a file without one is packed
//     // The record at the mark, its offset and line already set.
//     static bool parse(text_input*, text_record*, std::string* err);
//     static bool holds_data(const text_record&);  // a data record's type
//     static bool ends(const text_record&);        // an end record's type
//     static bool ignored_after_end(unsigned char c);
//     static std::string mark_error(const text_input&, unsigned char c);
//     // The fast path's loops (record_runs.h).
//     static size_t frames(const char**, const char*, record_frame*, size_t, uint64_t*);
//     static void data(const char**, const char*, data_run*);
//     // The state that records before a data record set: the base its
//     // address adds to, and whether it may not run past base + 64 KiB.
//     uint64_t base() const;
//     bool wraps(uint64_t address, unsigned count) const;
//     std::string wrap_error() const;
//     // Any record that is neither data nor the end: false, with *detail,
//     // when it is not what the format allows. data_records counts the
//     // data records before it.
//     bool other(const text_record&, uint64_t data_records, std::string* detail);
//   };
#ifndef OVPACK_IMAGE_TEXT_TEXT_RECORDS_H_
#define OVPACK_IMAGE_TEXT_TEXT_RECORDS_H_

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/quoting.h"
#include "base/wording.h"
#include "image/image_layout.h"
#include "image/text/text_input.h"

namespace ovpack {

// Reads the record at in->data(), where the format's mark stands.
template <class Format>
bool parse_text_record(text_input* in, text_record* record, std::string* err) {
  record->offset = in->offset();
  record->line = in->line();
  return Format::parse(in, record, err);
}

// Adds the fast path's frames to the blocks, joining the first to the
// last block where it continues it. The frames' offsets count from offset.
template <class Format>
void add_frames(const Format& format, const record_frame* frames, size_t found, uint64_t offset,
                uint64_t line, block_list* blocks) {
  for (size_t i = 0; i < found; ++i) {
    const record_frame& f = frames[i];
    uint64_t address = format.base() + f.address;
    if (!blocks->empty() && blocks->back().address + blocks->back().length == address)
      blocks->back().length += f.count;
    else
      blocks->push_back({address, f.count, offset + f.offset, line + f.line});
  }
}

// The first pass: checks every record of the file and indexes the data in
// blocks of consecutive addresses, in file order; what it takes on trust
// goes to warnings.
template <class Format>
bool index_text_records(text_input* in, Format* format, block_list* blocks,
                        std::vector<std::string>* warnings, std::string* err) {
  static_assert(Format::kMaxRecordLength + 2 <= text_input::kWindow, "a record fits the window");
  if (!in->fill(3, err))
    return false;
  if (in->available() >= 3 && memcmp(in->data(), "\xEF\xBB\xBF", 3) == 0)
    in->advance(3);
  text_record record;
  uint64_t data_records = 0;
  uint64_t end_line = 0;
  uint64_t last_line = 0;
  for (;;) {
    if (end_line == 0) {
      // The common case first: a run of plain data records, each on a line
      // of its own, taken straight from the window.
      if (!in->fill(text_input::kWindow, err))
        return false;
      if (in->skip_line_end())
        continue;
      const char* start = in->data();
      const char* limit = in->run_limit(Format::kMaxRecordLength);
      const char* p = start;
      uint64_t lines = 0;
      record_frame frames[64];
      size_t found = Format::frames(&p, limit, frames, 64, &lines);
      // The frames' lines and offsets count from here. The fast path takes
      // no record that may cross its segment's end or 4 GiB.
      add_frames(*format, frames, found, in->offset(), in->line(), blocks);
      if (lines != 0)
        last_line = in->line() + lines - 1;
      data_records += lines;
      if (p != start) {
        in->advance_lines(static_cast<size_t>(p - start), lines);
        continue;
      }
    }
    text_next next = skip_blank_lines(in, err);
    if (next == text_next::error)
      return false;
    if (next == text_next::end_of_file)
      break;
    unsigned char c = static_cast<unsigned char>(in->data()[0]);
    if (end_line != 0) {
      if (Format::ignored_after_end(c)) {
        in->advance(1);
        continue;
      }
      *err = in->where() + ": text after the " + Format::kEndRecord + " of line " + std::to_string(end_line);
      return false;
    }
    if (c != Format::kMark) {
      *err = Format::mark_error(*in, c);
      return false;
    }
    if (!parse_text_record<Format>(in, &record, err))
      return false;
    last_line = record.line;
    if (Format::holds_data(record)) {
      ++data_records;
      if (record.count == 0)
        continue;
      if (format->wraps(record.address, record.count)) {
        *err = line_place(in->name(), record.line) + ": " + format->wrap_error();
        return false;
      }
      uint64_t address = format->base() + record.address;
      if (address + record.count > (uint64_t{1} << 32)) {
        *err = line_place(in->name(), record.line) + ": data at " + address_text(address) + ".." +
               address_text(address + record.count - 1) + " lies at or beyond 4 GiB";
        return false;
      }
      if (!blocks->empty() && blocks->back().address + blocks->back().length == address)
        blocks->back().length += record.count;
      else
        blocks->push_back({address, record.count, record.offset, record.line});
    } else {
      std::string detail;
      if (!format->other(record, data_records, &detail)) {
        *err = line_place(in->name(), record.line) + ": " + detail;
        return false;
      }
      if (Format::ends(record))
        end_line = record.line;
    }
  }
  if (end_line == 0) {
    std::string missing = "image " + quoted_name(in->name()) + ": " + Format::kNoEnd +
                          (last_line != 0 ? " after line " + std::to_string(last_line) : "");
    if (Format::kEndRequired) {
      *err = missing;
      return false;
    }
    warnings->push_back(missing + "; the data " + either("is", "would be") +
                        " packed as read (a file cut short would look the same)");
  }
  return true;
}

// The second pass, record by record: the next data record that holds
// bytes, the others skipped. The index was made from the same records, so
// anything else means the file changed.
template <class Format>
bool read_text_data(text_input* in, text_record* record, std::string* err) {
  for (;;) {
    if (skip_blank_lines(in, err) != text_next::record || in->data()[0] != Format::kMark) {
      if (err->empty())
        *err = changed_error(in->name());
      return false;
    }
    if (!parse_text_record<Format>(in, record, err))
      return false;
    if (Format::ends(*record)) {
      *err = changed_error(in->name());
      return false;
    }
    if (Format::holds_data(*record) && record->count > 0)
      return true;
  }
}

// The second pass's fast path: runs of plain data records decoded straight
// into the caller's buffer.
template <class Format>
bool read_text_run(text_input* in, uint64_t* line, unsigned char* out, size_t size, size_t* produced,
                   std::string* err) {
  return read_record_run(in, Format::kMaxRecordLength, Format::data, line, out, size, produced, err);
}

template <class Format>
class text_image : public file_image {
 public:
  using file_image::file_image;
  std::unique_ptr<block_cursor> cursor() override {
    return std::make_unique<text_cursor>(file(), name(), read_text_data<Format>, read_text_run<Format>);
  }
  std::string conflict_advice(const data_block& a, const data_block& b) const override {
    return word_address_advice(a, b, steps);
  }

  record_steps steps;  // taken after the first pass, in file order
};

// Checks the whole file and indexes its data; the result owns file and
// reads it again for the bytes. On failure returns null, *err is the error
// line and file is closed.
template <class Format>
std::unique_ptr<indexed_image> read_text_image(FILE* file, const char* name, std::string* err) {
  auto image = std::make_unique<text_image<Format>>(file, name);
  text_input in(file, name);
  Format format;
  try {
    if (!index_text_records(&in, &format, &image->blocks, &image->warnings, err))
      return nullptr;
  } catch (const std::bad_alloc&) {
    // Scattered records cost a block each: say how far the index got.
    *err = in.where() + ": out of memory for the index of its data: " + std::to_string(image->blocks.size()) +
           " blocks of scattered records so far, " + std::to_string(sizeof(data_block)) +
           " bytes each (allow the process more memory)";
    return nullptr;
  }
  image->steps = half_length_steps(image->blocks);
  return image;
}

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_TEXT_RECORDS_H_
