// The reports as JSON, one object on one line per data file, for build logs
// and traceability databases: every header field decoded, numbers as
// numbers, texts as strings. The password never appears, only whether one
// is set.
#ifndef OVPACK_DATA_FILE_JSON_REPORT_H_
#define OVPACK_DATA_FILE_JSON_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data_file/data_file.h"
#include "data_file/verify.h"
#include "image/image_layout.h"

namespace ovpack {

// An image a create run read, for the report's "inputs": its size and
// SHA-256 when they are known (not for a pipe read once into a merge).
struct input_report {
  std::string file;
  const char* format;
  bool digested = false;
  uint64_t size = 0;
  sha256_value sha256{};
};

// The warnings the run gave before its report, as printed after
// "ovpack: warning: ": each report ends with them, as "warnings", so that a
// report read alone still says what the run found doubtful.
using report_warnings = std::vector<std::string>;

// With --map, each report has the image's pieces as "map", before its
// "warnings": [{"start": 134217728, "end": 134221824, "size": 4096, "kind":
// "data", "from": "boot.hex", "place": "lines 1-257"}, ...], "kind" "fill"
// or "padding" with "from" and "place" null. Null: no --map, no "map".
using report_map = const std::vector<image_piece>*;

// The header fields of a data file that was read (-c, --check), with the
// digests of what was read.
std::string header_json(const char* data_file, const verify_result& read, const report_warnings& warnings,
                        report_map map = nullptr);

// A data file just written: its header fields and digests (from reading
// back the file written), the image it was made from (null for a
// header-only file) with the image's format, and every image read;
// "family_id" only for an image that names its family (UF2), "notes" only
// where a reader left something out as the device would (whole lines).
std::string create_json(const char* data_file, const char* image_name, const char* image_format,
                        const verify_result& written, std::optional<uint32_t> family_id,
                        const std::vector<input_report>& inputs, const std::vector<std::string>& notes,
                        const report_warnings& warnings, report_map map = nullptr);

// A verified data file: its header fields as stored, "ok", the measured
// image and its digests, and each failed check with its stored and
// expected values.
std::string verify_json(const char* data_file, const verify_result& result, const report_warnings& warnings,
                        report_map map = nullptr);

// An extracted image: the data file's report as --verify gives it, and the
// file written, its format and size.
std::string extract_json(const char* data_file, const verify_result& result, const char* output,
                         const char* output_format, uint64_t output_size, const report_warnings& warnings,
                         report_map map = nullptr);

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_JSON_REPORT_H_
