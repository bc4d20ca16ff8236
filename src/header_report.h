// The reports made from a header: the program checksum line and the header
// dump, a C declaration with an initializer.
#ifndef OVPACK_HEADER_REPORT_H_
#define OVPACK_HEADER_REPORT_H_

#include <cstdio>
#include <string>

#include "data_file.h"

// "program checksum 0x%04x".
void display_checksum(const ov52_header* header, FILE* out);

// The header as a C declaration with an initializer. Bytes of the text
// fields that are not printable ASCII are shown as C escapes, so every
// literal in it is valid C.
void ov52_header_output(const ov52_header* header, FILE* out);

// The byte as it stands in a C literal quoted with quote: "\\", the quote
// escaped, other bytes outside printable ASCII as three-digit octal.
std::string escaped_char(unsigned char c, char quote);

// The signature's four bytes escaped as the dump escapes them, unquoted.
std::string signature_text(const char* signature);

#endif  // OVPACK_HEADER_REPORT_H_
