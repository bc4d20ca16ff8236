// ovpack: packs a program image and its programming settings into
// "ovpack.bin", the data file of the Orvane device programmer, and reads
// data files back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/quoting.h"
#include "base/wording.h"
#include "cli/argument_checks.h"
#include "cli/option_file.h"
#include "cli/options.h"
#include "cli/usage_texts.h"
#include "data_file/data_file.h"
#include "data_file/data_file_writer.h"
#include "data_file/header_report.h"
#include "data_file/json_report.h"
#include "data_file/verify.h"
#include "image/image_inputs.h"
#include "platform/command_line.h"
#include "platform/output_file_system.h"

namespace ovpack {
namespace {

// Exit statuses: the run did what was asked; an operation failed; the
// command line asked for nothing sensible and got the short usage.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int fail(const std::string& message) {
  fprintf(stderr, "ovpack: %s\n", message.c_str());
  return kExitFailure;
}

void print_line(const std::string& text) {
  fputs(text.c_str(), stdout);
  fputc('\n', stdout);
}

// A result that never reached its reader is no result: a full disk or a
// closed pipe behind standard output fails the run. Reported once.
bool output_failed = false;

bool flush_standard_output() {
  if (output_failed || (fflush(stdout) == 0 && !ferror(stdout)))
    return !output_failed;
  int error = errno;
  output_failed = true;
  fprintf(stderr, "ovpack: cannot write standard output: %s\n", strerror(error));
  return false;
}

// Prints the warnings collected so far. Under --strict they are errors and
// the run stops: true, with the exit status in *status.
bool stop_for_warnings(run_settings* settings, int* status) {
  if (settings->warnings.empty())
    return false;
  bool stop = settings->strict;
  if (stop)
    *status = settings->warnings.worst() == warning_kind::usage ? kExitUsage : kExitFailure;
  settings->warnings.print(stderr, stop);
  return stop;
}

// Under make -j the lines of several targets mix: one that names its file
// tells them apart. The plain line stays as it always was.
void print_checksum_line(const std::string& output, const ov52_header& header) {
  if (!output.empty()) {
    fputs(escaped_name(output.c_str()).c_str(), stdout);
    fputs(": ", stdout);
  }
  display_checksum(&header, stdout);
}

// The checksum line (or the JSON report) is written and flushed before the data file is
// replaced: a run that cannot tell what it wrote leaves the previous file.
// An image with addresses of its own (Intel HEX, S-record, ELF, or a merge)
// sets the program address; a raw one is packed as it always was. What the
// image readers warn about is printed before anything is written.
int create(const char* image_name, const char* target, run_settings* settings, ov52_header* header) {
  std::string err;
  const image_options& options = settings->image;
  layout_settings layout;
  layout.address_given = settings->address_given;
  layout.address = header->program_address.get();
  layout.max_fill = options.max_fill;
  layout.sections = options.choices.sections;
  // An image from a pipe that is read twice is copied beside the data file:
  // a folder the run writes to anyway.
  layout.spool_directory = folder_of(target);
  run_image image;
  if (!open_run_image(image_name, options.format, options.choices, layout, &image, &err)) {
    if (!image.usage_error)
      return fail(err);
    fprintf(stderr, "ovpack: %s\n", err.c_str());
    return kExitUsage;
  }
  for (const std::string& line : image.warnings)
    settings->warnings.add(line, warning_kind::data);
  int status = kExitSuccess;
  if (stop_for_warnings(settings, &status))
    return status;
  if (image.sets_address)
    header->program_address.set(image.start_address);
  data_file_writer writer;
  if (!writer.write(target, image_name, image.source.get(), header, &err))
    return fail(err);
  if (settings->json)
    print_line(create_json(target, image_name, image_format_name(image.format), *header, image.family_id));
  else if (!settings->quiet)
    print_checksum_line(settings->output, *header);
  if (!flush_standard_output())
    return kExitFailure;
  if (!writer.commit(&err))
    return fail(err);
  return kExitSuccess;
}

// A header that the dump or the checksum line would show as if it were a
// data file's: the file is most likely an image named by mistake.
void check_data_file_header(const char* name, const ov52_header& header, diagnostics* warnings) {
  if (memcmp(header.signature, "OV52", 4) == 0 && header.size.get() == kHeaderSize)
    return;
  warnings->add(quoted_name(name ? name : kDataFileName) + " is not a data file (signature '" +
                    signature_text(header.signature) + "', size " + std::to_string(header.size.get()) +
                    "; a data file has 'OV52' and 84)",
                warning_kind::data);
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
  if (mode == MODE_CREATE && !image_name && settings.image.choices.added.empty())
    settings.warnings.add(std::string("no image given: the data file ") + either("holds", "would hold") +
                          " the header only");
  if (stop_for_warnings(&settings, &status))
    return status;
  if (mode == MODE_CREATE || mode == MODE_CHECK || mode == MODE_CHECKSUM || mode == MODE_VERIFY) {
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
      // The image name, if any, names the data file to read.
      if (!load_header(image_name, &header, &err))
        return fail(err);
      check_data_file_header(image_name, header, &settings.warnings);
      if (stop_for_warnings(&settings, &status))
        return status;
      if (settings.json)
        print_line(header_json(image_name, header));
      else if (mode == MODE_CHECK)
        ov52_header_output(&header, stdout);
      else
        display_checksum(&header, stdout);
      return kExitSuccess;
    case MODE_VERIFY: {
      // Every name is a file to check; one that cannot be read does not
      // keep the others from being checked.
      if (names.empty())
        names.push_back(nullptr);
      for (const char* name : names) {
        verify_result result;
        verify_status verified = verify_data_file(name, &result, &err);
        if (verified == verify_status::unreadable) {
          fail(err);
          err.clear();
          status = kExitFailure;
          continue;
        }
        if (settings.json)
          print_line(verify_json(name, result));
        else
          print_verify_report(name, result, stdout);
        if (verified != verify_status::ok)
          status = kExitFailure;
      }
      return status;
    }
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
    status = ovpack::run(argc, argv);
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
