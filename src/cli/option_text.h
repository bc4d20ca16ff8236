// The text of an option file, as UTF-8 bytes, whatever a Windows tool saved
// it as. Notepad and PowerShell write a byte-order mark before UTF-8, and
// "Unicode" (PowerShell 5's ">", Notepad's "Unicode") is UTF-16: a mark is
// an artefact of the encoding, not part of the first line, and UTF-16 read
// byte by byte would turn every line into a comment.
#ifndef OVPACK_CLI_OPTION_TEXT_H_
#define OVPACK_CLI_OPTION_TEXT_H_

#include <cstddef>
#include <cstdio>

namespace ovpack {

enum class text_encoding {
  bytes,           // no mark: the bytes as they are (ASCII, UTF-8, a code page)
  utf8,            // UTF-8 after its mark EF BB BF
  utf16le,         // UTF-16 after its mark FF FE
  utf16be,         // UTF-16 after its mark FE FF
  unmarked_utf16,  // NUL bytes in every other position and no mark
};

// How many bytes at the start of a file tell UTF-16 without a mark: within
// them every byte at odd offsets (little-endian) or at even offsets
// (big-endian) is NUL, and not every byte is.
constexpr size_t kEncodingSample = 256;

// The encoding of a file that starts with these bytes (at most
// kEncodingSample of them, fewer only when the file is shorter).
text_encoding detect_encoding(const unsigned char* start, size_t size);

// The most an option file may hold: a bound for /dev/zero or a FIFO that is
// fed forever, far above any real file.
constexpr long kMaxOptionFileSize = 1 << 20;

// Reads a file's text a byte at a time. UTF-16 is converted to UTF-8; a
// lone surrogate or a last odd byte becomes U+FFFD. The text ends after
// kMaxOptionFileSize bytes of the file, and too_large() then says so.
class option_text {
 public:
  explicit option_text(FILE* file);

  text_encoding encoding() const { return encoding_; }

  // The next byte of the text; EOF at the end of the file, on a read error
  // (ferror tells which) and throughout for unmarked UTF-16.
  int get();

  // True once the file turned out to hold more than kMaxOptionFileSize
  // bytes.
  bool too_large() const { return left_ < 0; }

 private:
  int next_raw();
  int next_unit();  // a UTF-16 code unit, or EOF; -2 for a last odd byte
  void put_code_point(unsigned long code_point);

  FILE* file_;
  text_encoding encoding_;
  unsigned char start_[kEncodingSample];
  size_t start_size_ = 0;
  size_t start_pos_ = 0;
  unsigned char pending_[4];
  int pending_size_ = 0;
  int pending_pos_ = 0;
  int held_unit_ = EOF;             // a unit read after a high surrogate that did not pair
  long left_ = kMaxOptionFileSize;  // file bytes still allowed; negative past the bound
};

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTION_TEXT_H_
