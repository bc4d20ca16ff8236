// What a run asks of its images, as one struct: the command line fills it
// in once, and open_run_image (compose/image_inputs.h) reads it. The
// layout's settings are derived from it there.
#ifndef OVPACK_IMAGE_IMAGE_REQUEST_H_
#define OVPACK_IMAGE_IMAGE_REQUEST_H_

#include <cstdint>

#include "image/image_choices.h"
#include "image/image_format_id.h"
#include "image/image_layout.h"

namespace ovpack {

struct image_request {
  image_format format = image_format::automatic;  // --format: the main image's; added ones go by content
  uint64_t max_fill = kDefaultMaxFill;            // --max-fill
  image_choices choices;                          // --add, --crop, --exclude, the section options, --pad-to
  bool address_given = false;                     // -a on the command line or in an option file
  uint32_t address = 0;                           // the program address of the header
  bool map = false;                               // --map: run_image::pieces are made
};

}  // namespace ovpack

#endif  // OVPACK_IMAGE_IMAGE_REQUEST_H_
