// ovpack: packs a program image and its programming settings into
// "ovpack.bin", the data file of the Orvane device programmer, and reads
// data files back.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/quoting.h"
#include "base/wording.h"
#include "cli/argument_checks.h"
#include "cli/option_file.h"
#include "cli/options.h"
#include "cli/read_back_runs.h"
#include "cli/run_images.h"
#include "cli/run_status.h"
#include "cli/usage_texts.h"
#include "data_file/data_file.h"
#include "data_file/data_file_writer.h"
#include "data_file/expectations.h"
#include "data_file/extract.h"
#include "data_file/header_report.h"
#include "data_file/json_report.h"
#include "data_file/verify.h"
#include "image/compose/image_inputs.h"
#include "platform/command_line.h"
#include "platform/output_file_system.h"

namespace ovpack {
namespace {

// Under make -j the lines of several targets mix: one that names its file
// tells them apart. The plain line stays as it always was.
void print_checksum_line(const std::string& output, const ov52_header& header) {
  if (!output.empty()) {
    fputs(escaped_name(output.c_str()).c_str(), stdout);
    fputs(": ", stdout);
  }
  display_checksum(&header, stdout);
}

// What the report says of each image read: its size and SHA-256, taken as
// it was read from a pipe, or read again from its file.
std::vector<input_report> input_reports(const run_image& image, const piped_inputs& pipes) {
  std::vector<input_report> reports;
  // The pipes were read in the order of the inputs.
  auto piped = pipes.begin();
  for (const auto& [name, format] : image.inputs) {
    input_report report{name, image_format_name(format)};
    if (piped != pipes.end() && piped->name == name) {
      report.digested = true;
      report.size = piped->size;
      report.sha256 = piped->hash.sha256();
      ++piped;
    } else {
      std::string err;
      report.digested = digest_regular_file("image", name.c_str(), &report.size, &report.sha256, &err);
    }
    reports.push_back(report);
  }
  return reports;
}

// The checksum line (or the JSON report) is written and flushed before the data file is
// replaced: a run that cannot tell what it wrote leaves the previous file.
// An image with addresses of its own (Intel HEX, S-record, ELF, or a merge)
// sets the program address; a raw one is packed as it always was. What the
// image readers warn about is printed before anything is written.
int create(const char* image_name, const char* target, run_settings* settings, ov52_header* header) {
  std::string err;
  piped_inputs pipes;
  run_image image;
  int status = kExitSuccess;
  // An image from a pipe that is read twice is copied beside the data file:
  // a folder the run writes to anyway.
  if (!open_images(image_name, settings, header->program_address.get(), folder_of(target),
                   settings->json ? &pipes : nullptr, &image, &status))
    return status;
  if (image.sets_address)
    header->program_address.set(image.start_address);
  data_file_writer writer;
  if (!writer.write(target, image_name, image.source.get(), header, &err))
    return fail(err);
  // Every byte of the images is in the temporary. Windows renames nothing
  // over a file that is open, and the data file may replace its own image.
  image.source.reset();
  if (settings->json) {
    // The digests are of the file as it lies on disk, read back.
    verify_result written;
    verify_options read_back;
    read_back.file_digest = true;
    if (verify_data_file(writer.written_name().c_str(), read_back, &written, &err) != verify_status::ok)
      return fail(err.empty() ? "the data file written to " + quoted_name(writer.written_name().c_str()) +
                                    " does not read back as written"
                              : err);
    print_line(create_json(target, image_name, image_format_name(image.format), written, image.family_id,
                           input_reports(image, pipes)));
  } else if (!settings->quiet) {
    print_checksum_line(settings->output, *header);
  }
  if (!flush_standard_output())
    return kExitFailure;
  if (!writer.commit(&err))
    return fail(err);
  return kExitSuccess;
}

void print_help() {
  fputs(kBanner, stdout);
  fputs(kLongUsage, stdout);
  fputs(kMoreOptions, stdout);
}

int usage_error(const std::string& message) {
  fprintf(stderr, "ovpack: %s\n", message.c_str());
  fputs(kShortUsage, stdout);
  return kExitUsage;
}

// Where the unknown-option lines of option files go: on standard output,
// except where that holds only the report; there they go with the other
// messages.
FILE* option_file_notes(const run_settings& settings) {
  return settings.json || settings.strict ? stderr : stdout;
}

// What the arguments and option files ask for.
struct request {
  ov52_header header;
  run_settings settings;
  run_mode mode = MODE_NONE;
  const char* image_name = nullptr;
  std::vector<const char*> names;
};

// Reads the option files and the command line into *r. False when the run
// ends there, with its exit status in *status.
bool read_request(int argc, char** argv, request* r, int* status) {
  ov52_header_initialize(&r->header);
  run_settings& settings = r->settings;
  int counted = 0;
  std::string err;
  // Option files first, in their order, so that the command line overrides
  // whatever they set wherever the two stand.
  for (int i = 1; i < argc && settings.usage_error.empty(); ++i) {
    const char* argument = argv[i];
    if (argument[0] == '\0')
      continue;
    if (is_strict_option(argument))
      settings.strict = true;
    if (is_file_argument(argument)) {
      r->image_name = argument;
      r->names.push_back(argument);
      ++counted;
    } else if (argument[1] == 'f' && argument[2] == '\0') {
      settings.usage_error = spaced_value_error(argument, name_after(i, argc, argv));
    } else if (argument[1] == 'f') {
      r->mode = read_option_file(&r->header, &settings, r->mode, argument + 2, &err);
      if (!err.empty()) {
        fputs(settings.unknown_options.c_str(), option_file_notes(settings));
        stop_for_warnings(&settings, status);
        *status = fail(err);
        return false;
      }
    } else {
      ++counted;
    }
  }
  std::string from_files = std::move(settings.unknown_options);
  settings.unknown_options.clear();
  if (counted > 0 && settings.usage_error.empty())
    r->mode = read_option_args(&r->header, &settings, r->mode, argc, argv);
  fputs(from_files.c_str(), option_file_notes(settings));
  fputs(settings.unknown_options.c_str(), stdout);
  if (!settings.usage_error.empty()) {
    *status = usage_error(settings.usage_error);
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (is_system_help_switch(argv[i])) {
      print_help();
      return kExitSuccess;
    }
  }
  request r;
  int status = kExitSuccess;
  if (!read_request(argc, argv, &r, &status))
    return status;
  run_settings& settings = r.settings;
  ov52_header& header = r.header;
  run_mode mode = r.mode;
  const char* image_name = r.image_name;
  std::vector<const char*>& names = r.names;
  std::string err;
  const char* target = settings.output.empty() ? kDataFileName : settings.output.c_str();
  check_arguments(&settings.warnings, mode, argc, argv);
  // The options of one way of reading a data file back do nothing in the
  // others; a line script that gives one where it does nothing believes in
  // a check that is not made.
  if (!settings.image.expect.empty() && mode != MODE_VERIFY)
    settings.warnings.add(quoted_name(("--expect=" + settings.image.expect).c_str()) +
                          " is used by --verify alone; it " + either("is", "would be") + " ignored");
  if (settings.image.record_size_given && mode != MODE_EXTRACT)
    settings.warnings.add(std::string("--record-size is used by --extract alone; it ") +
                          either("is", "would be") + " ignored");
  if (mode == MODE_CREATE && !image_name && settings.image.choices.added.empty())
    settings.warnings.add(std::string("no image given: the data file ") + either("holds", "would hold") +
                          " the header only");
  if (stop_for_warnings(&settings, &status))
    return status;
  if (mode == MODE_CREATE || mode == MODE_CHECK || mode == MODE_CHECKSUM || mode == MODE_VERIFY ||
      mode == MODE_EXTRACT) {
    for (const char* name : names) {
      std::string unmatched = unmatched_wildcard_error(name);
      if (!unmatched.empty())
        return fail(unmatched);
    }
  }

  switch (mode) {
    case MODE_CREATE:
      return create(image_name, target, &settings, &header);
    case MODE_VERSION:
      fputs(kBanner, stdout);
      return kExitSuccess;
    case MODE_USAGE:
      fputs(kBanner, stdout);
      fputs(kLongUsage, stdout);
      return kExitSuccess;
    case MODE_HELP:
      print_help();
      return kExitSuccess;
    case MODE_CHECK:
    case MODE_CHECKSUM:
      return report_header(mode, image_name, &settings, &header);
    case MODE_VERIFY:
      return verify_files(names, header, &settings);
    case MODE_EXTRACT:
      return extract(image_name, header, &settings);
    default:
      fputs(kShortUsage, stdout);
      return kExitUsage;
  }
}

}  // namespace

}  // namespace ovpack

int main(int argc, char** argv) {
  ovpack::prepare_standard_streams();
  int status;
  try {
    std::vector<std::string> arguments = ovpack::program_arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
      pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    status = ovpack::run(static_cast<int>(arguments.size()), pointers.data());
  } catch (const std::bad_alloc&) {
    // A data file being written is still a temporary, removed as the stack
    // unwound; the target is as it was.
    fputs("ovpack: out of memory (allow the process more memory and run again)\n", stderr);
    status = ovpack::kExitFailure;
  }
  if (!ovpack::flush_standard_output() && status == ovpack::kExitSuccess)
    status = ovpack::kExitFailure;
  return status;
}
