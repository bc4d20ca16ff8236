#include "text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_seek.h"
#include "input_file.h"

namespace {

// One read call per 128 KiB of text.
constexpr size_t kBufferSize = size_t{1} << 17;
static_assert(kBufferSize > 2 * text_input::kWindow, "a refill always gains bytes");
// The decoder reads whole vectors past the last digit.
constexpr size_t kSlack = 32;

// The digits are decoded 16 characters at a time with the compilers' vector
// extensions (SSE2 on x86-64, NEON on ARM, plain code elsewhere): a record
// costs a few dozen instructions, not a few per character.
typedef unsigned char u8x16 __attribute__((vector_size(16)));
typedef signed char s8x16 __attribute__((vector_size(16)));
typedef unsigned short u16x8 __attribute__((vector_size(16)));
typedef unsigned char u8x8 __attribute__((vector_size(8)));

inline u8x16 load16(const char* text) {
  u8x16 c;
  memcpy(&c, text, sizeof c);
  return c;
}

inline s8x16 as_signed(u8x16 v) {
  return reinterpret_cast<s8x16>(v);
}
inline u8x16 as_unsigned(s8x16 v) {
  return reinterpret_cast<u8x16>(v);
}

// '0'..'9' are 0x30..0x39, 'A'..'F' and 'a'..'f' end in 1..6: the low
// nibble, plus 9 for a letter.
inline u8x16 nibbles(u8x16 c) {
  return (c & 0x0F) + (as_unsigned(as_signed(c) > '9') & 9);
}

// Lanes that hold a hex digit: all ones. SSE2 compares only signed bytes,
// so each range is moved to start at -128.
inline u8x16 hex_lanes(u8x16 c) {
  s8x16 digit = as_signed(c + static_cast<unsigned char>(0x80 - '0'));
  s8x16 letter = as_signed((c | 0x20) + static_cast<unsigned char>(0x80 - 'a'));
  return as_unsigned((digit < -128 + 10) | (letter < -128 + 6));
}

// Sixteen bytes from two vectors of nibbles, the first of each pair the
// high one.
inline u8x16 pack_pairs(u8x16 first, u8x16 second) {
  u16x8 a = reinterpret_cast<u16x8>(first);
  u16x8 b = reinterpret_cast<u16x8>(second);
  a = ((a << 4) & 0xF0) | (a >> 8);
  b = ((b << 4) & 0xF0) | (b >> 8);
  u8x16 packed;
  u8x8 low = __builtin_convertvector(a, u8x8);
  u8x8 high = __builtin_convertvector(b, u8x8);
  memcpy(&packed, &low, 8);
  memcpy(reinterpret_cast<unsigned char*>(&packed) + 8, &high, 8);
  return packed;
}

// The first n lanes of a vector: 16 bytes of kLanes from 16 - n on.
const unsigned char kLanes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline u8x16 first_lanes(size_t n) {
  u8x16 mask;
  memcpy(&mask, kLanes + 16 - n, sizeof mask);
  return mask;
}

}  // namespace

bool decode_hex(const char* text, size_t count, unsigned char* out) {
  size_t digits = 2 * count;
  u8x16 ok = ~u8x16{};
  size_t i = 0;
  for (; i + 32 <= digits; i += 32) {
    u8x16 a = load16(text + i);
    u8x16 b = load16(text + i + 16);
    ok &= hex_lanes(a) & hex_lanes(b);
    u8x16 bytes = pack_pairs(nibbles(a), nibbles(b));
    memcpy(out + i / 2, &bytes, sizeof bytes);
  }
  if (i < digits) {
    // Lanes past the last digit hold whatever follows the record.
    size_t rest = digits - i;
    u8x16 mask_a = first_lanes(std::min<size_t>(rest, 16));
    u8x16 mask_b = first_lanes(rest > 16 ? rest - 16 : 0);
    u8x16 a = load16(text + i);
    u8x16 b = load16(text + i + 16);
    ok &= (hex_lanes(a) | ~mask_a) & (hex_lanes(b) | ~mask_b);
    u8x16 bytes = pack_pairs(nibbles(a) & mask_a, nibbles(b) & mask_b);
    memcpy(out + i / 2, &bytes, sizeof bytes);
  }
  uint64_t halves[2];
  memcpy(halves, &ok, sizeof halves);
  return (halves[0] & halves[1]) == ~uint64_t{0};
}

void decode_hex_digits(const char* text, size_t count, unsigned char* out) {
  for (size_t i = 0; i < 2 * count; i += 32) {
    u8x16 bytes = pack_pairs(nibbles(load16(text + i)), nibbles(load16(text + i + 16)));
    memcpy(out + i / 2, &bytes, sizeof bytes);
  }
}

unsigned char byte_sum(const unsigned char* bytes, size_t count) {
  // Bytes summed pairwise into 16-bit lanes cannot carry out of them for
  // records of up to 520 bytes; one multiply then adds the four lanes.
  uint64_t lanes = 0;
  for (size_t i = 0; i < count; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, sizeof word);
    lanes += (word & 0x00FF00FF00FF00FF) + ((word >> 8) & 0x00FF00FF00FF00FF);
  }
  return static_cast<unsigned char>((lanes * 0x0001000100010001) >> 48);
}

int hex_digit_value(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= '0' && u <= '9')
    return u - '0';
  u |= 0x20;
  if (u >= 'a' && u <= 'f')
    return u - 'a' + 10;
  return -1;
}

std::string character_text(unsigned char c) {
  char text[8];
  if (c >= 0x20 && c < 0x7F && c != '\'')
    snprintf(text, sizeof text, "'%c'", c);
  else
    snprintf(text, sizeof text, "'\\%03o'", c);
  return text;
}

text_input::text_input(FILE* file, const char* name)
    : file_(file), name_(name), buffer_(new char[kBufferSize + kSlack]()) {}

void text_input::seek(uint64_t offset, uint64_t line) {
  begin_ = end_ = 0;
  file_end_ = offset;
  line_ = line;
  line_start_ = offset;
  at_eof_ = false;
}

bool text_input::fill(size_t n, std::string* err) {
  if (end_ - begin_ >= n || at_eof_)
    return true;
  memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  // Another text_input may have moved the shared file's position.
  if (!seek_file(file_, file_end_)) {
    *err = read_error("image", name_, errno);
    return false;
  }
  while (end_ < n) {
    size_t got = fread(buffer_.get() + end_, 1, kBufferSize - end_, file_);
    end_ += got;
    file_end_ += got;
    if (got == 0) {
      if (ferror(file_)) {
        *err = read_error("image", name_, errno);
        return false;
      }
      at_eof_ = true;
      break;
    }
  }
  return true;
}

bool text_input::skip_line_end() {
  if (available() == 0)
    return false;
  char c = data()[0];
  if (c == '\n') {
    advance(1);
  } else if (c == '\r') {
    advance(available() >= 2 && data()[1] == '\n' ? 2 : 1);
  } else {
    return false;
  }
  ++line_;
  line_start_ = offset();
  return true;
}

bool text_input::skip_blanks(std::string* err) {
  for (;;) {
    if (!fill(1, err))
      return false;
    if (available() == 0 || (data()[0] != ' ' && data()[0] != '\t'))
      return true;
    advance(1);
  }
}

std::string text_input::where() const {
  return "image " + quoted_name(name_) + " line " + std::to_string(line_);
}

std::string text_input::where(size_t column) const {
  return where() + " column " + std::to_string(column);
}

bool text_input::decode_record(size_t mark_length, size_t bytes, const char* count_text, unsigned char* out,
                               std::string* err) {
  size_t digits = 2 * bytes;
  size_t length = mark_length + digits;
  if (!fill(length + 1, err))
    return false;
  const char* text = data();
  size_t column = static_cast<size_t>(offset() - line_start_);
  bool ends = available() == length || (available() > length && hex_digit_value(text[length]) < 0);
  if (available() >= length && ends && decode_hex(text + mark_length, bytes, out)) {
    advance(length);
    if (!skip_blanks(err))
      return false;
    if (available() == 0 || data()[0] == '\n' || data()[0] == '\r')
      return true;
    *err = where(static_cast<size_t>(offset() - line_start_) + 1) + ": " +
           character_text(static_cast<unsigned char>(data()[0])) + " follows the record";
    return false;
  }
  // Malformed: name the first character that is not a hex digit, or say
  // how many digits the record holds.
  size_t i = mark_length;
  while (i < available() && hex_digit_value(text[i]) >= 0)
    ++i;
  size_t found = i - mark_length;
  if (i < available() && text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && text[i] != '\t') {
    *err = where(column + i + 1) + ": " + character_text(static_cast<unsigned char>(text[i])) +
           " is not a hex digit";
    return false;
  }
  *err = where() + ": " + count_text + " calls for " + std::to_string(digits) +
         " hex digits, the record has " + std::to_string(found);
  return false;
}

text_next skip_blank_lines(text_input* in, std::string* err) {
  for (;;) {
    if (!in->fill(2, err))
      return text_next::error;
    if (in->available() == 0)
      return text_next::end_of_file;
    char c = in->data()[0];
    if (c == '\n' || c == '\r')
      in->skip_line_end();
    else if (c == ' ' || c == '\t')
      in->advance(1);
    else
      return text_next::record;
  }
}

std::string changed_error(const char* name) {
  return "image " + quoted_name(name) + " changed while it was being read";
}

std::string hex_byte(unsigned value) {
  char text[8];
  snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

bool text_cursor::seek(const data_block& block, uint64_t skip, std::string* err) {
  in_.seek(block.offset, block.origin);
  for (;;) {
    if (!next_data(err))
      return false;
    if (skip < left_) {
      next_ += static_cast<size_t>(skip);
      left_ -= static_cast<size_t>(skip);
      return true;
    }
    skip -= left_;
  }
}

bool text_cursor::read(unsigned char* data, size_t size, std::string* err) {
  while (size > 0) {
    if (left_ == 0 && !next_data(err))
      return false;
    size_t n = std::min(size, left_);
    memcpy(data, record_.data + next_, n);
    data += n;
    size -= n;
    next_ += n;
    left_ -= n;
  }
  return true;
}

std::string text_cursor::place() const {
  return "line " + std::to_string(record_.line);
}

bool text_cursor::next_data(std::string* err) {
  if (!read_data_(&in_, &record_, err))
    return false;
  next_ = 0;
  left_ = record_.count;
  return true;
}
