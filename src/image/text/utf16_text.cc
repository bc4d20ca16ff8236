/*
 * Recognises record text stored as UTF-16 and turns it into ASCII bytes for readers that work by
 * offset. Both entry points derive a text_form from the file's first bytes and pass the first
 * characters after the mark and blanks to the caller's format test. detect_utf16_text only reports
 * a format, while ascii_text_file swaps the open file for a converted spool file. The conversion
 * feeds fixed-size blocks to one ascii_copier, whose decoder state and line count carry over from
 * block to block, so blocks must arrive in file order and finish must come last.
 */
#include "image/text/utf16_text.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>

#include "base/quoting.h"
#include "image/text/text_input.h"
#include "platform/file_seek.h"
#include "platform/input_file.h"
#include "platform/spool_file.h"

namespace ovpack {

namespace {

constexpr size_t kCopyBlock = size_t{1} << 16;

bool is_blank(char32_t c) {
  return c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

// True for unmarked UTF-16 as well, so callers still have to look at form.mark before they
// convert.
bool is_utf16(const text_form& form) {
  return form.unit == 2;
}

// Reads two bytes, so the caller must have checked that both are there. The bytes 3A 00 give 0x3A
// in little-endian order and 0x3A00 in big-endian order. Surrogates are not paired here.
char32_t unit_at(const text_form& form, const unsigned char* p) {
  return form.big_endian ? char32_t{p[0]} << 8 | p[1] : char32_t{p[1]} << 8 | p[0];
}

// The text format the UTF-16 characters of head start like, or raw.
image_format utf16_start(const text_form& form, const unsigned char* head, size_t size,
                         text_start_test text_format) {
  size_t at = form.mark;
  while (at + 2 <= size && is_blank(unit_at(form, head + at)))
    at += 2;
  unsigned char start[4];
  size_t n = 0;
  for (; n < sizeof start && at + 2 <= size; ++n, at += 2) {
    char32_t c = unit_at(form, head + at);
    // Anything past ASCII becomes 0xFF instead of being cut to its low byte: U+013A would
    // otherwise turn into 0x3A, a colon, and could pass for the start of a HEX record.
    start[n] = c < 0x80 ? static_cast<unsigned char>(c) : 0xFF;
  }
  // n is below 4 when head ends early, and 0 when it holds nothing but the mark and blanks.
  return text_format(start, n);
}

std::string unmarked_error(const char* name) {
  return "image " + quoted_name(name) +
         " is UTF-16 text without a byte-order mark: save it as ASCII"
         " (in PowerShell: Out-File -Encoding ascii), or as UTF-16 with its mark";
}

// "U+00E9".
std::string code_point_text(char32_t c) {
  char text[16];
  snprintf(text, sizeof text, "U+%04" PRIX32, static_cast<uint32_t>(c));
  return text;
}

// Copies the characters after the mark, checking that each is ASCII and
// counting lines as the readers do.
class ascii_copier {
 public:
  ascii_copier(const char* name, const text_form& form) : name_(name), decoder_(form.big_endian) {}

  // Takes the next bytes; false with *err at a character that is not ASCII.
  bool put(const unsigned char* bytes, size_t size, std::string* out, std::string* err) {
    char32_t characters[2];
    for (size_t i = 0; i < size; ++i) {
      // One byte may complete no character or several, hence the inner loop. The decoder keeps a
      // half-read character between calls, so a block may end anywhere, even inside a surrogate
      // pair.
      int n = decoder_.put(bytes[i], characters);
      for (int k = 0; k < n; ++k) {
        if (!put_character(characters[k], out, err))
          return false;
      }
    }
    return true;
  }

  // Call once, after the last put: it hands on what the decoder still holds, so that text ending
  // in the middle of a character is reported and not silently dropped.
  bool finish(std::string* out, std::string* err) {
    char32_t characters[2];
    int n = decoder_.finish(characters);
    for (int k = 0; k < n; ++k) {
      if (!put_character(characters[k], out, err))
        return false;
    }
    return true;
  }

 private:
  bool put_character(char32_t c, std::string* out, std::string* err) {
    if (c >= 0x80) {
      std::string place = line_place(name_, line_) + " column " + std::to_string(column_);
      *err = c == kNoCharacter ? place +
                                     ": the UTF-16 text is broken (a surrogate without its pair, or an odd "
                                     "last byte); save the file again"
                               : place + ": " + code_point_text(c) +
                                     " is not ASCII, and a HEX or S-record text holds only ASCII; remove it";
      return false;
    }
    out->push_back(static_cast<char>(c));
    ++column_;
    if (c == '\r' || (c == '\n' && !after_cr_)) {
      ++line_;
      column_ = 1;
    } else if (c == '\n') {
      column_ = 1;
    }
    after_cr_ = c == '\r';
    return true;
  }

  const char* name_;
  utf16_decoder decoder_;
  uint64_t line_ = 1;
  uint64_t column_ = 1;
  bool after_cr_ = false;
};

// The ASCII copy of the file's UTF-16 text, read from its start, in a
// spool file at offset 0; null with *err on failure.
FILE* ascii_copy(FILE* file, const char* name, const text_form& form, const std::string& directory,
                 std::string* err) {
  file_identity before;
  bool identified = identify_file(file, &before);
  std::string reason;
  FILE* spool = create_spool_file(directory, &reason);
  if (!spool) {
    *err = "image " + quoted_name(name) + " is UTF-16 text, which is read from an ASCII copy: " + reason +
           " (or save the image as ASCII)";
    return nullptr;
  }
  // Closes the spool file only; file stays open for the caller to close. An empty message keeps
  // the *err that the copier has already written.
  auto fail = [&](std::string message) {
    fclose(spool);
    if (!message.empty())
      *err = std::move(message);
    return nullptr;
  };
  // The readers read large blocks into buffers of their own.
  with_buffering(spool, input_buffering::none);
  std::unique_ptr<unsigned char[]> in(new unsigned char[kCopyBlock]);
  std::string out;
  ascii_copier copier(name, form);
  if (!seek_file(file, 0))
    return fail(read_error("image", name, errno));
  for (uint64_t offset = 0;;) {
    size_t got = fread(in.get(), 1, kCopyBlock, file);
    if (got == 0 && ferror(file))
      return fail(read_error("image", name, errno));
    // Bytes of the mark still to be passed over. With a 2-byte mark the first block skips 2 and
    // later ones 0; if the first read gave a single byte, it is skipped whole and the next read
    // skips 1.
    size_t skip = offset < form.mark ? static_cast<size_t>(form.mark - offset) : 0;
    offset += got;
    out.clear();
    // A short read does not end the loop. Only a read of 0 bytes does, and that last pass flushes
    // the decoder, whose output is still written below before the break.
    bool copied = got == 0 ? copier.finish(&out, err)
                           : skip >= got || copier.put(in.get() + skip, got - skip, &out, err);
    if (!copied)
      return fail({});
    if (fwrite(out.data(), 1, out.size(), spool) != out.size()) {
      // Taken before the message is built, whose calls may set errno.
      int error = errno;
      return fail("cannot write the ASCII copy of image " + quoted_name(name) + ": " + strerror(error));
    }
    if (got == 0)
      break;
  }
  file_identity after;
  // A file altered during the copy could leave a mix of old and new text in the spool. Where the
  // first identification failed there is nothing to compare, and the check is passed over.
  if (identified && (!identify_file(file, &after) || !(after == before)))
    return fail(changed_error(name));
  // Besides giving the readers offset 0, this is the repositioning that C requires between writing
  // a stream and reading it.
  if (!seek_file(spool, 0)) {
    int error = errno;
    return fail("cannot read the ASCII copy of image " + quoted_name(name) + ": " + strerror(error));
  }
  return spool;
}

}  // namespace

text_form utf16_text_form(const unsigned char* head, size_t size) {
  size_t sample = size < kEncodingSample ? size : kEncodingSample;
  text_form form;
  form.encoding = detect_encoding(head, sample);
  form.mark = mark_length(form.encoding);
  if (form.encoding == text_encoding::utf16le || form.encoding == text_encoding::utf16be ||
      form.encoding == text_encoding::unmarked_utf16) {
    form.unit = 2;
    form.big_endian =
        form.encoding == text_encoding::utf16be ||
        (form.encoding == text_encoding::unmarked_utf16 && unmarked_utf16_big_endian(head, sample));
  }
  return form;
}

bool detect_utf16_text(const char* name, const unsigned char* head, size_t size, text_start_test text_format,
                       image_format* format, std::string* err) {
  text_form form = image_text_form(head, size);
  if (!is_utf16(form))
    return true;
  image_format start = utf16_start(form, head, size, text_format);
  // Success with *format untouched, as for text that is not UTF-16, so the caller's own value
  // stands.
  if (start == image_format::raw)
    return true;
  if (form.mark == 0) {
    *err = unmarked_error(name);
    return false;
  }
  *format = start;
  return true;
}

bool ascii_text_file(FILE** file, const char* name, const std::string& directory, text_start_test text_format,
                     std::string* err) {
  unsigned char head[kEncodingSample];
  size_t size = seek_file(*file, 0) ? fread(head, 1, sizeof head, *file) : 0;
  if (ferror(*file)) {
    *err = read_error("image", name, errno);
    fclose(*file);
    return false;
  }
  text_form form = image_text_form(head, size);
  if (!is_utf16(form))
    return true;
  // Unmarked text that does not start like a record is left to the reader,
  // which names what is wrong with it.
  if (form.mark == 0 && utf16_start(form, head, size, text_format) == image_format::raw)
    return true;
  // Unmarked text that starts like a record gets no copy: the null goes through the shared close
  // below and comes back as failure.
  FILE* copy = form.mark == 0 ? nullptr : ascii_copy(*file, name, form, directory, err);
  if (form.mark == 0)
    *err = unmarked_error(name);
  fclose(*file);
  *file = copy;
  return copy != nullptr;
}

}  // namespace ovpack
