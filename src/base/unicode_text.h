// Text as Windows tools save it, told by its first bytes and decoded:
// Notepad and PowerShell write a byte-order mark before UTF-8, and
// "Unicode" (PowerShell 5's ">", Notepad's "Unicode") is UTF-16. Shared by
// the option files and the text image formats.
#ifndef OVPACK_BASE_UNICODE_TEXT_H_
#define OVPACK_BASE_UNICODE_TEXT_H_

#include <cstddef>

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

// Of a start that detect_encoding takes for unmarked UTF-16: whether the
// NUL bytes come first in each pair, as in big-endian UTF-16.
bool unmarked_utf16_big_endian(const unsigned char* start, size_t size);

// The length of the encoding's byte-order mark: 3, 2 or 0.
size_t mark_length(text_encoding encoding);

// What the decoder gives for a surrogate that does not pair and for a last
// odd byte: no code point at all, above the last one.
constexpr char32_t kNoCharacter = 0x110000;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-16 a byte at a time, pairing surrogates.
class utf16_decoder {
 public:
  explicit utf16_decoder(bool big_endian) : big_endian_(big_endian) {}

  // Takes the next byte; puts the characters it completes in out (none,
  // one, or two where a high surrogate is left unpaired) and says how many.
  int put(unsigned char byte, char32_t out[2]) {
    if (!have_byte_) {
      byte_ = byte;
      have_byte_ = true;
      return 0;
    }
    have_byte_ = false;
    char32_t unit = big_endian_ ? char32_t{byte_} << 8 | byte : char32_t{byte} << 8 | byte_;
    int n = 0;
    if (high_ != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out[0] = 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00);
        high_ = 0;
        return 1;
      }
      out[n++] = kNoCharacter;
      high_ = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF)
      high_ = unit;
    else
      out[n++] = unit >= 0xDC00 && unit <= 0xDFFF ? kNoCharacter : unit;
    return n;
  }

  // At the end of the text: what an unpaired high surrogate and a last odd
  // byte leave, in that order.
  int finish(char32_t out[2]) {
    int n = 0;
    if (high_ != 0)
      out[n++] = kNoCharacter;
    if (have_byte_)
      out[n++] = kNoCharacter;
    high_ = 0;
    have_byte_ = false;
    return n;
  }

 private:
  bool big_endian_;
  bool have_byte_ = false;
  unsigned char byte_ = 0;
  char32_t high_ = 0;  // a high surrogate waiting for its low one
};

// Writes the character as UTF-8 (1 to 4 bytes) and says how many bytes.
size_t put_utf8(char32_t c, unsigned char out[4]);

// Where a cut after the first `cut` bytes of a text runs through a UTF-8
// character: the character's first byte and its length, which is 0 when
// the cut falls between characters or the bytes there are not UTF-8 (a
// code page's text, say). The text holds more than `cut` bytes.
struct utf8_cut {
  size_t start = 0;
  size_t length = 0;
};
utf8_cut utf8_character_at_cut(const char* text, size_t cut);

}  // namespace ovpack

#endif  // OVPACK_BASE_UNICODE_TEXT_H_
