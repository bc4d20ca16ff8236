// The tool on the firmware containers of other vendors: a DfuSe file packs
// to the data file of its elements, as the same bytes in Intel HEX do; a
// GBL container, a TI COFF file, and a file named like one of them or like
// an object file that holds something else are refused by name, with
// nothing written, also under --strict, and --format=raw still packs them
// byte for byte.
#include <string>
#include <vector>

#include "dfuse_files.h"
#include "end_to_end_support.h"
#include "image_records.h"

namespace {

// Each test builds its input in memory, writes it to the test's directory, runs the tool there and
// checks the exit status, the messages and the files left behind. The DfuSe test takes its
// reference from the tool itself, by first packing the same bytes from Intel HEX. refused_cases()
// is one table for two tests: one expects the exact refusal of each entry, the other packs the
// same bytes with --format=raw. Files with fixed names, ovpack.bin above all, are removed between
// runs, so that no check can pass on what an earlier run left.
class ForeignFormatsTest : public OvpackTest {};

// The low 16 bits are zero, so one type 04 record holding 0x0800 covers this address and the 64
// KiB from it.
constexpr std::uint32_t kFlash = 0x08000000;

// The Intel HEX of the bytes at address, 16 a record, under one type 04.
std::string intel_hex_of(const std::vector<std::pair<std::uint32_t, std::string>>& pieces) {
  // The upper half of the address is written once, so each piece must lie within 64 KiB of kFlash;
  // beyond that the 0xFFFF mask below would wrap it back to the start.
  std::string text = ihex_line(4, 0, ihex::upper(kFlash >> 16));
  for (const auto& [address, bytes] : pieces) {
    // The last record of a piece may be short, since substr stops at the end: 300 bytes give 18
    // records of 16 and one of 12.
    for (std::size_t at = 0; at < bytes.size(); at += 16)
      text += ihex_line(0, (address + at) & 0xFFFF, bytes.substr(at, 16));
  }
  return text + ihex_line(1, 0, "");
}

TEST_F(ForeignFormatsTest, DfusePacksAsTheSameBytesInIntelHex) {
  // Neither length is a multiple of 16, and the two pieces leave a gap between them, so short
  // records and filling are both exercised.
  const std::string a = pattern_bytes(300, 1, 7);
  const std::string b = pattern_bytes(77, 2, 7);
  dfuse::target t;
  t.elements = {{kFlash, a}, {kFlash + 0x400, b}};
  // The gap is expected as 0xFF: 1024 - 300 = 724 bytes of fill, then the 77 bytes of b, 1101
  // bytes in all.
  const std::string image = a + std::string(0x400 - a.size(), '\xFF') + b;
  WriteFile("firmware.hex", intel_hex_of({{kFlash, a}, {kFlash + 0x400, b}}));
  RunResult r = Run({"firmware.hex"});
  // Kept in memory as the reference for the DfuSe runs; the file itself is removed below, so a run
  // that writes nothing cannot match it.
  const std::string from_hex = ReadFile("ovpack.bin");
  expect_packed(r, from_hex, image, kFlash);
  std::remove(Path("firmware.hex").c_str());
  std::remove(Path("ovpack.bin").c_str());
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> args;
    RunOptions options;
  };
  const Case cases[] = {
      {"firmware.dfu", "firmware.dfu", {"firmware.dfu"}, {}},
      {"named otherwise, told by its content", "firmware.bin", {"firmware.bin"}, {}},
      {"--format=dfuse", "firmware.img", {"--format=dfuse", "firmware.img"}, {}},
      {"from standard input", "firmware.dfu", {"-"}, {.stdin_path = Path("firmware.dfu")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name changes with the case but the bytes do not. For the standard input case this is the
    // file that stdin_path opens, so it must exist before Run.
    WriteFile(c.name, dfuse::file({t}));
    std::vector<std::string> args = c.args;
    // With --strict and an empty standard error, the test also shows that a good DfuSe file draws
    // no warning.
    args.push_back("--strict");
    r = Run(args, c.options);
    EXPECT_EQ("", r.err);
    expect_packed(r, ReadFile("ovpack.bin"), image, kFlash);
    // The data file must agree with the one from Intel HEX, not only with the image worked out
    // above.
    expect_same_data_file(ReadFile("ovpack.bin"), from_hex);
    std::remove(Path(c.name).c_str());
    std::remove(Path("ovpack.bin").c_str());
  }
  // The loop removed its last input, so the file is written again for the --json run.
  WriteFile("firmware.dfu", dfuse::file({t}));
  r = Run({"--json", "firmware.dfu"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\"image_format\":\"dfuse\"")) << r.out;
}

// A COFF file header: version, sections, time stamp, symbol table pointer,
// symbols, optional header size, flags, target ID; then some bytes.
std::string coff_header(std::uint16_t version, std::uint16_t target) {
  // The fields add up to 22 bytes, low byte first. Only the version and the target ID vary between
  // cases; what follows is a pattern rather than real sections, so a refusal has to rest on the
  // header.
  std::string out;
  put_le(out, version, 2);
  put_le(out, 3, 2);
  put_le(out, 0x5F000000, 4);
  put_le(out, 0x1000, 4);
  put_le(out, 12, 4);
  put_le(out, 28, 2);
  put_le(out, 0x0103, 2);
  put_le(out, target, 2);
  return out + pattern_bytes(200, 5, 7);
}

// Gives eight lower-case digits with leading zeros, as the messages print a CRC: 0x171 becomes
// 0x00000171.
std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

// One input and the refusal it must get. The raw test ignores err and expects bytes back as the
// packed image.
struct Refused {
  const char* what;
  std::string name;
  std::string bytes;
  std::string err;  // without "ovpack: " and the line end
};

std::vector<Refused> refused_cases() {
  dfuse::target flash;
  flash.elements = {{kFlash, pattern_bytes(64, 3, 7)}};
  // Copied from flash and then given its own setting, name and address. The first target keeps its
  // defaults, which the two-target message below expects as setting 0 and 'Internal Flash'.
  dfuse::target options = flash;
  options.alternate_setting = 1;
  options.name = "Option Bytes";
  options.elements = {{0x1FFFC000, std::string(16, '\xAA')}};
  std::string bad_crc = dfuse::file({flash});
  // Offset 300 falls in the element's data, which follows 11 bytes of prefix, 274 of target prefix
  // and 8 of element header, so it starts at 293. The structure stays whole and only the CRC can
  // tell.
  bad_crc[300] ^= 0x01;
  // The data ends at 293 + 64 = 357 = 0x165, where the suffix starts. Its first 12 bytes count
  // towards the CRC, which is stored after them at 0x171. The expected message needs both values:
  // the stored one, from the unchanged bytes, and the one the changed bytes give.
  const std::string good_suffix = dfuse::file({flash}).substr(0x165, 12);
  // The four bytes are the tag 0x03a617eb with its low byte first, the value that the message for
  // a misnamed .gbl prints.
  std::string gbl = std::string("\xEB\x17\xA6\x03", 4) + pattern_bytes(60, 4, 7);
  const std::string coff_c28x =
      "convert the program to Intel HEX with byte addresses (hex2000 --intel -memwidth 8 -romwidth 8 -o "
      "app.hex "
      "app.out) and pack that";
  const std::string coff_msp430 =
      "convert it to Intel HEX with the toolchain's hex utility (hex430) with --intel and pack that, or "
      "build an "
      "ELF file (--abi=eabi)";
  const std::string gbl_way =
      "it is a Gecko bootloader upgrade container (often compressed or encrypted), not the bytes of flash; "
      "pack the .s37 or .hex file of the same build (Simplicity Studio writes them beside the .gbl)";
  // Starts with a space because it follows the quoted file name. The doubled backslash makes the
  // message show \177ELF as text.
  const std::string object =
      " is named like an object file but does not start like one (\\177ELF, or a TI COFF header for C28x or "
      "MSP430); give --format=raw to pack it raw";
  // Some entries are known by content under another name, as the GBL file called app.bin; others
  // only by their name, in upper case too. Target 0x97 has a well-formed COFF header but is
  // neither 0x9D (C28x) nor 0xA0 (MSP430), so it gets the same message as a .out of arbitrary
  // bytes.
  return {
      {"a DfuSe file with a byte changed", "firmware.dfu", bad_crc,
       "image 'firmware.dfu' at offset 0x171: the DFU suffix's CRC is " +
           hex8(dfuse::crc(dfuse::image({flash}) + good_suffix)) + ", the file's bytes give " +
           hex8(dfuse::crc(bad_crc.substr(0, 0x171))) +
           ": the file was damaged or changed after it was written (write it again)"},
      {"a DfuSe file of two targets", "firmware.dfu", dfuse::file({flash, options}),
       "image 'firmware.dfu' holds 2 targets, each a memory of its own, which one data file cannot tell "
       "apart: target 0 (alternate setting 0, 'Internal Flash', 0x08000000..0x0800003f) and target 1 "
       "(alternate setting 1, 'Option Bytes', 0x1fffc000..0x1fffc00f) (pack a DfuSe file of one target, or "
       "the build's Intel HEX or ELF file)"},
      {"a GBL file", "app.gbl", gbl,
       "image 'app.gbl' is a Silicon Labs GBL file, which is not read: " + gbl_way},
      {"a GBL file named otherwise", "app.bin", gbl,
       "image 'app.bin' is a Silicon Labs GBL file, which is not read: " + gbl_way},
      {"TI COFF version 2 for C28x", "app.out", coff_header(0xC2, 0x9D),
       "image 'app.out' is a TI COFF file for C28x, which is not read: " + coff_c28x},
      {"TI COFF version 1 for C28x, named otherwise", "app.bin", coff_header(0xC1, 0x9D),
       "image 'app.bin' is a TI COFF file for C28x, which is not read: " + coff_c28x},
      {"TI COFF for MSP430", "app.out", coff_header(0xC2, 0xA0),
       "image 'app.out' is a TI COFF file for MSP430, which is not read: " + coff_msp430},
      {"a .out of other content", "app.out", pattern_bytes(100, 6, 7), "image 'app.out'" + object},
      {"a .ABS of other content", "APP.ABS", pattern_bytes(100, 6, 7), "image 'APP.ABS'" + object},
      {"a .out of COFF for another target", "app.out", coff_header(0xC2, 0x97), "image 'app.out'" + object},
      {"a .gbl of other content", "app.gbl", pattern_bytes(100, 7, 7),
       "image 'app.gbl' is named like a Silicon Labs GBL file but does not start like one (0x03a617eb); give "
       "--format=raw to pack it raw"},
      {"a .dfu of other content", "app.dfu", pattern_bytes(100, 8, 7),
       "image 'app.dfu' is named like a DfuSe file but does not start like one (DfuSe and version 1); give "
       "--format=raw to pack it raw"},
  };
}

TEST_F(ForeignFormatsTest, RefusesContainersByNameAndWritesNothing) {
  for (const Refused& c : refused_cases()) {
    // The refusal is an error and not a warning, so the message and the status must be the same
    // with and without --strict.
    for (bool strict : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (strict ? ", --strict" : ""));
      WriteFile(c.name, c.bytes);
      std::vector<std::string> args = {c.name};
      if (strict)
        args.push_back("--strict");
      const RunResult r = Run(args);
      EXPECT_EQ("ovpack: " + c.err + "\n", r.err);
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("", r.out);
      // The input is the only file allowed to be there, which proves that no data file was
      // written. This is also why each input is removed before the next one.
      ExpectEntries({c.name});
      std::remove(Path(c.name).c_str());
    }
  }
}

TEST_F(ForeignFormatsTest, FormatRawStillPacksThemByteForByte) {
  for (const Refused& c : refused_cases()) {
    SCOPED_TRACE(c.what);
    WriteFile(c.name, c.bytes);
    const RunResult r = Run({"--format=raw", c.name});
    EXPECT_EQ("", r.err);
    // The whole file is the image, headers and suffix included, at address 0 as no -a is given.
    // The DfuSe file with the wrong CRC packs as well, since raw does not look inside.
    expect_packed(r, ReadFile("ovpack.bin"), c.bytes, 0);
    std::remove(Path(c.name).c_str());
    std::remove(Path("ovpack.bin").c_str());
  }
}

// A .out that starts like ELF is an ELF file to the ELF reader, whatever
// its machine; the object-file name refuses only what is neither.
TEST_F(ForeignFormatsTest, AnElfNamedOutIsReadAsElf) {
  // The literal is split because a hex escape takes every hex digit after it: in one piece, the E
  // of ELF would be read as part of \x7f.
  std::string elf =
      "\x7f"
      "ELF";
  // All fields after the magic are zero, so the reader has to refuse the file; what counts is
  // which message it gives.
  elf += std::string(60, '\0');
  WriteFile("app.out", elf);
  const RunResult r = Run({"app.out"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(std::string::npos, r.err.find("object file")) << r.err;
  // Position 0 means that the message starts with this text. The offset's digits are left open.
  EXPECT_EQ(0u, r.err.find("ovpack: image 'app.out' offset 0x")) << r.err;
  ExpectEntries({"app.out"});
}

// --extract writes none of these formats: an output named like one is
// refused as .elf and .uf2 are, with nothing written; --format=raw writes
// the bytes under any name.
TEST_F(ForeignFormatsTest, ExtractRefusesTheirNames) {
  WriteFile("i.bin", pattern_bytes(100, 9, 7));
  // An ASSERT, because every run below extracts from d.ovp.
  ASSERT_EQ(0, Run({"i.bin", "--output=d.ovp"}).status);
  const std::pair<const char*, const char*> names[] = {
      {"x.dfu", "a DfuSe file"},
      {"x.gbl", "a Silicon Labs GBL file"},
      {"x.out", "an object file"},
      {"x.abs", "an object file"},
  };
  for (const auto& [name, title] : names) {
    SCOPED_TRACE(name);
    const RunResult r = Run({"--extract", "d.ovp", std::string("--output=") + name});
    // Status 2 marks a usage error, unlike the 1 given for refused image contents.
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(std::string("ovpack: --extract writes raw bytes, Intel HEX, S-record or TI-TXT, and '") + name +
                  "' is named like " + title +
                  ": name it .bin, .hex or .s19, or give --format=raw (see ovpack --help)\n",
              r.err);
    ExpectEntries({"d.ovp", "i.bin"});
  }
  const RunResult raw = Run({"--extract", "d.ovp", "--output=x.out", "--format=raw"});
  EXPECT_EQ(0, raw.status) << raw.err;
  // Extracting gives back the 100 bytes that were packed, under the name that was refused without
  // --format=raw.
  EXPECT_EQ(pattern_bytes(100, 9, 7), ReadFile("x.out"));
}

}  // namespace
