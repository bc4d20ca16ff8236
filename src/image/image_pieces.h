// The pieces of a laid-out image, for --map: its data in runs that come from
// one place of one file, the fill between them and the padding after them.
// Made only when a run asks for the map: each piece costs two seeks of a
// cursor, to name the places of its first and last byte.
#ifndef OVPACK_IMAGE_IMAGE_PIECES_H_
#define OVPACK_IMAGE_IMAGE_PIECES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_layout.h"

namespace ovpack {

// The places of a piece's first and last byte as one: "line 3" and
// "line 1026" are "lines 3-1026", two equal places one.
std::string joined_places(const std::string& first, const std::string& last);

// The pieces of the image from start to end, its blocks sorted and trimmed
// as lay_out_image leaves them: data, the fill from start to the first
// block and between blocks, the padding after the last one. name is the
// image's file, for the data of a piece whose origin names none. False with
// *err when a file changed while its places were read.
bool map_pieces(const char* name, indexed_image* image, uint64_t start, uint64_t end,
                std::vector<image_piece>* pieces, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_IMAGE_PIECES_H_
