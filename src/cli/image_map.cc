#include "cli/image_map.h"

#include <algorithm>

#include "base/quoting.h"
#include "base/wording.h"
#include "data_file/header_report.h"
#include "image/image_pieces.h"

namespace ovpack {

namespace {

std::string offset_place(uint64_t offset) {
  return "offset " + hex_number(offset);
}

// Bytes at offset on in the named file, from address on.
std::vector<image_piece> one_piece(const char* name, uint64_t address, uint64_t size, uint64_t offset) {
  if (size == 0)
    return {};
  piece_origin origin{name, joined_places(offset_place(offset), offset_place(offset + size - 1))};
  return {{image_piece::kind::data, address, address + size, origin}};
}

std::string range_text(const image_piece& piece) {
  return address_text(piece.start) + ".." + address_text(piece.end);
}

// "4096 bytes", "   1 byte ": the words line up.
std::string size_text(uint64_t size, size_t width) {
  std::string number = std::to_string(size);
  return std::string(width - std::min(width, number.size()), ' ') + number +
         (size == 1 ? " byte " : " bytes");
}

std::string what_text(const image_piece& piece, size_t file_width) {
  switch (piece.what) {
    case image_piece::kind::fill:
      return "fill 0xFF";
    case image_piece::kind::padding:
      return "padding 0xFF up to --pad-to";
    case image_piece::kind::data:
      break;
  }
  std::string file = escaped_name(piece.origin.file.c_str());
  if (piece.origin.place.empty())
    return file;
  file.resize(std::max(file_width, file.size()), ' ');
  return file + "  " + piece.origin.place;
}

}  // namespace

std::vector<image_piece> stored_image_pieces(const char* data_file, const ov52_header& header) {
  return one_piece(data_file, header.program_address.get(), header.program_size.get(), kHeaderSize);
}

std::vector<image_piece> raw_image_pieces(const char* image_name, const ov52_header& header) {
  return one_piece(image_name, header.program_address.get(), header.program_size.get(), 0);
}

std::string map_lines(const std::vector<image_piece>& pieces) {
  size_t range_width = 0, size_width = 0, file_width = 0;
  for (const image_piece& piece : pieces) {
    range_width = std::max(range_width, range_text(piece).size());
    size_width = std::max(size_width, std::to_string(piece.end - piece.start).size());
    if (piece.what == image_piece::kind::data)
      file_width = std::max(file_width, escaped_name(piece.origin.file.c_str()).size());
  }
  std::string text;
  for (const image_piece& piece : pieces) {
    std::string line = range_text(piece);
    line.resize(range_width, ' ');
    line += "  " + size_text(piece.end - piece.start, size_width) + "  " + what_text(piece, file_width);
    text += line + '\n';
  }
  return text;
}

void print_map_summary(const ov52_header& header, FILE* out) {
  uint32_t size = header.program_size.get();
  fprintf(out, "program address 0x%08x, size %u %s, ", header.program_address.get(), size,
          size == 1 ? "byte" : "bytes");
  display_checksum(&header, out);
}

}  // namespace ovpack
