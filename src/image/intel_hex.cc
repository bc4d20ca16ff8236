/*
 * Reads Intel HEX text in two passes. The first, index_records, turns the records into blocks of
 * contiguous addresses, taking runs of plain data records in batches and handing everything else
 * to parse_record, one record at a time. The second is a text_cursor that fetches the data bytes
 * again through read_data and read_direct. Both passes use the one FILE that the image owns, and
 * address records matter only to the first, as the blocks already hold full addresses.
 */
#include "image/intel_hex.h"

#include <cstring>

#include "base/quoting.h"
#include "image/text_input.h"

namespace ovpack {

namespace {

// The ':' and then two digits a byte: count, two address bytes, type and checksum make 5, with up
// to 255 of data, so 521 characters. The 2 added wherever this is used leaves room for a line end.
constexpr size_t kMaxRecordLength = 1 + 2 * (5 + 255);
static_assert(kMaxRecordLength + 2 <= text_input::kWindow, "a record fits the window");

// Reads the record at in->data(), where a ':' stands: count, address,
// type, data and checksum.
bool parse_record(text_input* in, text_record* record, std::string* err) {
  record->offset = in->offset();
  record->line = in->line();
  if (!in->fill(kMaxRecordLength + 2, err))
    return false;
  // A count that can't be read goes on to decode_record as -1, with the shortest record length, 5
  // bytes.
  int count = in->available() >= 3 ? hex_pair_value(in->data() + 1) : -1;
  unsigned bytes = count >= 0 ? static_cast<unsigned>(count) + 5 : 5;
  if (!in->decode_record(1, bytes, count, record->bytes, err))
    return false;
  // All bytes including the checksum must sum to 0 modulo 256, so the right checksum is the stored
  // one less the sum. For 01 00 00 00 05 FB the sum is 01, and FB - 01 gives the expected FA.
  unsigned char sum = byte_sum(record->bytes, bytes);
  if (sum != 0) {
    unsigned stored = record->bytes[bytes - 1];
    *err = "image " + quoted_name(in->name()) + " line " + std::to_string(record->line) + ": checksum " +
           hex_byte(stored) + ", expected " + hex_byte((stored - sum) & 0xFF);
    return false;
  }
  record->count = bytes - 5;
  record->address = static_cast<unsigned>(record->bytes[1] << 8 | record->bytes[2]);
  record->type = record->bytes[3];
  // Points into the record's own buffer, so the next parse into the same record overwrites it.
  record->data = record->bytes + 4;
  return true;
}

// The cursor's readers, which check each record's checksum as the first
// pass did not. The slow one reads any record with parse_record, for its
// error line.
bool read_data(text_input* in, text_record* record, std::string* err) {
  for (;;) {
    if (skip_blank_lines(in, err) != text_next::record || in->data()[0] != ':') {
      // An empty *err means that no read failed: the text ended, or something other than a record
      // stands where the first pass found one.
      if (err->empty())
        *err = changed_error(in->name());
      return false;
    }
    if (!parse_record(in, record, err))
      return false;
    // The cursor still wants data here, and the first pass indexed none after the end-of-file
    // record.
    if (record->type == 1) {
      *err = changed_error(in->name());
      return false;
    }
    if (record->type == 0 && record->count > 0)
      return true;
  }
}

bool read_direct(text_input* in, uint64_t* line, unsigned char* out, size_t size, size_t* produced,
                 std::string* err) {
  return read_record_run(in, kMaxRecordLength, intel_hex_data, line, out, size, produced, err);
}

class hex_image : public file_image {
 public:
  using file_image::file_image;
  std::unique_ptr<block_cursor> cursor() override {
    return std::make_unique<text_cursor>(file(), name(), read_data, read_direct);
  }
};

std::string at_line(const text_input& in, uint64_t line) {
  return "image " + quoted_name(in.name()) + " line " + std::to_string(line);
}

// Appends blocks in file order, neither sorted nor checked for overlap. base and segmented carry
// the latest address record forward; end_line stays 0 until the end-of-file record is met and also
// switches off the batch path.
bool index_records(text_input* in, std::vector<data_block>* blocks, std::string* err) {
  if (!in->fill(3, err))
    return false;
  if (in->available() >= 3 && memcmp(in->data(), "\xEF\xBB\xBF", 3) == 0)
    in->advance(3);
  text_record record;
  uint64_t base = 0;
  bool segmented = false;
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
      size_t have = in->available();
      // Stops the batch one longest record and line end, 523 bytes, before the end of the window,
      // so that no record starting ahead of limit is cut off. With 1000 bytes available, limit is
      // start + 477; with 523 or fewer it is start itself.
      const char* limit = have > kMaxRecordLength + 2 ? start + have - (kMaxRecordLength + 2) : start;
      const char* p = start;
      uint64_t lines = 0;
      record_frame frames[64];
      size_t found = intel_hex_frames(&p, limit, frames, 64, &lines);
      // The frames' lines and offsets count from here.
      uint64_t first_line = in->line();
      uint64_t first_offset = in->offset();
      data_block* last = blocks->empty() ? nullptr : &blocks->back();
      for (size_t i = 0; i < found; ++i) {
        const record_frame& f = frames[i];
        uint64_t address = base + f.address;
        // Anything unusual is left to the general path and its error lines.
        if ((segmented && f.address + f.count > 0x10000) || address + f.count > (uint64_t{1} << 32)) {
          // Gives back this frame and those after it, so only the frames already indexed are
          // consumed below.
          p = start + f.offset;
          lines = f.line;
          break;
        }
        last_line = first_line + f.line;
        // A record that continues the last block only lengthens it: 16 bytes at 0xFFF0, then 16 at
        // 0 under a base of 0x10000, make one block of 32.
        if (last && last->address + last->length == address) {
          last->length += f.count;
        } else {
          blocks->push_back({address, f.count, first_offset + f.offset, last_line});
          // Taken anew, as push_back may have moved the vector's elements.
          last = &blocks->back();
        }
      }
      // When the batch consumed nothing, control falls through to the general path, which takes
      // one record or fails, so the loop can't stall.
      if (p != start) {
        in->advance_lines(static_cast<size_t>(p - start), lines);
        continue;
      }
    }
    text_next found = skip_blank_lines(in, err);
    if (found == text_next::error)
      return false;
    if (found == text_next::end_of_file)
      break;
    unsigned char c = static_cast<unsigned char>(in->data()[0]);
    // Past the end-of-file record only blank lines and 0x1A bytes are accepted.
    if (end_line != 0) {
      if (c == 0x1A) {
        in->advance(1);
        continue;
      }
      *err = in->where() + ": text after the end-of-file record of line " + std::to_string(end_line);
      return false;
    }
    if (c != ':') {
      *err = in->where() + ": " + character_text(c) + " where a record starts with ':'";
      return false;
    }
    if (!parse_record(in, &record, err))
      return false;
    last_line = record.line;
    const unsigned char* data = record.data;
    switch (record.type) {
      case 0: {
        // An empty data record must not start a block of length 0.
        if (record.count == 0)
          break;
        if (segmented && record.address + record.count > 0x10000) {
          *err = at_line(*in, record.line) + ": data runs past the end of the 64 KiB segment at " +
                 address_text(base) + " (a type 02 segment does not wrap)";
          return false;
        }
        uint64_t address = base + record.address;
        if (address + record.count > (uint64_t{1} << 32)) {
          *err = at_line(*in, record.line) + ": data at " + address_text(address) + ".." +
                 address_text(address + record.count - 1) + " lies at or beyond 4 GiB";
          return false;
        }
        // Joins by the same rule as the batch path, so a block may grow through either one.
        if (!blocks->empty() && blocks->back().address + blocks->back().length == address)
          blocks->back().length += record.count;
        else
          blocks->push_back({address, record.count, record.offset, record.line});
        break;
      }
      case 1:
        if (record.count != 0) {
          *err = at_line(*in, record.line) + ": an end-of-file record holds no data, this one has count " +
                 hex_byte(record.count);
          return false;
        }
        end_line = record.line;
        break;
      case 2:
      case 4:
        if (record.count != 2) {
          *err = at_line(*in, record.line) + ": a type " + hex_byte(record.type) +
                 " record holds 2 bytes, this one has count " + hex_byte(record.count);
          return false;
        }
        // Each such record replaces both the base and the mode of the one before. Type 02 with
        // 0x1000 gives base 0x10000, type 04 with 0x0800 gives 0x08000000.
        segmented = record.type == 2;
        base = static_cast<uint64_t>(data[0] << 8 | data[1]) << (segmented ? 4 : 16);
        break;
      case 3:
      case 5:
        // Start addresses: where execution begins, not where bytes go.
        break;
      default:
        *err = at_line(*in, record.line) + ": record type " + hex_byte(record.type) +
               " is none of the Intel HEX types 0x00 to 0x05";
        return false;
    }
  }
  if (end_line == 0) {
    *err = "image " + quoted_name(in->name()) + ": no end-of-file record (:00000001FF)" +
           (last_line != 0 ? " after line " + std::to_string(last_line) : "");
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<indexed_image> read_intel_hex(FILE* file, const char* name, std::string* err) {
  // The image owns the file from here on, so a failed index closes it too. It is made before any
  // reading, so that the file is identified first. name is kept as a pointer and must outlive the
  // image.
  auto image = std::make_unique<hex_image>(file, name);
  text_input in(file, name);
  if (!index_records(&in, &image->blocks, err))
    return nullptr;
  return image;
}

}  // namespace ovpack
