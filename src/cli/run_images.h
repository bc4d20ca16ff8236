// The images of a run, read the one way a create run and --verify --expect
// both read them: the main image and --add's, with --crop, --exclude, the
// section options, --pad-to, --max-fill and -a applied.
#ifndef OVPACK_CLI_RUN_IMAGES_H_
#define OVPACK_CLI_RUN_IMAGES_H_

#include <cstdint>
#include <string>

#include "cli/options.h"
#include "cli/run_status.h"
#include "image/compose/image_inputs.h"

namespace ovpack {

// Opens name (null: none) and the added images as the options ask, the
// program address of the header being address; an image from a pipe is
// copied into spool_directory, and with pipes its bytes are digested there.
// The readers' warnings join *warnings and are printed. Ends the run on an
// error (its line printed) or on warnings under --strict. With map, the
// image's pieces are made for --map.
run_end open_images(const char* name, const run_options& options, diagnostics* warnings, uint32_t address,
                    const std::string& spool_directory, piped_inputs* pipes, run_image* image,
                    bool map = false);

}  // namespace ovpack

#endif  // OVPACK_CLI_RUN_IMAGES_H_
