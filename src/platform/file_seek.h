// Moving a file's position to an absolute 64-bit offset: the image readers
// read text and ELF images in two passes and read blocks out of order.
#ifndef OVPACK_PLATFORM_FILE_SEEK_H_
#define OVPACK_PLATFORM_FILE_SEEK_H_

#include <cstdint>
#include <cstdio>

namespace ovpack {

// False, with errno set, when the file cannot be positioned (a pipe, an
// offset beyond what the platform's offsets hold).
bool seek_file(FILE* file, uint64_t offset);

// The size of the open file; false, with errno set, when it has none (a
// pipe) or it cannot be had.
bool file_size(FILE* file, uint64_t* size);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_FILE_SEEK_H_
