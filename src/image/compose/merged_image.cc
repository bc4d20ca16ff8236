/*
 * Lets several indexed images act as one by marking each block's origin with the number of its
 * part. add writes that number into the bits from kPartShift up. The other methods that are given
 * blocks shift it out to find the part, mask it off a copy of the block, and pass the call on, so
 * a part sees only origins of its own. A number is an index into parts_, which therefore may only
 * grow at its end.
 */
#include "image/compose/merged_image.h"

#include "base/quoting.h"

namespace ovpack {

namespace {

// The low 44 bits. Origin 5 of part 2 is stored as 0x200000000005: the shift gives back 2, and
// this mask gives back 5.
constexpr uint64_t kOwnOrigin = (uint64_t{1} << merged_image::kPartShift) - 1;

}  // namespace

// A cursor on each part, made when a block of the part is first read.
class merged_cursor : public block_cursor {
 public:
  // The table is sized once, so every part has to be added before a cursor is made. The cursor
  // keeps a plain pointer, and the image must outlive it.
  explicit merged_cursor(merged_image* image) : image_(image), cursors_(image->parts_.size()) {}

  // Chooses the part that read and place then use, so a seek has to come before either of them.
  bool seek(const data_block& block, uint64_t skip, std::string* err) override {
    part_ = static_cast<size_t>(block.origin >> merged_image::kPartShift);
    if (!cursors_[part_])
      cursors_[part_] = image_->parts_[part_].image->cursor();
    data_block own = block;
    own.origin = block.origin & kOwnOrigin;
    return cursors_[part_]->seek(own, skip, err);
  }

  bool read(unsigned char* data, size_t size, std::string* err) override {
    return cursors_[part_]->read(data, size, err);
  }

  // "'boot.hex' line 3": the places of two files side by side.
  std::string place() const override {
    return quoted_name(image_->parts_[part_].name.c_str()) + " " + cursors_[part_]->place();
  }

 private:
  merged_image* image_;
  std::vector<std::unique_ptr<block_cursor>> cursors_;
  size_t part_ = 0;
};

void merged_image::add(std::unique_ptr<indexed_image> part, const char* name) {
  // Taken before the push at the end, so the tag equals the index the part will get. The part's
  // own origins must stay below 2^44, or the OR would mix them with the part number.
  uint64_t tag = uint64_t{parts_.size()} << kPartShift;
  for (const data_block& block : part->blocks) {
    data_block tagged = block;
    tagged.origin = tag | block.origin;
    blocks.push_back(tagged);
  }
  // The part's index is not needed again: its cursor reads the blocks it
  // is given.
  part->blocks = block_list();
  for (std::string& line : part->warnings)
    warnings.push_back(std::move(line));
  for (std::string& line : part->notes)
    notes.push_back(std::move(line));
  // The first part that has a family decides; those of later parts are not looked at.
  if (!family_id)
    family_id = part->family_id;
  parts_.push_back({std::move(part), name});
}

std::unique_ptr<block_cursor> merged_image::cursor() {
  return std::make_unique<merged_cursor>(this);
}

// Two blocks of one part: the part's own advice; of two parts, none.
std::string merged_image::conflict_advice(const data_block& a, const data_block& b) const {
  uint64_t part = a.origin >> kPartShift;
  if (part != b.origin >> kPartShift)
    return "";
  data_block own_a = a, own_b = b;
  own_a.origin &= kOwnOrigin;
  own_b.origin &= kOwnOrigin;
  return parts_[static_cast<size_t>(part)].image->conflict_advice(own_a, own_b);
}

bool merged_image::same_piece(const data_block& last, const data_block& next) const {
  uint64_t part = last.origin >> kPartShift;
  if (part != next.origin >> kPartShift)
    return false;
  data_block own_last = last, own_next = next;
  own_last.origin &= kOwnOrigin;
  own_next.origin &= kOwnOrigin;
  return parts_[static_cast<size_t>(part)].image->same_piece(own_last, own_next);
}

bool merged_image::origin_of_piece(const data_block& first, const data_block& last, piece_origin* out,
                                   std::string* err) {
  // The part is taken from first alone, so last must belong to it too, as it does for blocks that
  // same_piece has joined.
  const source_part& part = parts_[static_cast<size_t>(first.origin >> kPartShift)];
  data_block own_first = first, own_last = last;
  own_first.origin &= kOwnOrigin;
  own_last.origin &= kOwnOrigin;
  if (!part.image->origin_of_piece(own_first, own_last, out, err))
    return false;
  // A name the part gave itself is kept; the merge fills in only a missing one.
  if (out->file.empty())
    out->file = part.name;
  return true;
}

// Stops at the first part that fails, in the order they were added, so the later ones are then not
// finished.
bool merged_image::finish(std::string* err) {
  for (source_part& p : parts_) {
    if (!p.image->finish(err))
      return false;
  }
  return true;
}

}  // namespace ovpack
