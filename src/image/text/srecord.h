// Motorola S-record images: records "S<type><count><address><data><sum>",
// one a line.
//
// S0 (a header) is ignored. S1, S2 and S3 carry data at 16, 24 and 32-bit
// addresses and may be mixed. S5 and S6, where present, count the data
// records before them and must match. One S7, S8 or S9 (of any width) ends
// the file; only blank lines and DOS end-of-file marks (Ctrl-Z) may follow
// it. Many tools write none: a file without one is packed as read, with a
// warning, since a file cut short at a line end looks the same. S4 and
// other types are errors. Line ends, blanks and a byte-order mark are taken as in Intel
// HEX. The checksum is the ones' complement of the sum of the count,
// address and data bytes. Hex digits may be lower-case, the record mark
// may not.
#ifndef OVPACK_IMAGE_TEXT_SRECORD_H_
#define OVPACK_IMAGE_TEXT_SRECORD_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "image/image_layout.h"

namespace ovpack {

// Whether a text starts like S-record: 'S', a digit and two hex digits.
// head is past the byte-order mark and the blank lines.
bool starts_like_srecord(const unsigned char* head, size_t size);

// The error line for a file named like S-record that starts like one in
// lower case ("s1..."), as a tool that writes the marks so leaves it, which
// the format does not allow; empty for any other start. head is as for
// starts_like_srecord.
std::string lower_case_srecord_error(const char* name, const unsigned char* head, size_t size);

// Checks the whole file and indexes its data; the result owns file and
// reads it again for the bytes. name is for error lines. On failure
// returns null and *err is the error line.
std::unique_ptr<indexed_image> read_srecord(FILE* file, const char* name, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_SRECORD_H_
