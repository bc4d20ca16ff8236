/*
 * Turns a run's settings into one layout, opens the images with it and moves the readers' warnings
 * into the run's own, so --strict judges them together with those collected earlier.
 */
#include "cli/run_images.h"

#include <cstdio>

#include "cli/run_status.h"

namespace ovpack {

bool open_images(const char* name, run_settings* settings, uint32_t address,
                 const std::string& spool_directory, piped_inputs* pipes, run_image* image, int* status) {
  const image_options& options = settings->image;
  layout_settings layout;
  layout.address_given = settings->address_given;
  layout.address = address;
  layout.max_fill = options.max_fill;
  layout.sections = options.choices.sections;
  layout.spool_directory = spool_directory;
  layout.pipes = pipes;
  std::string err;
  if (!open_run_image(name, options.format, options.choices, layout, image, &err)) {
    fprintf(stderr, "ovpack: %s\n", err.c_str());
    *status = image->usage_error ? kExitUsage : kExitFailure;
    return false;
  }
  for (const std::string& line : image->warnings)
    settings->warnings.add(line, warning_kind::data);
  // stop_for_warnings answers true to stop, hence the negation; without --strict the warnings are
  // printed and this still returns true.
  return !stop_for_warnings(settings, status);
}

}  // namespace ovpack
