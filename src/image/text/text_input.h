// Reading the text image formats (Intel HEX, S-record): a buffered window
// on the file with its own position, line ends of every convention, and the
// hex-digit records both formats are made of.
#ifndef OVPACK_IMAGE_TEXT_TEXT_INPUT_H_
#define OVPACK_IMAGE_TEXT_TEXT_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/io_buffer.h"
#include "image/image_layout.h"
#include "image/text/hex_digits.h"
#include "image/text/record_runs.h"

namespace ovpack {

class text_input {
 public:
  // The longest stretch fill() can make available.
  static constexpr size_t kWindow = 1024;

  // name is the image's file name, for error lines; the file is shared
  // with other text_inputs, each reading at its own position.
  text_input(FILE* file, const char* name);

  // Continues reading at offset, which is the start of line line: in the
  // bytes buffered where they hold it.
  void seek(uint64_t offset, uint64_t line);

  // Makes at least n (at most kWindow) bytes available at data(), fewer
  // only at the end of the file. False with *err on a read error.
  bool fill(size_t n, std::string* err) { return end_ - begin_ >= n || at_eof_ || refill(n, err); }

  const char* data() const { return reinterpret_cast<const char*>(buffer_.data()) + begin_; }
  size_t available() const { return end_ - begin_; }
  void advance(size_t n) { begin_ += n; }
  uint64_t offset() const { return file_end_ - (end_ - begin_); }
  uint64_t line() const { return line_; }

  // Steps past n bytes that end at the start of a line, lines lines on.
  void advance_lines(size_t n, uint64_t lines) {
    begin_ += n;
    line_ += lines;
    line_start_ = offset();
  }

  // Where a run of records of at most max_record_length characters must
  // start its last one, so that every record it starts, line end included,
  // lies inside the window.
  const char* run_limit(size_t max_record_length) const {
    size_t have = available();
    return have > max_record_length + 2 ? data() + have - (max_record_length + 2) : data();
  }

  // At a line end (LF, CR LF or CR): steps past it to the next line.
  // Needs two bytes available where there are two.
  bool skip_line_end() {
    if (available() == 0 || (data()[0] != '\n' && data()[0] != '\r'))
      return false;
    advance(data()[0] == '\r' && available() >= 2 && data()[1] == '\n' ? 2 : 1);
    ++line_;
    line_start_ = offset();
    return true;
  }

  // Steps past spaces and tabs.
  bool skip_blanks(std::string* err);

  // The start of an error line about the current line:
  // "image 'app.hex' line 3".
  std::string where() const;
  std::string where(size_t column) const;

  // Decodes the record at data(): mark_length characters already checked,
  // then pairs of hex digits up to the end of the line. The record must
  // hold exactly `bytes` bytes; they go to out (at most 256 + 4 bytes).
  // count is the count field that fixed the length, for an error line, or
  // -1 where it was no count. Steps past the record and any blanks after it, up to its line
  // end. False with *err when the record is malformed.
  bool decode_record(size_t mark_length, size_t bytes, int count, unsigned char* out, std::string* err);

  const char* name() const { return name_; }

 private:
  bool refill(size_t n, std::string* err);

  FILE* file_;
  const char* name_;
  io_buffer buffer_;  // the run's, reused by every pass
  size_t begin_ = 0;
  size_t end_ = 0;
  uint64_t file_end_ = 0;  // the file offset just past the buffered bytes
  uint64_t line_ = 1;
  bool at_eof_ = false;
  uint64_t line_start_ = 0;  // the file offset where the current line starts
  size_t next_block_;        // the most the next refill reads
};

// A record of either text format, decoded.
struct text_record {
  uint64_t offset;  // in the file, of the record mark
  uint64_t line;
  unsigned type;
  uint64_t address;  // as the record gives it: 16 bits in Intel HEX
  unsigned count;    // of data bytes
  const unsigned char* data;
  // Every byte of the record after its mark, and room for the decoder.
  unsigned char bytes[5 + 255 + 32];
};

// Where the record at in.data() (mark_length characters, then exactly
// `bytes` bytes as hex digits) is followed on its line by a DOS end-of-file
// mark (Ctrl-Z), after blanks or none, as DOS tools leave one after a
// file's last record: the bytes go to out, with zeros after them up to the
// next multiple of 8 for byte_sum, and the offset of the mark from
// in.data() is returned; 0, out left undefined, for every other text.
size_t record_before_ctrl_z(const text_input& in, size_t mark_length, size_t bytes, unsigned char* out);

// Steps past blank lines (and blanks) to the next other character.
enum class text_next { record, end_of_file, error };
text_next skip_blank_lines(text_input* in, std::string* err);

// The cursor of both text formats. read_data reads the next data record
// that holds bytes, skipping the others; the index was made from the same
// records, so it fails on anything else: the file changed.
class text_cursor : public block_cursor {
 public:
  using data_reader = bool (*)(text_input* in, text_record* record, std::string* err);

  // The fast path: decodes plain data records straight into out, whole
  // ones, while out has room for one and the decoder's slack (kDirectRoom
  // bytes); adds the bytes decoded to *produced. Stops early, with nothing
  // lost, at a record it leaves to read_data.
  using direct_reader = bool (*)(text_input* in, uint64_t* line, unsigned char* out, size_t size,
                                 size_t* produced, std::string* err);
  static constexpr size_t kDirectRoom = 256 + 32;

  text_cursor(FILE* file, const char* name, data_reader read_data, direct_reader read_direct)
      : in_(file, name), read_data_(read_data), read_direct_(read_direct) {}

  bool seek(const data_block& block, uint64_t skip, std::string* err) override;
  bool read(unsigned char* data, size_t size, std::string* err) override;
  std::string place() const override;

 private:
  bool next_data(std::string* err);

  text_input in_;
  data_reader read_data_;
  direct_reader read_direct_;
  text_record record_;
  size_t next_ = 0;
  size_t left_ = 0;
};

// A direct_reader of either format: decode runs the format's plain data
// records over the window, stopping max_record_length + 2 bytes short of
// its end, so that every record it starts is whole.
using run_decoder = void (*)(const char** at, const char* limit, data_run* run);
bool read_record_run(text_input* in, size_t max_record_length, run_decoder decode, uint64_t* line,
                     unsigned char* out, size_t size, size_t* produced, std::string* err);

// A file of 16-bit word addresses (hex2000 writes them unless told to write
// bytes) has each record of 2N bytes followed by one N addresses on: read as
// bytes, every record overlaps the next. steps counts the pairs of blocks
// next to each other in the file, on consecutive lines, that advance so;
// pairs counts all pairs of blocks next to each other in the file.
struct record_steps {
  uint64_t steps = 0;
  uint64_t pairs = 0;
};
record_steps half_length_steps(const block_list& blocks_in_file_order);

// For the error about blocks a and b that put different bytes at one
// address: the likely cause and the way out where a and b are such a step
// and such steps are the file's pattern (two at least, half its pairs or
// more); empty otherwise, so that an ordinary overlap claims nothing.
std::string word_address_advice(const data_block& a, const data_block& b, const record_steps& file);

// The start of an error line about a line of an image: "image 'app.hex'
// line 3".
std::string line_place(const char* name, uint64_t line);

// "image 'app.hex' changed while it was being read".
std::string changed_error(const char* name);

// "0x3a".
std::string hex_byte(unsigned value);

// The value of a hex digit, or -1.
inline int hex_digit_value(char c) {
  return kHexDigitValues[static_cast<unsigned char>(c)];
}

// Whether the byte at of head (size bytes) is there and a hex digit: the
// test that tells a text format by its first characters.
inline bool hex_digit_at(const unsigned char* head, size_t size, size_t at) {
  return at < size && hex_digit_value(static_cast<char>(head[at])) >= 0;
}

// The value of two hex digits, or -1.
inline int hex_pair_value(const char* text) {
  int high = hex_digit_value(text[0]);
  int low = hex_digit_value(text[1]);
  return (high | low) < 0 ? -1 : high << 4 | low;
}

// The sum of bytes[0..count) modulo 256; reads up to the next multiple of
// 8 bytes, which must be zero (as decode_hex_sum leaves them).
unsigned char byte_sum(const unsigned char* bytes, size_t count);

// The character as it stands in an error line: 'x', or an octal escape.
std::string character_text(unsigned char c);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_TEXT_INPUT_H_
