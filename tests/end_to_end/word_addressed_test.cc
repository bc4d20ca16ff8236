// The tool on programs of machines that address 16-bit words: their ELF
// files are refused by machine, with the converter that writes byte
// addresses; a HEX or S-record file of word addresses, whose records each
// overlap the next when read as bytes, is refused with that cause named;
// and the HEX of byte addresses the refusals point to packs.
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

class WordAddressedTest : public OvpackTest {};

void put(std::string* out, size_t at, std::uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i)
    (*out)[at + i] = static_cast<char>(value >> (8 * i));
}

// A little-endian ELF32 executable of machine with two PT_LOAD segments as
// XC16 links code and data: at word addresses, which read as bytes put the
// second (0x10 bytes at 0x1008) inside the first (0x40 bytes at 0x1000).
std::string two_segment_elf(std::uint16_t machine) {
  std::string elf(0x100, '\0');
  elf.replace(0, 7,
              "\x7f"
              "ELF\x01\x01\x01");
  put(&elf, 16, 2, 2);  // ET_EXEC
  put(&elf, 18, machine, 2);
  put(&elf, 20, 1, 4);
  put(&elf, 28, 52, 4);  // e_phoff
  put(&elf, 40, 52, 2);
  put(&elf, 42, 32, 2);
  put(&elf, 44, 2, 2);  // e_phnum
  const std::uint32_t segments[2][3] = {{0x80, 0x1000, 0x40}, {0xC0, 0x1008, 0x10}};
  for (size_t i = 0; i < 2; ++i) {
    const size_t at = 52 + 32 * i;
    put(&elf, at, 1, 4);  // PT_LOAD
    put(&elf, at + 4, segments[i][0], 4);
    put(&elf, at + 8, segments[i][1], 4);
    put(&elf, at + 12, segments[i][1], 4);
    put(&elf, at + 16, segments[i][2], 4);
    put(&elf, at + 20, segments[i][2], 4);
  }
  elf.replace(0x80, 0x40, std::string(0x40, '\x11'));
  elf.replace(0xC0, 0x10, std::string(0x10, '\x22'));
  return elf;
}

// n 16-bit words from word first on, word w holding 0xa500 + w: two bytes
// each, low byte first, as the words lie in a C2000's memory.
std::string words(unsigned first, unsigned n) {
  std::string bytes;
  for (unsigned w = first; w < first + n; ++w) {
    bytes += static_cast<char>(w & 0xFF);
    bytes += static_cast<char>(0xA5);
  }
  return bytes;
}

const std::string kHex2000 =
    "convert the program to Intel HEX with byte addresses (hex2000 --intel -memwidth 8 -romwidth 8 -o "
    "app.hex "
    "app.out) and pack that";

TEST_F(WordAddressedTest, RefusesWordAddressedFilesWithTheCauseAndWritesNothing) {
  // Records of 8 words at their word addresses, as hex2000 writes them by
  // default: word 4's low byte (0x04) and word 8's (0x08) meet at byte
  // address 8.
  std::string hex, srec;
  for (unsigned w = 0; w < 32; w += 8) {
    hex += ihex_line(0, w, words(w, 8));
    srec += srec_line(1, 2, w, words(w, 8));
  }
  const std::string half =
      " put different bytes at 0x00000008; the records advance by half their length, "
      "as in a file of 16-bit word addresses: " +
      kHex2000 + "\n";
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    std::string err;
  };
  const Case cases[] = {
      {"ELF machine 118", "app.elf", two_segment_elf(118),
       "ovpack: image 'app.elf' offset 0x12: ELF machine 118 (Microchip dsPIC/PIC24) addresses 16-bit words, "
       "not bytes: convert it with xc16-bin2hex and pack the HEX\n"},
      {"ELF machine 141", "app.out", two_segment_elf(141),
       "ovpack: image 'app.out' offset 0x12: ELF machine 141 (TI C2000) addresses 16-bit words, not bytes: " +
           kHex2000 + "\n"},
      {"HEX of word addresses", "app.hex", hex + ihex_line(1, 0, ""),
       "ovpack: image 'app.hex': line 1 and line 2" + half},
      {"S-records of word addresses", "app.s19", srec + srec_line(9, 2, 0, ""),
       "ovpack: image 'app.s19': line 1 and line 2" + half},
      // One record over another's second half, among ordinary records:
      // no word addresses claimed.
      {"an ordinary overlap", "app.hex",
       ihex_line(0, 0x100, std::string(16, 'a')) + ihex_line(0, 0x108, std::string(16, 'b')) +
           ihex_line(0, 0x200, std::string(16, 'a')) + ihex_line(1, 0, ""),
       "ovpack: image 'app.hex': line 1 and line 2 put different bytes at 0x00000108\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.name, c.bytes);
    const RunResult r = Run({c.name});
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    ExpectEntries({c.name});
    std::remove(Path(c.name).c_str());
  }
  // The same segments on a byte-addressed machine (ARM): the plain overlap.
  WriteFile("app.elf", two_segment_elf(40));
  const RunResult arm = Run({"app.elf"});
  EXPECT_EQ(1, arm.status);
  EXPECT_NE(std::string::npos, arm.err.find("put different bytes at 0x00001008")) << arm.err;
  EXPECT_EQ(std::string::npos, arm.err.find("16-bit words")) << arm.err;
}

// What the refusals point to: hex2000 --intel -memwidth 8 -romwidth 8
// writes each word as two bytes, low byte first, at twice its word address.
// Such a HEX (words 0x8000 on, 0x10000 as bytes) packs those bytes there.
TEST_F(WordAddressedTest, PacksTheHexOfByteAddresses) {
  const std::string bytes = words(0x8000, 100);
  std::string hex = ihex_line(4, 0, std::string("\x00\x01", 2));
  for (size_t at = 0; at < bytes.size(); at += 32)
    hex += ihex_line(0, static_cast<unsigned>(at), bytes.substr(at, 32));
  WriteFile("app.hex", hex + ihex_line(1, 0, ""));
  const RunResult r = Run({"app.hex"});
  EXPECT_EQ("", r.err);
  expect_packed(r, ReadFile("ovpack.bin"), bytes, 0x10000);
}

}  // namespace
