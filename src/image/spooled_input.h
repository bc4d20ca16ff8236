// An image from a pipe or standard input, where its reader must read it
// twice: its bytes are copied once to a temporary file beside the data
// file, which the reader then reads like any file. The temporary is removed
// however the run ends (platform/spool_file.h).
#ifndef OVPACK_IMAGE_SPOOLED_INPUT_H_
#define OVPACK_IMAGE_SPOOLED_INPUT_H_

#include <cstdio>
#include <string>

namespace ovpack {

// Copies head, then the rest of from, into a new temporary file in
// directory and closes from. Returns the temporary, positioned at its
// start; on failure null with *err (name names the image in it).
FILE* spool_stream(FILE* from, const std::string& head, const char* name, const std::string& directory,
                   std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_SPOOLED_INPUT_H_
