/*
 * Splits a laid-out image into the stretches that the map shows. One walk over the sorted blocks
 * joins touching ones into data pieces and records the gaps before, between and after them, so
 * each piece begins where the one before it ended. The origin of a data piece comes from the
 * image, by default by seeking one cursor to the piece's two ends.
 */
#include "image/image_pieces.h"

namespace ovpack {

bool indexed_image::same_piece(const data_block&, const data_block&) const {
  return true;
}

bool indexed_image::origin_of_piece(const data_block& first, const data_block& last, piece_origin* out,
                                    std::string* err) {
  std::unique_ptr<block_cursor> at = cursor();
  if (!at->seek(first, first.skip, err))
    return false;
  // Kept before the second seek, which moves the same cursor.
  std::string from = at->place();
  if (!at->seek(last, last.length - 1, err))
    return false;
  out->file.clear();
  out->place = joined_places(from, at->place());
  return true;
}

std::string joined_places(const std::string& first, const std::string& last) {
  if (first == last)
    return first;
  // "line 3" and "line 9", "offset 0x0" and "offset 0x3ff": one word and
  // where, the word the same.
  size_t blank = first.find(' ');
  if (blank != std::string::npos && last.compare(0, blank + 1, first, 0, blank + 1) == 0)
    return first.substr(0, blank) + "s " + first.substr(blank + 1) + "-" + last.substr(blank + 1);
  return first + " to " + last;
}

namespace {

void add_gap(image_piece::kind what, uint64_t from, uint64_t to, std::vector<image_piece>* pieces) {
  if (from < to)
    pieces->push_back({what, from, to, {}});
}

}  // namespace

bool map_pieces(const char* name, indexed_image* image, uint64_t start, uint64_t end,
                std::vector<image_piece>* pieces, std::string* err) {
  const block_list& blocks = image->blocks;
  pieces->clear();
  uint64_t covered = start;
  for (size_t i = 0; i < blocks.size();) {
    size_t last = i;
    while (last + 1 < blocks.size() && blocks[last + 1].start() == blocks[last].end() &&
           image->same_piece(blocks[last], blocks[last + 1]))
      ++last;
    add_gap(image_piece::kind::fill, covered, blocks[i].start(), pieces);
    image_piece piece{image_piece::kind::data, blocks[i].start(), blocks[last].end(), {}};
    if (!image->origin_of_piece(blocks[i], blocks[last], &piece.origin, err))
      return false;
    if (piece.origin.file.empty())
      piece.origin.file = name;
    pieces->push_back(std::move(piece));
    covered = blocks[last].end();
    i = last + 1;
  }
  // Without blocks, covered is still start and the whole range becomes one padding piece.
  add_gap(image_piece::kind::padding, covered, end, pieces);
  return true;
}

}  // namespace ovpack
