// The image formats, one table row each: its names, how its content starts,
// its reader and, where --extract writes it, its writer. Telling a format
// by its content, by a file's name or by --format, the titles in messages
// and the lists of format names all read the rows, so a new format is its
// module and one row (formats.cc).
#ifndef OVPACK_IMAGE_FORMATS_H_
#define OVPACK_IMAGE_FORMATS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "image/image_format_id.h"
#include "image/image_layout.h"

namespace ovpack {

struct record_layout;
class record_writer;

// How --extract writes a format back out.
struct extract_writer {
  const char* kind;    // in the list of what it writes: "Intel HEX"
  const char* suffix;  // the output name it advises: ".hex"; null: no name chooses it
  // Why the layout cannot be written as records, empty when it can; null:
  // the image is written as its bytes, and open is null too.
  std::string (*layout_error)(const record_layout& layout);
  // header_text is what a header record may name: the data file's name.
  std::unique_ptr<record_writer> (*open)(const record_layout& layout, const std::string& header_text);
};

// The first pass of a format's reader. settings are the run's (ELF takes
// its sections from them); raw_address is where a raw image's bytes lie.
// The result owns file; on failure it is null and *err the error line.
using image_reader = std::unique_ptr<indexed_image> (*)(FILE* file, const char* name,
                                                        const layout_settings& settings, uint32_t raw_address,
                                                        std::string* err);

struct image_format_entry {
  image_format id;
  const char* name;                            // --format's and the JSON report's: "ihex"
  std::span<const char* const> suffixes = {};  // lower case, of the names that promise it: ".hex"
  const char* title = nullptr;                 // in a sentence: "an Intel HEX file"
  const char* start = nullptr;                 // how its content starts: "':' and hex digits"
  // The first bytes of every file of this format, where they alone tell it
  // ("\177ELF"); else starts_like says whether the first bytes are this
  // format's. Neither for raw, which is what no other format is. A text
  // format is given them past a byte-order mark and blank lines, and is
  // read through the UTF-16 decoder (utf16_text.h).
  std::string_view magic = {};
  bool (*starts_like)(const unsigned char* head, size_t size) = nullptr;
  bool text = false;
  image_reader read = nullptr;
  // A better error line than "is named like ... but does not start like
  // one" for a file of this name, given its first bytes as starts_like is;
  // empty or null: none.
  std::string (*misnamed)(const char* name, const unsigned char* head, size_t size) = nullptr;
  const extract_writer* extract = nullptr;  // null: --extract does not write it
  // Not null: the format is told only to be refused, and this says what to
  // do instead. Such a row is no value of --format and has no reader.
  const char* refusal = nullptr;
};

// Every row, in the order --format lists them: raw, ihex, srec, ti-txt, elf,
// uf2, dfuse; then the rows of what is refused.
std::span<const image_format_entry> image_formats();

// The row of a format; automatic has none and gets raw's.
const image_format_entry& image_format_row(image_format format);

// The names --format takes besides "auto", listed as a sentence with last
// before the final one: "raw, ihex, srec, elf and uf2".
std::string image_format_names(const char* last);

// The value of --format: "auto" or a row's name, whole.
bool parse_image_format(const char* text, image_format* format);

// What the first bytes of a file show: "\x7fELF" is ELF; "UF2\n" and
// 0x9e5d5157 (little-endian) are UF2; "DfuSe" and 1 is DfuSe (and the
// refused rows' starts are theirs); after an optional
// UTF-8 byte-order mark and blank lines, ':' and two hex digits is Intel
// HEX, 'S', a digit and two hex digits is S-record, '@' and a hex address
// is TI-TXT; anything else is raw.
// head runs 4 bytes past the blank lines, or to the end of the file.
image_format detect_image_format(const unsigned char* head, size_t size);

// Where a text's characters start: past a UTF-8 byte-order mark and blank
// lines. A text format's starts_like and misnamed are given head from here.
size_t text_start(const unsigned char* head, size_t size);

// The text format characters start like, past a byte-order mark and blank
// lines, or raw: the part of detect_image_format that the UTF-16 decoder
// asks (text_start_test).
image_format text_image_format(const unsigned char* head, size_t size);

// The format that the name's extension promises (.hex, .ihx, .ihex; .s19,
// .s28, .s37, .srec, .mot; .elf, .axf; .uf2; .dfu; and the refused rows'
// .gbl, .out, .abs; in any case), or raw.
image_format named_image_format(const char* name);

// "raw", "ihex", "srec", "elf", "uf2": the names --format takes, and the JSON
// report gives; "auto" for automatic.
const char* image_format_name(image_format format);

// "an Intel HEX file", "a raw image": the format in a sentence.
const char* image_format_title(image_format format);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_FORMATS_H_
