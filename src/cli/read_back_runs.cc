#include "cli/read_back_runs.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/quoting.h"
#include "cli/argument_checks.h"
#include "cli/image_map.h"
#include "cli/output_guard.h"
#include "cli/request.h"
#include "cli/run_images.h"
#include "cli/run_status.h"
#include "data_file/expectations.h"
#include "data_file/extract.h"
#include "data_file/header_report.h"
#include "data_file/json_report.h"
#include "data_file/verify.h"

namespace ovpack {

namespace {

// A header that the dump or the checksum line would show as if it were a
// data file's: the file is most likely an image named by mistake.
void check_data_file_header(const char* name, const ov52_header& header, diagnostics* warnings) {
  if (memcmp(header.signature, "OV52", 4) == 0 && header.size.get() == kHeaderSize)
    return;
  warnings->add(quoted_name(name) + " is not a data file (signature '" + signature_text(header.signature) +
                    "', size " + std::to_string(header.size.get()) + "; a data file has 'OV52' and 84)",
                warning_kind::data);
}

// --map of a data file read back, after its report: its stored image.
void print_stored_map(const char* name, const ov52_header& header) {
  print_text(map_lines(stored_image_pieces(name, header)));
  print_map_summary(header, stdout);
  note_standard_output();
}

}  // namespace

// -c and --check: the header of a data file (the image name, if any, names
// it), and with --json the digests of the whole file. With --map, the map's
// last line stands in for -c's checksum line, which it holds.
int run_header_report(run_request* r) {
  const char* name = r->data_files.front();
  ov52_header* header = &r->header;
  std::string err;
  if (!load_header(name, header, &err))
    return fail(err);
  check_data_file_header(name, *header, &r->found.warnings);
  if (run_end end = stop_for_warnings(r->options.strict, &r->found.warnings))
    return *end;
  if (r->options.json) {
    if (!start_digest_library(&err))
      return fail(err);
    verify_result read;
    verify_options options;
    options.file_digest = true;
    if (verify_data_file(name, options, &read, &err) == verify_status::unreadable)
      return fail(err);
    std::vector<image_piece> map = stored_image_pieces(name, *header);
    print_line(header_json(name, read, r->found.warnings.printed(), r->options.map ? &map : nullptr));
  } else if (r->mode == run_mode::check) {
    ov52_header_output(header, stdout);
    note_standard_output();
    if (r->options.map)
      print_stored_map(name, *header);
  } else if (r->options.map) {
    print_stored_map(name, *header);
  } else {
    display_checksum(header, stdout);
    note_standard_output();
  }
  return kExitSuccess;
}

namespace {

// What --verify expects of every data file: the settings given, as a create
// run with them would store them, and with --expect the image and its
// address.
struct expectations {
  ov52_header header;
  uint32_t given = 0;
};

// Opens the --expect image as a create run would read it. An image from a
// pipe is copied into the current directory: the folder the user works in,
// where the image's own may be no folder at all (/dev/fd) or read-only.
run_end open_expected_image(run_request* r, expectations* expected, run_image* image) {
  if (run_end end = open_images(r->options.image.expect.c_str(), r->options, &r->found.warnings,
                                expected->header.program_address.get(), "", nullptr, image))
    return end;
  if (image->sets_address)
    expected->header.program_address.set(image->start_address);
  expected->given |= GIVEN_PROGRAM_ADDRESS;
  return std::nullopt;
}

// The files of the expected image, the --expect one first: the report
// names every one.
std::vector<std::string> expected_files(const run_image& image) {
  std::vector<std::string> names;
  for (const auto& input : image.inputs)
    names.push_back(input.first);
  return names;
}

// Where the expected image starts: a raw image that no -a placed carries
// no address, and is compared where the stored image lies.
std::optional<uint32_t> expected_address(const run_image& image, const run_options& settings,
                                         const expectations& expected) {
  if (!image.sets_address && !settings.address_given)
    return std::nullopt;
  return expected.header.program_address.get();
}

}  // namespace

// Every name is a file to check; one that cannot be read does not keep
// the others from being checked.
int run_verify(run_request* r) {
  const run_options& settings = r->options;
  const std::vector<const char*>& names = r->data_files;
  expectations expected{r->header, settings.given_fields};
  const std::string& expect = settings.image.expect;
  // The expected image is read again for every data file.
  if (names.size() > 1 && !expect.empty() && reads_once({expect.c_str(), "the expected image", true}))
    return usage_failure("--expect=" + expect + " reads " +
                             (expect == "-" ? std::string("standard input") : quoted_name(expect.c_str())) +
                             " once: verify one data file at a time against it",
                         usage_shown::no);
  // Every data file read is digested, and an --expect image from a pipe
  // is spooled first.
  if (std::string err; !start_digest_library(&err))
    return fail(err);
  int status = kExitSuccess;
  for (const char* name : names) {
    std::string err;
    verify_result result;
    verify_options options;
    options.file_digest = settings.json;
    run_image image;
    std::unique_ptr<image_comparison> comparison;
    expectations current = expected;
    if (!expect.empty()) {
      if (run_end end = open_expected_image(r, &current, &image))
        return *end;
      comparison = std::make_unique<image_comparison>(image.source.get(), expected_files(image),
                                                      expected_address(image, settings, current));
      options.observer = comparison.get();
    }
    if (verify_data_file(name, options, &result, &err) == verify_status::unreadable) {
      fail(err);
      status = kExitFailure;
      continue;
    }
    check_given_fields(current.given, current.header, &result);
    std::vector<image_piece> map = stored_image_pieces(name, result.header);
    if (settings.json)
      print_line(verify_json(name, result, r->found.warnings.printed(), settings.map ? &map : nullptr));
    else
      print_verify_report(name, result, stdout);
    note_standard_output();
    if (settings.map && !settings.json)
      print_stored_map(name, result.header);
    if (!result.failures.empty())
      status = kExitFailure;
  }
  return status;
}

// --extract: the image of a data file (the image name, if any, names it)
// written to --output, after the same checks as --verify. The report is
// written and flushed before the output is replaced.
int run_extract(run_request* r) {
  const char* name = r->data_files.front();
  const ov52_header& header = r->header;
  const run_options* settings = &r->options;
  if (settings->output.empty())
    return usage_failure("--extract needs the file to write the image to: --output=FILE",
                         usage_shown::short_usage);
  extract_request request;
  request.data_file = name;
  request.output = settings->output.c_str();
  request.record_size = settings->image.record_size;
  request.file_digest = settings->json;
  image_format format;
  std::string err;
  if (!extract_format_of(request.output, settings->image.format, &format, &err))
    return usage_failure(err, usage_shown::no);
  if (run_end end = refuse_output_over_data_file(request.output, name))
    return *end;
  if (run_end end = refuse_output_over_option_files(request.output, r->option_files, "image"))
    return *end;
  // The data file is digested as the output's temporary is written.
  if (!start_digest_library(&err))
    return fail(err);
  image_extractor extractor;
  verify_result result;
  verify_status status = extractor.run(request, format, &result, &err);
  if (status == verify_status::unreadable)
    return fail(err);
  bool intact = status == verify_status::ok;
  check_given_fields(settings->given_fields, header, &result);
  if (!result.failures.empty()) {
    extractor.abandon();
    status = verify_status::damaged;
  }
  // The report is of a file that will be written.
  if (status == verify_status::ok && !extractor.replaceable(&err))
    return fail(err);
  std::vector<image_piece> map = stored_image_pieces(name, result.header);
  if (settings->json)
    print_line(extract_json(name, result, request.output, image_format_name(format), extractor.written(),
                            r->found.warnings.printed(), settings->map ? &map : nullptr));
  else if (status == verify_status::damaged)
    print_verify_report(name, result, stdout);
  note_standard_output();
  if (status == verify_status::damaged)
    return fail("data file " + quoted_name(name) +
                (intact ? " does not hold the settings given" : " is damaged") +
                " (see its report): nothing was extracted");
  bool text_map = settings->map && !settings->json;
  if (!settings->json && !settings->quiet)
    print_line(escaped_name(request.output) + ": " + image_format_title(format) + ", " +
               std::to_string(extractor.written()) + " bytes, image SHA-256 " +
               sha256_text(result.image_sha256));
  if (text_map)
    print_stored_map(name, result.header);
  return commit_after_report(&extractor,
                             settings->json || text_map || !settings->quiet ? "an image" : nullptr);
}

}  // namespace ovpack
