// The text of an option file, as UTF-8 bytes, whatever a Windows tool saved
// it as (on Windows, "ANSI" too): a byte-order mark is an artefact of the encoding, not part of the
// first line, and UTF-16 read byte by byte would turn every line into a
// comment. The encodings are told and decoded as base/unicode_text.h does.
#ifndef OVPACK_CLI_OPTION_TEXT_H_
#define OVPACK_CLI_OPTION_TEXT_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "base/unicode_text.h"

namespace ovpack {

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

  // Reads the next line into *line, without its end: LF, CR LF, or a CR
  // alone, as in text images, so a file saved with CR line ends has all its
  // lines. In a file without a byte-order mark a line that is not UTF-8 is
  // in the system's "ANSI" code page and is converted (ansi_text.h). False
  // at the end of the text.
  bool read_line(std::string* line);

  // True once the file turned out to hold more than kMaxOptionFileSize
  // bytes.
  bool too_large() const { return left_ < 0; }

 private:
  int next_raw();

  FILE* file_;
  text_encoding encoding_;
  unsigned char start_[kEncodingSample];
  size_t start_size_ = 0;
  size_t start_pos_ = 0;
  utf16_decoder decoder_;
  unsigned char pending_[8];  // the UTF-8 of up to two characters
  size_t pending_size_ = 0;
  size_t pending_pos_ = 0;
  bool ended_ = false;              // the decoder has given its last characters
  bool after_cr_ = false;           // the last line ended in a CR, which an LF may complete
  long left_ = kMaxOptionFileSize;  // file bytes still allowed; negative past the bound
};

// Where the text of a line starts, past what shows as blank in an editor:
// spaces, tabs, the non-breaking space U+00A0 that word processors and web
// pages put in, and the byte-order mark U+FEFF. Past the file's own mark a
// mark starts a line where a second file was joined on (copy /b a.txt +
// b.txt keeps both marks); it is no part of the line's text. *marked says
// whether one was skipped.
const char* line_start(const char* line, bool* marked);

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTION_TEXT_H_
