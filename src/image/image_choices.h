// What goes into the image beyond the main image file's own data: more
// images merged in, address ranges kept or dropped, ELF sections chosen,
// padding up to an address. The command line and option files fill it in;
// the image layer applies it to every input.
#ifndef OVPACK_IMAGE_IMAGE_CHOICES_H_
#define OVPACK_IMAGE_IMAGE_CHOICES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovpack {

// [start, end): end is exclusive, so 0x100000000 ends a range at the top
// of the address space.
struct address_range {
  uint64_t start = 0;
  uint64_t end = 0;
};

// Another image merged into the main one (--add=FILE or FILE@ADDRESS). A
// raw image carries no address of its own and needs one.
struct added_image {
  std::string name;
  bool address_given = false;
  uint32_t address = 0;
};

// Which ELF sections go into the image: --only-section and --remove-section
// patterns ('*' and '?' wildcards, matched against the whole name).
struct section_selection {
  std::vector<std::string> only{};    // when any, only sections matching one of them
  std::vector<std::string> remove{};  // sections matching one are left out
};

struct image_choices {
  std::vector<added_image> added;
  std::vector<address_range> crops;     // when any, only data inside one is kept
  std::vector<address_range> excludes;  // data inside one is dropped, after the crops
  section_selection sections;
  std::optional<uint32_t> uf2_family;  // when given, only the UF2 blocks of this family
  bool pad_to_given = false;
  uint64_t pad_to = 0;        // 0xFF after the data up to here, exclusive
  bool lpc_checksum = false;  // --lpc-checksum: the NXP LPC vector checksum set at 0x1C

  // Anything that takes the image through the image model, raw ones too.
  bool any() const {
    return !added.empty() || !crops.empty() || !excludes.empty() || pad_to_given || lpc_checksum;
  }
};

}  // namespace ovpack

#endif  // OVPACK_IMAGE_IMAGE_CHOICES_H_
