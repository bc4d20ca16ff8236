#include "cli/create_run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/quoting.h"
#include "cli/image_map.h"
#include "cli/output_guard.h"
#include "cli/request.h"
#include "cli/run_images.h"
#include "cli/run_status.h"
#include "data_file/data_file_writer.h"
#include "data_file/header_report.h"
#include "data_file/json_report.h"
#include "data_file/verify.h"
#include "platform/output_file_system.h"

namespace ovpack {

namespace {

// Under make -j the lines of several targets mix: one that names its file
// tells them apart. The plain line stays as it always was; the map's last
// line stands in for it, which holds the same checksum.
void print_checksum_line(const std::string& output, const ov52_header& header, bool map) {
  if (!output.empty()) {
    print_text(escaped_name(output.c_str()) + ": ");
  }
  if (map)
    print_map_summary(header, stdout);
  else
    display_checksum(&header, stdout);
  note_standard_output();
}

// A raw image alone (or none) is laid out as it is read: its piece is
// known from the header written.
std::vector<image_piece> written_pieces(const run_image& image, const char* image_name,
                                        const ov52_header& header) {
  if (image.sets_address)
    return image.pieces;
  return image_name ? raw_image_pieces(image_name, header) : std::vector<image_piece>();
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

}  // namespace

// The checksum line (or the JSON report) is written and flushed before the
// data file is replaced: a run that cannot tell what it wrote leaves the
// previous file, and the replace's foreseeable failures are found before
// it. An image the data file would replace is refused before anything is
// written, but for a raw one that it holds whole. An image with addresses
// of its own (Intel HEX, S-record, ELF, UF2, or a merge) sets the program
// address; a raw one is packed as it always was. What the image readers
// warn about is printed before anything is written. --map prints the
// layout's pieces before the image is written, and its last line, with the
// checksum, once the checksum is the one written.
int run_create(run_request* r) {
  const run_options& options = r->options;
  ov52_header* header = &r->header;
  const char* target = r->target.c_str();
  const char* image_name = r->image_name;
  std::string err;
  piped_inputs pipes;
  run_image image;
  // --json digests the images from pipes as they are spooled, and the data
  // file once it is written.
  if (options.json && !start_digest_library(&err))
    return fail(err);
  // An image from a pipe that is read twice is copied beside the data file:
  // a folder the run writes to anyway.
  if (run_end end = open_images(image_name, options, &r->found.warnings, header->program_address.get(),
                                folder_of(target), options.json ? &pipes : nullptr, &image, options.map))
    return *end;
  if (run_end end = refuse_target_over_images(r->target, image_name, image, options.image.choices))
    return *end;
  if (run_end end = refuse_output_over_option_files(r->target, r->option_files, "data file"))
    return *end;
  if (image.sets_address)
    header->program_address.set(image.start_address);
  const bool text_map = options.map && !options.json;
  if (text_map && image.sets_address) {
    print_text(map_lines(image.pieces));
    if (!flush_standard_output())
      return kExitFailure;
  }
  data_file_writer writer;
  if (!writer.write(target, image_name, image.source.get(), header, &err))
    return fail(err);
  // Every byte of the images is in the temporary. Windows renames nothing
  // over a file that is open, and the data file may replace its own image.
  image.source.reset();
  if (!writer.replaceable(&err))
    return fail(err);
  if (options.json) {
    // The digests are of the file as it lies on disk, read back.
    verify_result written;
    verify_options read_back;
    read_back.file_digest = true;
    if (verify_data_file(writer.written_name().c_str(), read_back, &written, &err) != verify_status::ok)
      return fail(err.empty() ? "the data file written to " + quoted_name(writer.written_name().c_str()) +
                                    " does not read back as written"
                              : err);
    std::vector<image_piece> pieces;
    if (options.map)
      pieces = written_pieces(image, image_name, *header);
    print_line(create_json(target, image_name, image_format_name(image.format), written, image.family_id,
                           input_reports(image, pipes), image.notes, r->found.warnings.printed(),
                           options.map ? &pieces : nullptr));
  } else if (text_map || !options.quiet) {
    if (text_map && !image.sets_address)
      print_text(map_lines(written_pieces(image, image_name, *header)));
    print_checksum_line(options.output, *header, text_map);
  }
  bool reported = options.json || text_map || !options.quiet;
  return commit_after_report(&writer, reported ? "a data file" : nullptr);
}

}  // namespace ovpack
