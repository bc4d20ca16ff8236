#include "cli/run_images.h"

#include <cstdio>

#include "cli/run_status.h"

namespace ovpack {

bool open_images(const char* name, run_settings* settings, uint32_t address,
                 const std::string& spool_directory, piped_inputs* pipes, run_image* image, int* status) {
  const image_options& options = settings->image;
  const image_request request{options.format, options.max_fill, options.choices, settings->address_given,
                              address};
  std::string err;
  if (!open_run_image(name, request, spool_directory, pipes, image, &err)) {
    fprintf(stderr, "ovpack: %s\n", err.c_str());
    *status = image->usage_error ? kExitUsage : kExitFailure;
    return false;
  }
  for (const std::string& line : image->warnings)
    settings->warnings.add(line, warning_kind::data);
  return !stop_for_warnings(settings, status);
}

}  // namespace ovpack
