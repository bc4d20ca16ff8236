#include "image/text/intel_hex.h"

#include "image/text/text_input.h"
#include "image/text/text_records.h"

namespace ovpack {

namespace {

// Types 00 (data) and 01 (end of file); 02 and 04 set the base of the
// data records after them, 03 and 05 give a start address.
class intel_hex_format {
 public:
  static constexpr char kMark = ':';
  static constexpr size_t kMaxRecordLength = 1 + 2 * (5 + 255);
  static constexpr const char* kEndRecord = "end-of-file record";
  static constexpr const char* kNoEnd = "no end-of-file record (:00000001FF)";
  static constexpr bool kEndRequired = true;

  // Reads the record at in->data(), where a ':' stands: count, address,
  // type, data and checksum.
  static bool parse(text_input* in, text_record* record, std::string* err) {
    if (!in->fill(kMaxRecordLength + 2, err))
      return false;
    int count = in->available() >= 3 ? hex_pair_value(in->data() + 1) : -1;
    unsigned bytes = count >= 0 ? static_cast<unsigned>(count) + 5 : 5;
    if (!end_record_before_ctrl_z(in, record->bytes) &&
        !in->decode_record(1, bytes, count, record->bytes, err))
      return false;
    unsigned char sum = byte_sum(record->bytes, bytes);
    if (sum != 0) {
      unsigned stored = record->bytes[bytes - 1];
      *err = line_place(in->name(), record->line) + ": checksum " + hex_byte(stored) + ", expected " +
             hex_byte((stored - sum) & 0xFF);
      return false;
    }
    record->count = bytes - 5;
    record->address = static_cast<unsigned>(record->bytes[1] << 8 | record->bytes[2]);
    record->type = record->bytes[3];
    record->data = record->bytes + 4;
    return true;
  }
  // An end record that a DOS end-of-file mark (Ctrl-Z) follows on its
  // line: its 5 bytes go to out and the input is left at the mark, which
  // the record loop then takes as it takes one after the line end. False,
  // nothing moved, for every other record.
  static bool end_record_before_ctrl_z(text_input* in, unsigned char* out) {
    size_t at = record_before_ctrl_z(*in, 1, 5, out);
    if (at == 0 || out[0] != 0 || out[3] != 1)
      return false;
    in->advance(at);
    return true;
  }
  static bool holds_data(const text_record& record) { return record.type == 0; }
  static bool ends(const text_record& record) { return record.type == 1; }
  // A DOS end-of-file mark (Ctrl-Z).
  static bool ignored_after_end(unsigned char c) { return c == 0x1A; }
  static std::string mark_error(const text_input& in, unsigned char c) {
    return in.where() + ": " + character_text(c) + " where a record starts with ':'";
  }
  static size_t frames(const char** at, const char* limit, record_frame* frames, size_t max,
                       uint64_t* lines) {
    return intel_hex_frames(at, limit, frames, max, lines);
  }
  static void data(const char** at, const char* limit, data_run* run) { intel_hex_data(at, limit, run); }

  uint64_t base() const { return base_; }
  bool wraps(uint64_t address, unsigned count) const { return segmented_ && address + count > 0x10000; }
  std::string wrap_error() const {
    return "data runs past the end of the 64 KiB segment at " + address_text(base_) +
           " (a type 02 segment does not wrap)";
  }

  bool other(const text_record& record, uint64_t, std::string* detail) {
    switch (record.type) {
      case 1:
        if (record.count != 0) {
          *detail = "an end-of-file record holds no data, this one has count " + hex_byte(record.count);
          return false;
        }
        return true;
      case 2:
      case 4:
        if (record.count != 2) {
          *detail = "a type " + hex_byte(record.type) + " record holds 2 bytes, this one has count " +
                    hex_byte(record.count);
          return false;
        }
        segmented_ = record.type == 2;
        base_ = static_cast<uint64_t>(record.data[0] << 8 | record.data[1]) << (segmented_ ? 4 : 16);
        return true;
      case 3:
      case 5:
        // Start addresses: where execution begins, not where bytes go.
        if (record.count != 4) {
          *detail = "a type " + hex_byte(record.type) + " record holds 4 bytes, this one has count " +
                    hex_byte(record.count);
          return false;
        }
        return true;
      default:
        *detail = "record type " + hex_byte(record.type) + " is none of the Intel HEX types 0x00 to 0x05";
        return false;
    }
  }

 private:
  uint64_t base_ = 0;
  bool segmented_ = false;
};

}  // namespace

bool starts_like_intel_hex(const unsigned char* head, size_t size) {
  return size > 0 && head[0] == ':' && hex_digit_at(head, size, 1) && hex_digit_at(head, size, 2);
}

std::unique_ptr<indexed_image> read_intel_hex(FILE* file, const char* name, std::string* err) {
  return read_text_image<intel_hex_format>(file, name, err);
}

}  // namespace ovpack
