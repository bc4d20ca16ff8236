// The writer of the data file: measures and checksums the image, completes
// the header and replaces the data file with header and image.
#ifndef OVPACK_DATA_FILE_WRITER_H_
#define OVPACK_DATA_FILE_WRITER_H_

#include <cstdio>
#include <string>

#include "data_file.h"

enum class image_status { ok, read_error, too_long };

// Reads the image to its end and stores its size and program checksum. On a
// read error (errno tells why) or an image longer than 0xFFFFFFFF bytes the
// fields are left unchanged.
image_status program_property(FILE* image, ov52_header* header);

// Measures and checksums the named image (none: a header-only file), stores
// both checksums in the header and replaces target (normally "ovpack.bin")
// with header and image. On failure *err says why and target is left as it
// was.
bool create_ovpack(const char* image_name, const char* target, ov52_header* header, std::string* err);

#endif  // OVPACK_DATA_FILE_WRITER_H_
