// An output that is a file the run reads is refused before anything is
// written: the replace would do away with the data file or the image the
// new file was made from. The same file is known by identity, not by
// spelling (platform/file_identity.h).
#ifndef OVPACK_CLI_OUTPUT_GUARD_H_
#define OVPACK_CLI_OUTPUT_GUARD_H_

#include <string>
#include <vector>

#include "cli/run_status.h"
#include "image/compose/image_inputs.h"
#include "image/image_choices.h"

namespace ovpack {

// A create run: the target against every image read by name, the main one
// (image_name, null for none) and --add's. A raw main image with nothing
// merged, cropped or excluded is held whole by the new data file: packing
// it over itself wraps it, and is let through.
run_end refuse_target_over_images(const std::string& target, const char* image_name, const run_image& image,
                                  const image_choices& choices);

// --extract: the output against the data file it reads.
run_end refuse_output_over_data_file(const char* output, const char* data_file);

// Either run: the output against the option files it read, whose settings
// the next run of the same line needs.
run_end refuse_output_over_option_files(const std::string& output, const std::vector<const char*>& files,
                                        const char* written);

}  // namespace ovpack

#endif  // OVPACK_CLI_OUTPUT_GUARD_H_
