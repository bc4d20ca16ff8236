// Writing an image back out as text records: Intel HEX or S-record, for
// the flash tools and archives that take those rather than a data file.
// The bytes come in address order in any number of pieces; each writer
// keeps the record it has begun and appends finished text to a string the
// caller empties into its file, so an image of any size needs one record's
// memory.
#ifndef OVPACK_IMAGE_TEXT_RECORD_WRITER_H_
#define OVPACK_IMAGE_TEXT_RECORD_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovpack {

// Where the image lies and how its records look. The bytes given to a
// writer total size; a layout whose error below is not empty is the
// caller's to refuse (a writer given one still stays within its record).
struct record_layout {
  uint32_t address = 0;     // of the image's first byte
  uint64_t size = 0;        // the image's length, known before its first byte
  size_t record_size = 16;  // data bytes in a full record
  const char* line_end = "\n";
};

// Why the layout cannot be written in the format (the image runs past
// address 0xFFFFFFFF, or a record of record_size bytes does not fit the
// format's count byte), as the end of an error line; empty when it can.
std::string intel_hex_layout_error(const record_layout& layout);
std::string srecord_layout_error(const record_layout& layout);

// What both writers keep between calls: where the next record starts and
// the bytes of the one begun.
struct record_stream {
  record_stream(const record_layout& layout, size_t largest_record);
  uint64_t address;  // of bytes[0]; 2^32 once an image that ends at 0xFFFFFFFF is written
  size_t record_size;
  std::string line_end;
  size_t pending = 0;  // bytes of the record begun
  unsigned char bytes[255];
};

// What --extract writes the records of either format through.
class record_writer {
 public:
  virtual ~record_writer() = default;
  virtual void add(const unsigned char* data, size_t size, std::string* text) = 0;
  virtual void finish(std::string* text) = 0;
};

// Data records (type 00) of record_size bytes, upper-case digits, cut where
// the address crosses a 64 KiB boundary; a type 04 record before the first
// data record whose upper 16 address bits differ from the last ones given
// (0 at the start), and the end record ":00000001FF".
class intel_hex_writer final : public record_writer {
 public:
  explicit intel_hex_writer(const record_layout& layout);
  void add(const unsigned char* data, size_t size, std::string* text) override;
  void finish(std::string* text) override;

 private:
  record_stream stream_;
  uint32_t upper_ = 0;  // the upper 16 address bits the readers take now
};

// An S0 header record holding header_text (cut to what one record holds),
// data records of the narrowest width whose addresses hold the whole image
// (S1: 16 bits, S2: 24, S3: 32), upper-case digits, and the matching start
// record (S9, S8, S7) at layout.address.
class srecord_writer final : public record_writer {
 public:
  srecord_writer(const record_layout& layout, const std::string& header_text);
  void add(const unsigned char* data, size_t size, std::string* text) override;
  void finish(std::string* text) override;

 private:
  record_stream stream_;
  uint32_t start_;      // for the start record
  unsigned width_;      // address bytes of every record: 2, 3 or 4
  std::string header_;  // the S0 line, until the first add or finish appends it
};

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_RECORD_WRITER_H_
