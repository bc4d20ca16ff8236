/*
 * Reads S-record text in two passes. The first, index_records, turns the records into blocks, each
 * with its address, its length and the offset and line of its first record, and keeps no data
 * bytes; the second is a cursor that goes back to the text and decodes a block's data. Indexing
 * takes runs of plain records from the window in bulk and leaves the rest to parse_record, which
 * checks one record at a time and words the errors. An end record is required, and only blank
 * lines may follow it.
 */
#include "image/srecord.h"

#include <cstdint>
#include <cstring>

#include "base/quoting.h"
#include "image/text_input.h"

namespace ovpack {

namespace {

// 'S' and the type digit, then two hex digits for the count byte and for each of the up to 255
// bytes it counts: 514 characters.
constexpr size_t kMaxRecordLength = 2 + 2 * (1 + 255);
static_assert(kMaxRecordLength + 2 <= text_input::kWindow, "a record fits the window");

// Address bytes of each type; 0 where the type has no address field.
constexpr unsigned kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

std::string at_line(const text_input& in, uint64_t line) {
  return "image " + quoted_name(in.name()) + " line " + std::to_string(line);
}

// Reads the record at in->data(), where an 'S' stands.
bool parse_record(text_input* in, text_record* record, std::string* err) {
  // Kept before decode_record moves past the record: the later errors name this line, and a block
  // that starts here is found again by this offset.
  record->offset = in->offset();
  record->line = in->line();
  if (!in->fill(4, err))
    return false;
  const char* text = in->data();
  size_t have = in->available();
  if (have < 2 || text[1] < '0' || text[1] > '9') {
    *err = in->where(2) + ": " +
           (have < 2 ? std::string("the record ends after 'S'")
                     : character_text(static_cast<unsigned char>(text[1])) + " is not an S-record type");
    return false;
  }
  unsigned type = static_cast<unsigned>(text[1] - '0');
  // Refused before the width is looked up, so the 0 in kAddressBytes is never used.
  if (type == 4) {
    *err = in->where() + ": S4 is a reserved record type";
    return false;
  }
  int high = have >= 4 ? hex_digit_value(text[2]) : -1;
  int low = have >= 4 ? hex_digit_value(text[3]) : -1;
  bool counted = high >= 0 && low >= 0;
  unsigned count = counted ? static_cast<unsigned>(high << 4 | low) : 0;
  // Decodes the count byte and the bytes it counts; -1 stands for count digits that are missing or
  // not hex.
  if (!in->decode_record(2, count + 1, counted ? static_cast<int>(count) : -1, record->bytes, err))
    return false;
  // bytes[0] is the count and bytes[count] the checksum, which brings the low byte of the sum to
  // FF: in S9030000FC, 03 + 00 + 00 + FC = FF. A count of 00 fails here, as its single byte serves
  // as both and the sum is 0.
  unsigned stored = record->bytes[count];
  unsigned sum = (byte_sum(record->bytes, count + 1) - stored) & 0xFF;
  if (((sum + stored) & 0xFF) != 0xFF) {
    *err =
        at_line(*in, record->line) + ": checksum " + hex_byte(stored) + ", expected " + hex_byte(~sum & 0xFF);
    return false;
  }
  unsigned width = kAddressBytes[type];
  if (count < width + 1) {
    *err = at_line(*in, record->line) + ": count " + hex_byte(count) + " is too small for an S" +
           std::to_string(type) + " record, which has " + std::to_string(width) +
           " address bytes and a checksum";
    return false;
  }
  uint64_t address = 0;
  for (unsigned i = 0; i < width; ++i)
    address = address << 8 | record->bytes[1 + i];
  record->type = type;
  record->address = address;
  record->count = count - width - 1;
  // Points into record->bytes, so it holds only until the same record is parsed into again.
  record->data = record->bytes + 1 + width;
  return true;
}

bool is_data(unsigned type) {
  return type >= 1 && type <= 3;
}

// The cursor's readers, which check each record's checksum as the first
// pass did not. The slow one reads any record with parse_record, for its
// error line.
bool read_data(text_input* in, text_record* record, std::string* err) {
  // Passes over headers, count records and empty data records, which add no bytes to a block. An
  // end record met here means the data ran out before the block did, so the text is not what was
  // indexed. *err must be empty on entry: after the skip, an empty one tells a missing record from
  // a read error.
  for (;;) {
    if (skip_blank_lines(in, err) != text_next::record || in->data()[0] != 'S') {
      if (err->empty())
        *err = changed_error(in->name());
      return false;
    }
    if (!parse_record(in, record, err))
      return false;
    if (record->type >= 7) {
      *err = changed_error(in->name());
      return false;
    }
    if (is_data(record->type) && record->count > 0)
      return true;
  }
}

bool read_direct(text_input* in, uint64_t* line, unsigned char* out, size_t size, size_t* produced,
                 std::string* err) {
  return read_record_run(in, kMaxRecordLength, srecord_data, line, out, size, produced, err);
}

class srecord_image : public file_image {
 public:
  using file_image::file_image;
  std::unique_ptr<block_cursor> cursor() override {
    return std::make_unique<text_cursor>(file(), name(), read_data, read_direct);
  }
};

bool index_records(text_input* in, std::vector<data_block>* blocks, std::string* err) {
  if (!in->fill(3, err))
    return false;
  if (in->available() >= 3 && memcmp(in->data(), "\xEF\xBB\xBF", 3) == 0)
    in->advance(3);
  text_record record;
  // Empty data records count too, as S5 and S6 are compared with this.
  uint64_t data_records = 0;
  // 0 until an end record is met; from then on it bars the bulk path, so that further text reaches
  // the error below.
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
      // A frame that starts before limit has room in the window for the longest record and two
      // characters of line end. With 516 characters or fewer left, limit is start and the general
      // path takes over.
      const char* limit = have > kMaxRecordLength + 2 ? start + have - (kMaxRecordLength + 2) : start;
      const char* p = start;
      uint64_t lines = 0;
      record_frame frames[64];
      size_t found = srecord_frames(&p, limit, frames, 64, &lines);
      // The frames' lines and offsets count from here.
      uint64_t first_line = in->line();
      uint64_t first_offset = in->offset();
      data_block* last = blocks->empty() ? nullptr : &blocks->back();
      for (size_t i = 0; i < found; ++i) {
        const record_frame& f = frames[i];
        // In 64 bits the sum cannot wrap: 16 bytes at 0xFFFFFFF0 end exactly at 4 GiB and pass, 17
        // do not.
        uint64_t address = f.address;
        // Anything unusual is left to the general path and its error lines.
        if (address + f.count > (uint64_t{1} << 32)) {
          // Cuts the advance back to this record: those before it are consumed, and once it stands
          // first p stays at start and the general path reports it.
          p = start + f.offset;
          lines = f.line;
          break;
        }
        ++data_records;
        last_line = first_line + f.line;
        if (last && last->address + last->length == address) {
          last->length += f.count;
        } else {
          blocks->push_back({address, f.count, first_offset + f.offset, last_line});
          // push_back may move the blocks in memory, so the pointer is taken afresh.
          last = &blocks->back();
        }
      }
      // Without progress the general path has to take the record, or the loop would never end.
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
    if (end_line != 0) {
      *err = in->where() + ": text after the end record of line " + std::to_string(end_line);
      return false;
    }
    if (c != 'S') {
      *err =
          in->where(1) + ": " + character_text(c) +
          (c == 's' ? " is not a record mark, S-records start with 'S'" : " where a record starts with 'S'");
      return false;
    }
    if (!parse_record(in, &record, err))
      return false;
    last_line = record.line;
    switch (record.type) {
      case 0:
        break;
      case 1:
      case 2:
      case 3: {
        ++data_records;
        // Counted above, but it must not leave a block of no bytes.
        if (record.count == 0)
          break;
        uint64_t address = record.address;
        if (address + record.count > (uint64_t{1} << 32)) {
          *err = at_line(*in, record.line) + ": data at " + address_text(address) + ".." +
                 address_text(address + record.count - 1) + " lies at or beyond 4 GiB";
          return false;
        }
        // Adjoining records extend the last block, as in the bulk path: 16 bytes at 0x100 and then
        // 16 at 0x110 make one block of 32, which keeps the first record's offset and line.
        if (!blocks->empty() && blocks->back().address + blocks->back().length == address)
          blocks->back().length += record.count;
        else
          blocks->push_back({address, record.count, record.offset, record.line});
        break;
      }
      case 5:
      case 6:
        if (record.count != 0) {
          *err = at_line(*in, record.line) + ": an S" + std::to_string(record.type) +
                 " record holds only its count, this one has " + std::to_string(record.count) + " more bytes";
          return false;
        }
        // The address field holds the count here, compared with the records so far: S5030003F9
        // needs exactly three data records before it.
        if (record.address != data_records) {
          *err = at_line(*in, record.line) + ": S" + std::to_string(record.type) + " counts " +
                 std::to_string(record.address) + " data records, the file has " +
                 std::to_string(data_records) + " before it";
          return false;
        }
        break;
      // S7, S8 and S9, since parse_record refuses S4. The start address is not kept.
      default:
        if (record.count != 0) {
          *err = at_line(*in, record.line) + ": an S" + std::to_string(record.type) +
                 " record holds only its start address, this one has " + std::to_string(record.count) +
                 " more bytes";
          return false;
        }
        end_line = record.line;
        break;
    }
  }
  // A file cut off between two records has no other sign of it than the missing end record.
  if (end_line == 0) {
    *err = "image " + quoted_name(in->name()) + ": no end record (S7, S8 or S9)" +
           (last_line != 0 ? " after line " + std::to_string(last_line) : "");
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<indexed_image> read_srecord(FILE* file, const char* name, std::string* err) {
  auto image = std::make_unique<srecord_image>(file, name);
  text_input in(file, name);
  if (!index_records(&in, &image->blocks, err))
    return nullptr;
  return image;
}

}  // namespace ovpack
