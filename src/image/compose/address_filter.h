// --crop and --exclude: which addresses of the image's data are kept.
// Blocks are cut, never moved, so that every byte left keeps its place in
// the file and its place in error lines.
#ifndef OVPACK_IMAGE_COMPOSE_ADDRESS_FILTER_H_
#define OVPACK_IMAGE_COMPOSE_ADDRESS_FILTER_H_

#include <vector>

#include "image/block_list.h"
#include "image/image_choices.h"

namespace ovpack {

// Keeps the bytes of the blocks that lie in one of the crops (all of them
// when there is none) and in none of the excludes. A block that a range
// cuts keeps its address and file offset, with its start (skip) and end
// (length) moved; one that a range cuts in two becomes two blocks of the
// same origin. Throws std::bad_alloc as block_list does.
void filter_addresses(block_list* blocks, const std::vector<address_range>& crops,
                      const std::vector<address_range>& excludes);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_COMPOSE_ADDRESS_FILTER_H_
