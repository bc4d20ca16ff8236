// The image of a run: the main image, the images merged in with --add, and
// what --crop, --exclude, the section options and --pad-to chose, as the
// one image the writer takes.
#ifndef OVPACK_IMAGE_COMPOSE_IMAGE_INPUTS_H_
#define OVPACK_IMAGE_COMPOSE_IMAGE_INPUTS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/formats.h"
#include "image/image.h"
#include "image/image_layout.h"
#include "image/image_request.h"
#include "image/spooled_input.h"

namespace ovpack {

struct run_image {
  image_format format = image_format::raw;  // the main image's, for the report
  std::unique_ptr<image_source> source;     // null: no image, the data file holds the header only
  // The image carries its addresses: start_address is the program address.
  // A raw image alone is packed at the program address as it always was.
  bool sets_address = false;
  uint32_t start_address = 0;
  // Whole lines for "ovpack: warning: ", printed before anything is
  // written (errors under --strict).
  std::vector<std::string> warnings;
  // With a failure: the options asked for something no input allows
  // (section options and no ELF file), a usage error.
  bool usage_error = false;
  std::optional<uint32_t> family_id;  // UF2: the family the image is for
  std::vector<std::string> notes;     // for the JSON report alone
  // Every image read, the main one first, with the format it was read as.
  std::vector<std::pair<std::string, image_format>> inputs;
  // With image_request::map, of an image that sets the address: its pieces
  // (laid_out_image::pieces). A raw one alone is known only once read.
  std::vector<image_piece> pieces;
};

// Opens the named main image (null: none) as request.format asks and every
// added image by its content, applies the choices and lays the result out
// as the request asks. An input read twice (from a pipe, or a UTF-16 text)
// is copied into spool_directory (empty: the current one); with pipes, the
// size and digest of each one read from a pipe go there. On failure *err is
// the error line.
bool open_run_image(const char* name, const image_request& request, const std::string& spool_directory,
                    piped_inputs* pipes, run_image* out, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_COMPOSE_IMAGE_INPUTS_H_
