#include "image/elf/elf_image.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/quoting.h"
#include "image/elf/elf_sections.h"
#include "image/elf/elf_segments.h"
#include "image/elf/elf_tables.h"
#include "image/offset_cursor.h"
#include "platform/file_seek.h"

namespace ovpack {

namespace {

class elf_image : public file_image {
 public:
  using file_image::file_image;
  std::unique_ptr<block_cursor> cursor() override {
    return std::make_unique<offset_cursor>(file(), name(), &places);
  }
  // Each section (or segment) is a piece of the map, named by itself.
  bool same_piece(const data_block& last, const data_block& next) const override {
    return last.origin == next.origin;
  }
  std::vector<std::string> places;  // of each block
};

}  // namespace

std::unique_ptr<indexed_image> read_elf(FILE* file, const char* name, const section_selection& selection,
                                        std::string* err) {
  auto image = std::make_unique<elf_image>(file, name);
  elf_tables tables(file, name);
  if (!read_elf_tables(&tables, err))
    return nullptr;
  bool choosing = !selection.only.empty() || !selection.remove.empty();
  // A file without section headers has only its segments to give the image,
  // and no names to choose from: packing all of it after being told to
  // leave some out would put into flash what was meant to stay out.
  if (tables.sections.empty() && choosing) {
    *err = "image " + quoted_name(name) +
           " has no section headers to choose sections by: leave out --only-section and --remove-section "
           "to pack its PT_LOAD segments, or pack a file linked with its section headers";
    return nullptr;
  }
  bool ok = tables.sections.empty()
                ? add_segment_blocks(tables, &image->blocks, &image->places, &image->warnings, err)
                : add_section_blocks(tables, selection, image.get(), &image->places, err);
  if (!ok)
    return nullptr;
  return image;
}

std::unique_ptr<indexed_image> read_elf(FILE* file, const char* name, std::string* err) {
  return read_elf(file, name, section_selection{}, err);
}

}  // namespace ovpack
