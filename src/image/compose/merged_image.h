// Several images as one (--add): their blocks in one index, each block's
// origin telling which image it comes from, so that the layout orders,
// checks and reads them as it does the blocks of one file.
#ifndef OVPACK_IMAGE_COMPOSE_MERGED_IMAGE_H_
#define OVPACK_IMAGE_COMPOSE_MERGED_IMAGE_H_

#include <memory>
#include <string>
#include <vector>

#include "image/image_layout.h"

namespace ovpack {

class merged_image : public indexed_image {
 public:
  // Takes over the part's blocks and warnings; name is its file name, for
  // error lines. Parts added later come later in the error lines' order.
  void add(std::unique_ptr<indexed_image> part, const char* name);

  std::unique_ptr<block_cursor> cursor() override;
  bool finish(std::string* err) override;
  std::string conflict_advice(const data_block& a, const data_block& b) const override;
  // A piece of the map lies in one part, and names its file.
  bool same_piece(const data_block& last, const data_block& next) const override;
  bool origin_of_piece(const data_block& first, const data_block& last, piece_origin* out,
                       std::string* err) override;

  // The origin bits left to a part's own origins (its lines or blocks).
  static constexpr unsigned kPartShift = 44;

 private:
  struct source_part {
    std::unique_ptr<indexed_image> image;
    std::string name;
  };
  std::vector<source_part> parts_;
  friend class merged_cursor;
};

}  // namespace ovpack

#endif  // OVPACK_IMAGE_COMPOSE_MERGED_IMAGE_H_
