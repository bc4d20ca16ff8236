#include "cli/output_guard.h"

#include <cstring>

#include "base/quoting.h"
#include "cli/option_table.h"
#include "platform/file_identity.h"

namespace ovpack {

namespace {

// "--output=FILE", as the table writes it.
std::string output_option() {
  const option_row* row = long_option_named("output");
  return "--" + std::string(row->name) + "=" + row->metavar;
}

// Standard input has no name to replace.
bool is_named_file(const char* name) {
  return name != nullptr && strcmp(name, "-") != 0;
}

// Nothing merged, cropped or excluded: the new data file holds the raw
// image's bytes, every one, in its order (--pad-to only adds fill after
// them).
bool holds_whole(const image_choices& choices) {
  return choices.added.empty() && choices.crops.empty() && choices.excludes.empty();
}

run_end refuse(const std::string& output, const char* read_as, const std::string& input,
               const char* written) {
  return fail("cannot write " + quoted_name(output.c_str()) + " over the " + read_as +
              " it reads: " + quoted_name(input.c_str()) + " is the same file; write the " + written +
              " to another name with " + output_option());
}

}  // namespace

run_end refuse_target_over_images(const std::string& target, const char* image_name, const run_image& image,
                                  const image_choices& choices) {
  for (size_t i = 0; i < image.inputs.size(); ++i) {
    const auto& [name, format] = image.inputs[i];
    bool main = image_name != nullptr && i == 0;
    if (!is_named_file(name.c_str()) || !same_file(target, name))
      continue;
    if (main && format == image_format::raw && holds_whole(choices))
      continue;
    return refuse(target, main ? "image" : "added image", name, "data file");
  }
  return std::nullopt;
}

run_end refuse_output_over_data_file(const char* output, const char* data_file) {
  if (is_named_file(data_file) && same_file(output, data_file))
    return refuse(output, "data file", data_file, "image");
  return std::nullopt;
}

run_end refuse_output_over_option_files(const std::string& output, const std::vector<const char*>& files,
                                        const char* written) {
  for (const char* file : files)
    if (is_named_file(file) && same_file(output, file))
      return refuse(output, "option file", file, written);
  return std::nullopt;
}

}  // namespace ovpack
