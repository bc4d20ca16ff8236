// Intel HEX and S-record files saved as UTF-16, as PowerShell 5's ">" and
// Notepad's "Unicode" save them. With its byte-order mark such a file is
// read as its text: the readers take bytes and read a file twice by
// offset, so the text is copied as ASCII into a spool file first, each
// character a byte, the lines and columns as they were. Without the mark it
// is refused: the bytes alone do not tell text from a raw image for sure.
//
// A file counts as UTF-16 text only where its characters past the mark and
// blank lines start like a record; a raw image that happens to begin with
// FF FE stays raw.
#ifndef OVPACK_IMAGE_TEXT_UTF16_TEXT_H_
#define OVPACK_IMAGE_TEXT_UTF16_TEXT_H_

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/unicode_text.h"
#include "image/image_format_id.h"

namespace ovpack {

// How an image's characters are stored, as its first bytes show it.
struct text_form {
  text_encoding encoding = text_encoding::bytes;
  size_t mark = 0;          // bytes of the byte-order mark
  size_t unit = 1;          // bytes a character: 2 in UTF-16
  bool big_endian = false;  // UTF-16 with the high byte first
};

// The form of a file that starts with head (size bytes).
text_form utf16_text_form(const unsigned char* head, size_t size);

// The same, inline for the common case of bytes without a NUL or a UTF-16
// mark among the first kEncodingSample: then the text is bytes, and the
// image that every run reads needs no more of this module's code.
inline text_form image_text_form(const unsigned char* head, size_t size) {
  size_t sample = size < kEncodingSample ? size : kEncodingSample;
  bool utf16_mark =
      size >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
  if (utf16_mark || memchr(head, 0, sample) != nullptr)
    return utf16_text_form(head, size);
  text_form form;
  if (size >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    form.encoding = text_encoding::utf8;
    form.mark = 3;
  }
  return form;
}

// Whether the character at p (form.unit bytes) is blank: a line end, a
// space or a tab.
inline bool blank_character(const text_form& form, const unsigned char* p) {
  unsigned c = form.unit == 1    ? p[0]
               : form.big_endian ? (unsigned{p[0]} << 8 | p[1])
                                 : (unsigned{p[1]} << 8 | p[0]);
  return c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

// Which text format characters (one byte each) start like, or raw: the
// format table's answer, handed in so that this module need not know the
// formats.
using text_start_test = image_format (*)(const unsigned char* chars, size_t count);

// Of a file whose first bytes tell no format as bytes: the text format its
// UTF-16 characters start like, past the mark and blank lines, else raw.
// An unmarked UTF-16 text is refused: false, *err the error line.
bool detect_utf16_text(const char* name, const unsigned char* head, size_t size, text_start_test text_format,
                       image_format* format, std::string* err);

// Makes *file, the named text image, a file the readers can take: UTF-16
// with its mark is replaced by its ASCII copy in a spool file in directory
// (empty: the current one); other text is left as it is. On failure closes
// *file; *err is the error line.
bool ascii_text_file(FILE** file, const char* name, const std::string& directory, text_start_test text_format,
                     std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_UTF16_TEXT_H_
