#include "cli/run_images.h"

#include <cstdio>

namespace ovpack {

run_end open_images(const char* name, const run_options& options, diagnostics* warnings, uint32_t address,
                    const std::string& spool_directory, piped_inputs* pipes, run_image* image) {
  const image_options& chosen = options.image;
  layout_settings layout;
  layout.address_given = options.address_given;
  layout.address = address;
  layout.max_fill = chosen.max_fill;
  layout.sections = chosen.choices.sections;
  layout.spool_directory = spool_directory;
  layout.pipes = pipes;
  std::string err;
  if (!open_run_image(name, chosen.format, chosen.choices, layout, image, &err))
    return image->usage_error ? usage_failure(err, usage_shown::no) : fail(err);
  for (const std::string& line : image->warnings)
    warnings->add(line, warning_kind::data);
  return stop_for_warnings(options.strict, warnings);
}

}  // namespace ovpack
