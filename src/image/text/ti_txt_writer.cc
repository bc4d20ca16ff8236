#include "image/text/ti_txt_writer.h"

#include <algorithm>
#include <cstdio>

#include "image/image_layout.h"

namespace ovpack {

namespace {

constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

std::string ti_txt_layout_error(const record_layout& layout) {
  if (layout.size <= kAddressSpace - layout.address)
    return {};
  return "the image of " + std::to_string(layout.size) + " bytes at " + address_text(layout.address) +
         " runs past address 0xffffffff";
}

ti_txt_writer::ti_txt_writer(const record_layout& layout)
    : line_end_(layout.line_end), line_size_(std::max<size_t>(layout.record_size, 1)) {
  char text[16];
  snprintf(text, sizeof text, "@%04X", static_cast<unsigned>(layout.address));
  address_line_ = text + line_end_;
}

void ti_txt_writer::add(const unsigned char* data, size_t size, std::string* text) {
  if (!address_line_.empty()) {
    text->append(address_line_);
    address_line_.clear();
  }
  // Three characters a byte at most, and a line end a line: one resize
  // for the whole piece, written in place.
  const size_t old = text->size();
  text->resize(old + 3 * size + (size / line_size_ + 1) * line_end_.size());
  char* out = text->data() + old;
  for (size_t i = 0; i < size; ++i) {
    if (on_line_ > 0)
      *out++ = ' ';
    *out++ = kDigits[data[i] >> 4];
    *out++ = kDigits[data[i] & 0xF];
    if (++on_line_ == line_size_) {
      out = std::copy(line_end_.begin(), line_end_.end(), out);
      on_line_ = 0;
    }
  }
  text->resize(static_cast<size_t>(out - text->data()));
}

void ti_txt_writer::finish(std::string* text) {
  add(nullptr, 0, text);
  if (on_line_ > 0)
    text->append(line_end_);
  on_line_ = 0;
  text->append("q" + line_end_);
}

}  // namespace ovpack
