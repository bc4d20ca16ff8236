// Intel HEX images: records ":LLAAAATT<data>CC", one a line.
//
// Types 00 (data), 01 (end of file), 02 (segment base: the value times 16),
// 03 and 05 (start addresses, ignored) and 04 (the upper 16 address bits).
// The last base record seen applies. Data under a segment base may not run
// past the end of its 64 KiB segment, since readers disagree on whether it
// wraps; under an upper-bits base it runs on linearly, and at or beyond
// 4 GiB it is an error. The end record is required and may be followed only
// by blank lines and a DOS end-of-file mark (Ctrl-Z). Lower-case digits,
// LF, CR LF or CR line ends, trailing blanks, blank lines and a UTF-8
// byte-order mark are accepted; records may come in any address order.
#ifndef OVPACK_IMAGE_TEXT_INTEL_HEX_H_
#define OVPACK_IMAGE_TEXT_INTEL_HEX_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "image/image_layout.h"

namespace ovpack {

// Whether a text starts like Intel HEX: ':' and two hex digits. head is
// past the byte-order mark and the blank lines.
bool starts_like_intel_hex(const unsigned char* head, size_t size);

// Checks the whole file and indexes its data; the result owns file and
// reads it again for the bytes. name is for error lines. On failure
// returns null, *err is the error line and file is closed.
std::unique_ptr<indexed_image> read_intel_hex(FILE* file, const char* name, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_INTEL_HEX_H_
