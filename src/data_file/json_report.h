// The reports as JSON, one object on one line per data file, for build logs
// and traceability databases: every header field decoded, numbers as
// numbers, texts as strings. The password never appears, only whether one
// is set.
#ifndef OVPACK_DATA_FILE_JSON_REPORT_H_
#define OVPACK_DATA_FILE_JSON_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "data_file/data_file.h"
#include "data_file/verify.h"

namespace ovpack {

// The header fields of a data file that was read (-c, --check).
std::string header_json(const char* data_file, const ov52_header& header);

// A data file just written: its header fields, and the image it was made
// from (null for a header-only file) with the image's format; "family_id"
// only for an image that names its family (UF2).
std::string create_json(const char* data_file, const char* image_name, const char* image_format,
                        const ov52_header& header, std::optional<uint32_t> family_id);

// A verified data file: its header fields as stored, "ok", the measured
// image, and each failed check with its stored and expected values.
std::string verify_json(const char* data_file, const verify_result& result);

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_JSON_REPORT_H_
