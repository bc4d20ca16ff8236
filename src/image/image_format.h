// Which reader an image goes to: chosen with --format, or by its content.
// A raw image is packed byte for byte from address 0 on (or -a); the other
// formats carry their own addresses and go through the image model.
#ifndef OVPACK_IMAGE_IMAGE_FORMAT_H_
#define OVPACK_IMAGE_IMAGE_FORMAT_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "image/image_layout.h"

namespace ovpack {

enum class image_format { automatic, raw, intel_hex, srecord, elf, uf2 };

// The value of --format: "auto", "raw", "ihex", "srec", "elf" or "uf2",
// whole.
bool parse_image_format(const char* text, image_format* format);

// What the first bytes of a file show: "\x7fELF" is ELF; "UF2\n" and
// 0x9e5d5157 (little-endian) are UF2; after an optional
// UTF-8 byte-order mark and blank lines, ':' and two hex digits is Intel
// HEX, 'S', a digit and two hex digits is S-record; anything else is raw.
// head runs 4 bytes past the blank lines, or to the end of the file.
image_format detect_image_format(const unsigned char* head, size_t size);

// The format that the name's extension promises (.hex, .ihx, .ihex; .s19,
// .s28, .s37, .srec, .mot; .elf, .axf; .uf2; in any case), or raw.
image_format named_image_format(const char* name);

// "raw", "ihex", "srec", "elf", "uf2": the names --format takes, and the JSON
// report gives.
const char* image_format_name(image_format format);

// "an Intel HEX file", "a raw image": the format in a sentence.
const char* image_format_title(image_format format);

struct opened_image {
  image_format format = image_format::raw;
  laid_out_image laid_out;  // every format but raw
  // A raw image from a pipe or standard input, whose first bytes were read
  // to tell its format: they come first. A raw regular file is left to the
  // caller to open again; null here.
  std::unique_ptr<image_source> raw_pipe;
  bool empty = false;  // found to hold no byte while its format was told
};

// open_image without the layout: opens the image and runs its reader's
// first pass. *image is the index; a raw image is left to the caller as
// open_image leaves it, or, with raw_address, indexed as one block there.
// "-" is standard input. A text, ELF or UF2 image from a pipe, and a raw one
// with raw_address, is first copied to a temporary file in
// settings.spool_directory.
bool index_image(const char* name, image_format requested, const layout_settings& settings, opened_image* out,
                 std::unique_ptr<indexed_image>* image, std::string* err,
                 const uint32_t* raw_address = nullptr);

// Opens the named image as requested (automatic: by its content, read
// past any number of blank lines), reads it with its format's reader and
// lays it out. A raw image from a file is left to the caller; one from a
// pipe or standard input is raw_pipe. A text in UTF-16 is read from its
// ASCII copy in settings.spool_directory (utf16_text.h). On failure *err
// is the error line.
bool open_image(const char* name, image_format requested, const layout_settings& settings, opened_image* out,
                std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_IMAGE_FORMAT_H_
