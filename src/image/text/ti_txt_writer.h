// Writing an image back out as TI-TXT, for the MSP430 loaders and TI's
// flash tools: the address line, the data lines and the 'q' that ends the
// file, streamed as record_writer.h streams the other text formats.
#ifndef OVPACK_IMAGE_TEXT_TI_TXT_WRITER_H_
#define OVPACK_IMAGE_TEXT_TI_TXT_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/text/record_writer.h"

namespace ovpack {

// Why the layout cannot be written as TI-TXT (the image runs past address
// 0xFFFFFFFF), as the end of an error line; empty when it can. A line
// holds any number of bytes, so every record size fits.
std::string ti_txt_layout_error(const record_layout& layout);

// "@ADDR" at the image's address (upper-case hex, at least 4 digits, as
// TI's tools write it), then data lines of record_size bytes (the last
// maybe shorter), each byte two upper-case digits and one space between
// two bytes, and "q" last. The stored image is one range, so one address
// line starts it and no other is needed.
class ti_txt_writer final : public record_writer {
 public:
  explicit ti_txt_writer(const record_layout& layout);
  void add(const unsigned char* data, size_t size, std::string* text) override;
  void finish(std::string* text) override;

 private:
  std::string address_line_;  // until the first add or finish appends it
  std::string line_end_;
  size_t line_size_;
  size_t on_line_ = 0;  // bytes written on the line begun
};

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_TI_TXT_WRITER_H_
