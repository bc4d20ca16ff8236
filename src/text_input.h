// Reading the text image formats (Intel HEX, S-record): a buffered window
// on the file with its own position, line ends of every convention, and the
// hex-digit records both formats are made of.
#ifndef OVPACK_TEXT_INPUT_H_
#define OVPACK_TEXT_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "image_layout.h"

class text_input {
 public:
  // The longest stretch fill() can make available.
  static constexpr size_t kWindow = 1024;

  // name is the image's file name, for error lines; the file is shared
  // with other text_inputs, each reading at its own position.
  text_input(FILE* file, const char* name);

  // Continues reading at offset, which is the start of line line.
  void seek(uint64_t offset, uint64_t line);

  // Makes at least n (at most kWindow) bytes available at data(), fewer
  // only at the end of the file. False with *err on a read error.
  bool fill(size_t n, std::string* err);

  const char* data() const { return buffer_.get() + begin_; }
  size_t available() const { return end_ - begin_; }
  void advance(size_t n) { begin_ += n; }
  uint64_t offset() const { return file_end_ - (end_ - begin_); }
  uint64_t line() const { return line_; }

  // At a line end (LF, CR LF or CR): steps past it to the next line.
  // Needs two bytes available where there are two.
  bool skip_line_end();

  // Steps past spaces and tabs.
  bool skip_blanks(std::string* err);

  // The start of an error line about the current line:
  // "image 'app.hex' line 3".
  std::string where() const;
  std::string where(size_t column) const;

  // Decodes the record at data(): mark_length characters already checked,
  // then pairs of hex digits up to the end of the line. The record must
  // hold exactly `bytes` bytes; they go to out (at most 256 + 4 bytes).
  // count_text describes what fixed the length, for an error line ("count
  // 0x10"). Steps past the record and any blanks after it, up to its line
  // end. False with *err when the record is malformed.
  bool decode_record(size_t mark_length, size_t bytes, const char* count_text, unsigned char* out,
                     std::string* err);

  const char* name() const { return name_; }

 private:
  FILE* file_;
  const char* name_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  uint64_t file_end_ = 0;  // the file offset just past the buffered bytes
  uint64_t line_ = 1;
  bool at_eof_ = false;
  uint64_t line_start_ = 0;  // the file offset where the current line starts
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
  unsigned char bytes[5 + 255 + 16];
};

// Steps past blank lines (and blanks) to the next other character.
enum class text_next { record, end_of_file, error };
text_next skip_blank_lines(text_input* in, std::string* err);

// The cursor of both text formats. read_data reads the next data record
// that holds bytes, skipping the others; the index was made from the same
// records, so it fails on anything else: the file changed.
class text_cursor : public block_cursor {
 public:
  using data_reader = bool (*)(text_input* in, text_record* record, std::string* err);
  text_cursor(FILE* file, const char* name, data_reader read_data) : in_(file, name), read_data_(read_data) {}

  bool seek(const data_block& block, uint64_t skip, std::string* err) override;
  bool read(unsigned char* data, size_t size, std::string* err) override;
  std::string place() const override;

 private:
  bool next_data(std::string* err);

  text_input in_;
  data_reader read_data_;
  text_record record_;
  size_t next_ = 0;
  size_t left_ = 0;
};

// "image 'app.hex' changed while it was being read".
std::string changed_error(const char* name);

// "0x3a".
std::string hex_byte(unsigned value);

// The value of a hex digit, or -1.
int hex_digit_value(char c);

// Decodes count pairs of hex digits, upper or lower case; false when any
// character is not a hex digit. Reads up to 31 characters past the digits
// (text_input's window has room for them) and writes out[0..count) and
// zeros up to the next multiple of 16 bytes: out needs that room.
bool decode_hex(const char* text, size_t count, unsigned char* out);

// The same for digits already checked by decode_hex; may write up to 15
// bytes of garbage past out[count).
void decode_hex_digits(const char* text, size_t count, unsigned char* out);

// The sum of bytes[0..count) modulo 256; reads up to the next multiple of
// 8 bytes, which must be zero (as decode_hex leaves them).
unsigned char byte_sum(const unsigned char* bytes, size_t count);

// The character as it stands in an error line: 'x', or an octal escape.
std::string character_text(unsigned char c);

#endif  // OVPACK_TEXT_INPUT_H_
