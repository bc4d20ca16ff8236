/*
 * Gathers the image options and the header's address into one request for open_run_image, then
 * turns its error or its warnings into the run's end.
 */
#include "cli/run_images.h"

#include <cstdio>

namespace ovpack {

run_end open_images(const char* name, const run_options& options, diagnostics* warnings, uint32_t address,
                    const std::string& spool_directory, piped_inputs* pipes, run_image* image, bool map) {
  const image_options& chosen = options.image;
  const image_request request{chosen.format,         chosen.max_fill, chosen.choices,
                              options.address_given, address,         map};
  std::string err;
  if (!open_run_image(name, request, spool_directory, pipes, image, &err))
    return image->usage_error ? usage_failure(err, usage_shown::no) : fail(err);
  // Filed as data, these alone end a strict run with status 1, not 2.
  for (const std::string& line : image->warnings)
    warnings->add(line, warning_kind::data);
  return stop_for_warnings(options.strict, warnings);
}

}  // namespace ovpack
