#include "cli/request.h"

#include <cstdio>

#include "base/wording.h"
#include "cli/argument_checks.h"
#include "cli/modes.h"
#include "cli/option_file.h"
#include "cli/option_use.h"
#include "cli/run_status.h"
#include "platform/command_line.h"

namespace ovpack {

namespace {

// Where the unknown-option lines of option files go: on standard output,
// except where that holds only the report; there they go with the other
// messages.
FILE* option_file_notes(const run_options& options) {
  return options.json || options.strict ? stderr : stdout;
}

// An option read before the others: an option file (-fFILE).
bool reads_first(const char* argument) {
  const option_row* row = argument[1] != '-' ? letter_option(argument[1]) : nullptr;
  return row && row->command_line_only;
}

const char kAsOptionFile[] = "an option file";

// Every option file of the command line, before the first is read: one
// that is a pipe would be empty the second time.
std::string option_files_read_twice(int argc, char** argv) {
  std::vector<run_input> files;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0' && reads_first(argv[i]) && argv[i][2] != '\0')
      files.push_back({argv[i] + 2, kAsOptionFile, false});
  }
  return files.size() > 1 ? read_twice_error(files) : std::string();
}

// The inputs the run's mode reads, before any of them is read. A data
// file or an option file named "-" is a file of that name.
std::vector<run_input> inputs_read(const run_request& r) {
  std::vector<run_input> inputs;
  for (const char* file : r.option_files)
    inputs.push_back({file, kAsOptionFile, false});
  const image_options& image = r.options.image;
  if (r.mode == run_mode::create) {
    if (r.image_name)
      inputs.push_back({r.image_name, "an image", true});
    for (const added_image& added : image.choices.added)
      inputs.push_back({added.name.c_str(), "an image", true});
    return inputs;
  }
  for (const char* file : r.data_files)
    inputs.push_back({file, "a data file", false});
  if (r.mode == run_mode::verify && !image.expect.empty())
    inputs.push_back({image.expect.c_str(), "the expected image", true});
  return inputs;
}

void resolve_names(run_request* r) {
  r->target = r->options.output.empty() ? kDataFileName : r->options.output;
  if (r->mode == run_mode::verify)
    r->data_files = r->names;
  else if (r->image_name)
    r->data_files = {r->image_name};
  if (r->data_files.empty())
    r->data_files = {kDataFileName};
}

}  // namespace

run_end read_request(int argc, char** argv, run_request* r) {
  ov52_header_initialize(&r->header);
  run_options& options = r->options;
  option_findings& found = r->found;
  int counted = 0;
  std::string err;
  std::string twice = option_files_read_twice(argc, argv);
  if (!twice.empty())
    return usage_failure(twice, usage_shown::no);
  // Option files first, in their order, so that the command line overrides
  // whatever they set wherever the two stand.
  for (int i = 1; i < argc && found.usage_error.empty(); ++i) {
    const char* argument = argv[i];
    if (argument[0] == '\0')
      continue;
    if (is_strict_option(argument))
      options.strict = true;
    if (is_file_argument(argument)) {
      r->image_name = argument;
      r->names.push_back(argument);
      ++counted;
    } else if (!reads_first(argument)) {
      ++counted;
    } else if (argument[2] == '\0') {
      found.usage_error = spaced_value_error(argument, name_after(i, argc, argv));
    } else {
      found.source = i;
      r->option_files.push_back(argument + 2);
      r->mode = read_option_file(&r->header, &options, &found, r->mode, argument + 2, &err);
      if (!err.empty()) {
        fputs(found.unknown_options.c_str(), option_file_notes(options));
        note_standard_output();
        stop_for_warnings(options.strict, &found.warnings);
        return fail(err);
      }
    }
  }
  std::string from_files = std::move(found.unknown_options);
  found.unknown_options.clear();
  found.source = 0;
  if (counted > 0 && found.usage_error.empty())
    r->mode = read_option_args(&r->header, &options, &found, r->mode, argc, argv);
  fputs(from_files.c_str(), option_file_notes(options));
  note_standard_output();
  print_text(found.unknown_options);
  if (!found.usage_error.empty())
    return usage_failure(found.usage_error, usage_shown::short_usage);
  resolve_names(r);
  return std::nullopt;
}

run_end check_request(int argc, char** argv, run_request* r) {
  diagnostics* warnings = &r->found.warnings;
  std::string switch_error = check_arguments(warnings, r->mode, argc, argv);
  if (!switch_error.empty())
    return usage_failure(switch_error, usage_shown::short_usage);
  warn_of_unused_options(r->mode, r->options, r->found, warnings);
  if (r->mode == run_mode::create && !r->image_name && r->options.image.choices.added.empty())
    warnings->add(std::string("no image given: the data file ") + either("holds", "would hold") +
                  " the header only");
  if (run_end end = stop_for_warnings(r->options.strict, warnings))
    return end;
  if (mode_uses_files(r->mode)) {
    for (const char* name : r->names) {
      std::string unmatched = unmatched_wildcard_error(name);
      if (!unmatched.empty())
        return fail(unmatched);
    }
    // A run of one input, the most common by far, has nothing to compare
    // and does not even stat it.
    std::vector<run_input> inputs = inputs_read(*r);
    std::string twice = inputs.size() > 1 ? read_twice_error(inputs) : std::string();
    if (!twice.empty())
      return usage_failure(twice, usage_shown::no);
  }
  return std::nullopt;
}

}  // namespace ovpack
