// The reports made from a header: the program checksum line and the header
// dump, a C declaration with an initializer.
#ifndef OVPACK_DATA_FILE_HEADER_REPORT_H_
#define OVPACK_DATA_FILE_HEADER_REPORT_H_

#include <cstdio>
#include <string>

#include "data_file/data_file.h"

namespace ovpack {

// "program checksum 0x%04x".
void display_checksum(const ov52_header* header, FILE* out);

// The header as a C declaration with an initializer. Bytes of the text
// fields that are not printable ASCII are shown as C escapes, so every
// literal in it is valid C.
void ov52_header_output(const ov52_header* header, FILE* out);

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_HEADER_REPORT_H_
