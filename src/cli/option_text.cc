#include "cli/option_text.h"

namespace ovpack {

namespace {

constexpr unsigned long kReplacement = 0xFFFD;
constexpr int kOddByte = -2;

bool starts_with(const unsigned char* start, size_t size, const char* mark, size_t length) {
  if (size < length)
    return false;
  for (size_t i = 0; i < length; ++i) {
    if (start[i] != static_cast<unsigned char>(mark[i]))
      return false;
  }
  return true;
}

// True when every byte at offsets of the given parity among the whole pairs
// is NUL and some byte is not.
bool nul_every_other(const unsigned char* start, size_t size, size_t parity) {
  size_t pairs = size / 2;
  if (pairs == 0)
    return false;
  bool other_byte = false;
  for (size_t i = 0; i < pairs * 2; ++i) {
    if (i % 2 == parity) {
      if (start[i] != 0)
        return false;
    } else if (start[i] != 0) {
      other_byte = true;
    }
  }
  return other_byte;
}

}  // namespace

text_encoding detect_encoding(const unsigned char* start, size_t size) {
  if (starts_with(start, size, "\xEF\xBB\xBF", 3))
    return text_encoding::utf8;
  if (starts_with(start, size, "\xFF\xFE", 2))
    return text_encoding::utf16le;
  if (starts_with(start, size, "\xFE\xFF", 2))
    return text_encoding::utf16be;
  if (nul_every_other(start, size, 1) || nul_every_other(start, size, 0))
    return text_encoding::unmarked_utf16;
  return text_encoding::bytes;
}

option_text::option_text(FILE* file) : file_(file) {
  start_size_ = fread(start_, 1, sizeof start_, file);
  left_ -= static_cast<long>(start_size_);
  encoding_ = detect_encoding(start_, start_size_);
  if (encoding_ == text_encoding::utf8)
    start_pos_ = 3;
  else if (encoding_ == text_encoding::utf16le || encoding_ == text_encoding::utf16be)
    start_pos_ = 2;
}

int option_text::next_raw() {
  if (start_pos_ < start_size_)
    return start_[start_pos_++];
  // A short first read was the end of the file or an error; either way the
  // stream says so again.
  if (left_ < 0)
    return EOF;
  int c = getc(file_);
  if (c != EOF)
    --left_;
  return left_ < 0 ? EOF : c;
}

int option_text::next_unit() {
  if (held_unit_ != EOF) {
    int unit = held_unit_;
    held_unit_ = EOF;
    return unit;
  }
  int first = next_raw();
  if (first == EOF)
    return EOF;
  int second = next_raw();
  if (second == EOF)
    return kOddByte;
  return encoding_ == text_encoding::utf16le ? first | second << 8 : first << 8 | second;
}

void option_text::put_code_point(unsigned long c) {
  pending_pos_ = 0;
  if (c < 0x80) {
    pending_[0] = static_cast<unsigned char>(c);
    pending_size_ = 1;
  } else if (c < 0x800) {
    pending_[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    pending_[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    pending_size_ = 2;
  } else if (c < 0x10000) {
    pending_[0] = static_cast<unsigned char>(0xE0 | c >> 12);
    pending_[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    pending_[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    pending_size_ = 3;
  } else {
    pending_[0] = static_cast<unsigned char>(0xF0 | c >> 18);
    pending_[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
    pending_[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    pending_[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    pending_size_ = 4;
  }
}

int option_text::get() {
  switch (encoding_) {
    case text_encoding::bytes:
    case text_encoding::utf8:
      return next_raw();
    case text_encoding::unmarked_utf16:
      return EOF;
    case text_encoding::utf16le:
    case text_encoding::utf16be:
      break;
  }
  if (pending_pos_ < pending_size_)
    return pending_[pending_pos_++];
  int unit = next_unit();
  if (unit == EOF)
    return EOF;
  unsigned long code_point = kReplacement;
  if (unit == kOddByte) {
    code_point = kReplacement;
  } else if (unit >= 0xD800 && unit <= 0xDBFF) {
    int low = next_unit();
    if (low >= 0xDC00 && low <= 0xDFFF)
      code_point = 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                   (static_cast<unsigned long>(low) - 0xDC00);
    else if (low != EOF)
      held_unit_ = low;  // read again on its own; an odd byte there stays one
  } else if (unit < 0xDC00 || unit > 0xDFFF) {
    code_point = static_cast<unsigned long>(unit);
  }
  put_code_point(code_point);
  return pending_[pending_pos_++];
}

}  // namespace ovpack
