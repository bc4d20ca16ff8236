// Programs for machines whose addresses count 16-bit words (TI C2000): the
// tool packs bytes at byte addresses, so the way out is a HEX that gives
// them, each word two bytes, low byte first, at twice its word address.
// The ELF and COFF refusals and the overlap error of a word-addressed HEX
// or S-record file name it alike.
#ifndef OVPACK_IMAGE_WORD_ADDRESSES_H_
#define OVPACK_IMAGE_WORD_ADDRESSES_H_

namespace ovpack {

inline constexpr const char* kByteAddressedHex =
    "convert the program to Intel HEX with byte addresses "
    "(hex2000 --intel -memwidth 8 -romwidth 8 -o app.hex app.out) and pack that";

}  // namespace ovpack

#endif  // OVPACK_IMAGE_WORD_ADDRESSES_H_
