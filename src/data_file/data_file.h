// The data file read by the Orvane device programmer: an 84-byte header
// followed by the program image, byte for byte.
//
// Header layout. Every multi-byte number is little-endian; there are no gaps.
//
//   offset size field            meaning
//   ------ ---- ---------------- ---------------------------------------------
//        0    4 signature        "OV52", no terminator
//        4    2 size             header length in bytes: 84
//        6    2 checksum         header checksum, see below
//        8    1 version          header version: 1
//        9   10 target_name      target device name, zero-filled; a name of
//                                all 10 bytes has no terminator
//       19    1 tvsrc_select     target VCC: 0 external, 1 = 1.8 V, 2 = 3.3 V
//       20    1 verify_select    0 verify off, 1 verify on
//       21    1 buzzer_select    0 buzzer off, 1 buzzer on
//       22    1 id_select        1 once a serial number or its address is set
//       23    1 security_select  1 once a password is set
//       24    4 program_address  top address of the user program
//       28    4 program_size     image length in bytes
//       32    2 program_checksum program checksum, see below
//       34    2 reserved         zero
//       36    4 id_address       serial number address
//       40   32 id               serial number: a 32-bit number in bytes
//                                40..43, or text of up to 32 bytes
//       72   12 pass             password, zero-filled; a password of all 12
//                                bytes has no terminator
//
// Checksums, both 16-bit sums of little-endian words modulo 65536:
//   checksum          covers bytes 0..83, all 42 header words, itself
//                     included; it is stored as the complement of the sum
//                     taken while it is zero, so the 42 words of a written
//                     header add up to 0xFFFF.
//   program_checksum  covers the image (bytes 84.. of the file), not
//                     complemented; an odd-length image has its last byte
//                     completed with 0xFF as the high byte of the last word.
#ifndef OVPACK_DATA_FILE_DATA_FILE_H_
#define OVPACK_DATA_FILE_DATA_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/little_endian.h"
#include "image/image.h"

namespace ovpack {

struct ov52_header {
  char signature[4];
  le16 size;
  le16 checksum;
  uint8_t version;
  char target_name[10];
  uint8_t tvsrc_select;
  uint8_t verify_select;
  uint8_t buzzer_select;
  uint8_t id_select;
  uint8_t security_select;
  le32 program_address;
  le32 program_size;
  le16 program_checksum;
  unsigned char reserved[2];
  le32 id_address;
  unsigned char id[32];
  char pass[12];
};

constexpr size_t kHeaderSize = 84;
static_assert(sizeof(ov52_header) == kHeaderSize, "the header is 84 bytes on disk");
static_assert(alignof(ov52_header) == 1, "the header has no padding");

// The fixed name of the data file, in the working directory.
extern const char kDataFileName[];

void ov52_header_initialize(ov52_header* header);

// Sum of the little-endian words of bytes[0..count), modulo 65536, starting
// at initial. With an odd count the last word takes its high byte from
// bytes[count], which must therefore be readable.
uint16_t checksum16(uint16_t initial, const unsigned char* bytes, size_t count);

// Adds count bytes of an image to its running program checksum: the one
// sum of the writer and of --verify. count is even except at the image's
// end, where the 0xFF fill byte is stored at block[count], which must
// therefore be writable. An even count leaves block[count] alone: it may be
// the first byte of the next block, which another thread is reading into.
inline uint16_t add_to_program_checksum(uint16_t checksum, unsigned char* block, size_t count) {
  if (count % 2 != 0)
    block[count] = 0xFF;
  return checksum16(checksum, block, count);
}

// Sum of the 42 header words, the stored checksum included.
uint16_t ov52_header_checksum(const ov52_header* header);

// The checksum the writer stores: the complement of the sum of the other 41
// words, so that all 42 add up to 0xFFFF.
uint16_t ov52_header_sealed_checksum(const ov52_header* header);

// The longest image a 32-bit program_size can describe.
constexpr uint64_t kMaxProgramSize = kMaxImageSize;

// The signature's four bytes escaped as the header dump escapes them,
// unquoted: what a report shows of a file that is not a data file.
std::string signature_text(const char* signature);

// Opens a data file and reads its header, leaving the stream at the first
// image byte. Null when the file cannot be read or holds fewer than 84
// bytes; *err says why.
FILE* open_data_file(const char* name, ov52_header* header, std::string* err);

// Reads the header of the named data file. Nothing in it is
// checked; false when the file cannot be read or holds fewer than 84 bytes.
bool load_header(const char* name, ov52_header* header, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_DATA_FILE_H_
