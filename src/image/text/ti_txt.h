// TI-TXT images, the MSP430 loaders' input that TI's tools write
// (hex430 --ti_txt, CCS): lines "@ADDR" set the address, data lines of hex
// byte pairs separated by blanks follow it, each going on at the address
// after the previous line, and a line "q" ends the file.
//
// The address is hex digits right after '@', as many as written (leading
// zeros too), in upper or lower case, below 4 GiB; nothing but blanks may
// follow it on its line. A data line holds any number of bytes of exactly
// two hex digits each; the first data line needs an address line before
// it, and data may not run past 0xFFFFFFFF. Address lines may go back or
// skip ahead: the image model takes the blocks in any order. The 'q' (or
// 'Q') is required, since a file cut short at a line end looks whole
// without it. What follows it is ignored, as srec_cat and TI's loaders
// ignore it, with a warning unless it is blank lines and DOS end-of-file
// marks (Ctrl-Z). LF, CR LF and CR line ends, blank lines, blanks at either
// end of a line and a UTF-8 byte-order mark are accepted.
#ifndef OVPACK_IMAGE_TEXT_TI_TXT_H_
#define OVPACK_IMAGE_TEXT_TI_TXT_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "image/image_layout.h"

namespace ovpack {

// Whether a text starts like TI-TXT: '@', hex digits, then a blank or a
// line end (or the end of head). A raw image whose first byte is 0x40
// seldom goes on so. head is past the byte-order mark and the blank lines.
bool starts_like_ti_txt(const unsigned char* head, size_t size);

// Checks the whole file and indexes its data; the result owns file and
// reads it again for the bytes. name is for error lines. On failure
// returns null, *err is the error line and file is closed.
std::unique_ptr<indexed_image> read_ti_txt(FILE* file, const char* name, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_TI_TXT_H_
