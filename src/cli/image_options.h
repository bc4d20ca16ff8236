// What the long options that say how the image is read and what goes into
// it ask for: --format, --max-fill, --add, --crop, --exclude,
// --only-section, --remove-section, --pad-to and --uf2-family, and for reading a data
// file back --expect and --record-size. Each takes its value after "=";
// a value that does not say what it means is a usage error naming the
// option, never a guess (their effects are in image_options.cc).
#ifndef OVPACK_CLI_IMAGE_OPTIONS_H_
#define OVPACK_CLI_IMAGE_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/formats.h"
#include "image/image_choices.h"

namespace ovpack {

struct image_options {
  image_format format = image_format::automatic;  // --format=: how the main image is read
  uint64_t max_fill = kDefaultMaxFill;            // --max-fill=N: the most 0xFF fill an image may need
  image_choices choices;
  std::string expect;       // --expect=IMAGE: what --verify compares the stored image with
  size_t record_size = 16;  // --record-size=N: data bytes a record when --extract writes text
};

}  // namespace ovpack

#endif  // OVPACK_CLI_IMAGE_OPTIONS_H_
