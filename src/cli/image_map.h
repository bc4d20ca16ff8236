// --map: what lands where in the image, as a picture for a console and a
// build log. One line a piece in address order: its range (the end
// exclusive, as --crop takes it), its size, and for data the file and the
// place in it that the bytes come from; then the program address, the size
// and the program checksum the data file's header stores. The JSON report
// lists the same pieces (json_report.h).
#ifndef OVPACK_CLI_IMAGE_MAP_H_
#define OVPACK_CLI_IMAGE_MAP_H_

#include <cstdio>
#include <string>
#include <vector>

#include "data_file/data_file.h"
#include "image/image_layout.h"

namespace ovpack {

// The image of a data file as its header places it: one piece from the
// data file, at the offsets after the header; none for a header-only file.
std::vector<image_piece> stored_image_pieces(const char* data_file, const ov52_header& header);

// A raw image packed whole at the header's program address, as a create
// run knows it once the image has been read: one piece, at the file's
// offsets; none for an empty one.
std::vector<image_piece> raw_image_pieces(const char* image_name, const ov52_header& header);

// The pieces' lines, in aligned columns, each with its line end.
std::string map_lines(const std::vector<image_piece>& pieces);

// The map's last line, "program address 0x08000000, size 32768 bytes,
// program checksum 0x1234", the checksum as the checksum line shows it.
void print_map_summary(const ov52_header& header, FILE* out);

}  // namespace ovpack

#endif  // OVPACK_CLI_IMAGE_MAP_H_
