// Opening an image: telling its format (by --format, or by its content, and
// checking its name against that), copying what is read twice from a pipe
// or a UTF-16 text, and handing it to its format's reader. A raw image is
// packed byte for byte from address 0 on (or -a); the other formats carry
// their own addresses and go through the image model.
#ifndef OVPACK_IMAGE_OPEN_IMAGE_H_
#define OVPACK_IMAGE_OPEN_IMAGE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "image/formats.h"
#include "image/image.h"
#include "image/image_layout.h"

namespace ovpack {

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

#endif  // OVPACK_IMAGE_OPEN_IMAGE_H_
