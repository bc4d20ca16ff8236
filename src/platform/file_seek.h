// Moving a file's position to an absolute 64-bit offset, and reading at one:
// the image readers read text and ELF images in two passes and read blocks
// out of order, and --verify reads a data file's halves on two threads.
#ifndef OVPACK_PLATFORM_FILE_SEEK_H_
#define OVPACK_PLATFORM_FILE_SEEK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ovpack {

// False, with errno set, when the file cannot be positioned (a pipe, an
// offset beyond what the platform's offsets hold).
bool seek_file(FILE* file, uint64_t offset);

// The size of the open file; false, with errno set, when it has none (a
// pipe) or it cannot be had.
bool file_size(FILE* file, uint64_t* size);

// Reads up to size bytes at offset, whatever the file's position, so that
// two threads can read one file at once (the position is left undefined:
// seek before reading in order again); *read is short only at the file's
// end. False, with errno set, when the read fails.
bool read_at(FILE* file, uint64_t offset, unsigned char* buffer, size_t size, size_t* read);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_FILE_SEEK_H_
