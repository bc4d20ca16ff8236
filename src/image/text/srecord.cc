#include "image/text/srecord.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/quoting.h"
#include "image/text/text_input.h"
#include "image/text/text_records.h"

namespace ovpack {

namespace {

// Address bytes of each type; 0 where the type has no address field.
constexpr unsigned kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// S1 to S3 hold data, S7 to S9 end the file; S0 is a header, S5 and S6
// count the data records before them.
struct srecord_format {
  static constexpr char kMark = 'S';
  static constexpr size_t kMaxRecordLength = 2 + 2 * (1 + 255);
  static constexpr const char* kEndRecord = "end record";
  static constexpr const char* kNoEnd = "no end record (S7, S8 or S9)";
  // Many tools leave it out; a file cut short at a line end looks the same,
  // which the warning says.
  static constexpr bool kEndRequired = false;

  // Reads the record at in->data(), where an 'S' stands.
  static bool parse(text_input* in, text_record* record, std::string* err) {
    if (!in->fill(kMaxRecordLength + 2, err))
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
    if (type == 4) {
      *err = in->where() + ": S4 is a reserved record type";
      return false;
    }
    int high = have >= 4 ? hex_digit_value(text[2]) : -1;
    int low = have >= 4 ? hex_digit_value(text[3]) : -1;
    bool counted = high >= 0 && low >= 0;
    unsigned count = counted ? static_cast<unsigned>(high << 4 | low) : 0;
    // An end record that a DOS end-of-file mark (Ctrl-Z) follows on its
    // line: the input is left at the mark, which the record loop then takes
    // as it takes one after the line end.
    size_t ctrl_z = type >= 7 && counted ? record_before_ctrl_z(*in, 2, count + 1, record->bytes) : 0;
    if (ctrl_z != 0)
      in->advance(ctrl_z);
    else if (!in->decode_record(2, count + 1, counted ? static_cast<int>(count) : -1, record->bytes, err))
      return false;
    unsigned stored = record->bytes[count];
    unsigned sum = (byte_sum(record->bytes, count + 1) - stored) & 0xFF;
    if (((sum + stored) & 0xFF) != 0xFF) {
      *err = line_place(in->name(), record->line) + ": checksum " + hex_byte(stored) + ", expected " +
             hex_byte(~sum & 0xFF);
      return false;
    }
    unsigned width = kAddressBytes[type];
    if (count < width + 1) {
      *err = line_place(in->name(), record->line) + ": count " + hex_byte(count) + " is too small for an S" +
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
    record->data = record->bytes + 1 + width;
    return true;
  }
  static bool holds_data(const text_record& record) { return record.type >= 1 && record.type <= 3; }
  static bool ends(const text_record& record) { return record.type >= 7; }
  // A DOS end-of-file mark (Ctrl-Z).
  static bool ignored_after_end(unsigned char c) { return c == 0x1A; }
  static std::string mark_error(const text_input& in, unsigned char c) {
    return in.where(1) + ": " + character_text(c) +
           (c == 's' ? " is not a record mark, S-records start with 'S'" : " where a record starts with 'S'");
  }
  static size_t frames(const char** at, const char* limit, record_frame* frames, size_t max,
                       uint64_t* lines) {
    return srecord_frames(at, limit, frames, max, lines);
  }
  static void data(const char** at, const char* limit, data_run* run) { srecord_data(at, limit, run); }

  // Every address is whole.
  uint64_t base() const { return 0; }
  bool wraps(uint64_t, unsigned) const { return false; }
  std::string wrap_error() const { return {}; }

  // "1 more byte", "4 more bytes".
  static std::string more_bytes(unsigned count) {
    std::string text = std::to_string(count);
    text += count == 1 ? " more byte" : " more bytes";
    return text;
  }

  bool other(const text_record& record, uint64_t data_records, std::string* detail) const {
    // Appended piece by piece: GCC 12 sees a false overlap in "S" + text.
    std::string type = "S";
    type += std::to_string(record.type);
    if (record.type == 5 || record.type == 6) {
      if (record.count != 0) {
        *detail = "an " + type + " record holds only its count, this one has " + more_bytes(record.count);
        return false;
      }
      if (record.address != data_records) {
        *detail = type + " counts " + std::to_string(record.address) + " data records, the file has " +
                  std::to_string(data_records) + " before it";
        return false;
      }
    } else if (record.type != 0 && record.count != 0) {
      *detail =
          "an " + type + " record holds only its start address, this one has " + more_bytes(record.count);
      return false;
    }
    return true;
  }
};

}  // namespace

bool starts_like_srecord(const unsigned char* head, size_t size) {
  return size > 1 && head[0] == 'S' && head[1] >= '0' && head[1] <= '9' && hex_digit_at(head, size, 2) &&
         hex_digit_at(head, size, 3);
}

std::string lower_case_srecord_error(const char* name, const unsigned char* head, size_t size) {
  if (size == 0 || head[0] != 's')
    return "";
  unsigned char upper[4];
  size_t n = std::min(size, sizeof upper);
  memcpy(upper, head, n);
  upper[0] = 'S';
  if (!starts_like_srecord(upper, n))
    return "";
  return "image " + quoted_name(name) +
         " has its S-record marks in lower case ('s' on its first line): S-records start with an upper-case "
         "'S'; change the marks to 'S', or give --format=raw to pack the text as raw bytes";
}

std::unique_ptr<indexed_image> read_srecord(FILE* file, const char* name, std::string* err) {
  return read_text_image<srecord_format>(file, name, err);
}

}  // namespace ovpack
