/*
 * Writes DfuSe files into a scratch directory with the dfuse helpers, reads them back through
 * read_image, and compares the image or the error text. Good files are also decoded by an
 * independent Python script, so that a mistake shared by the test's writer and the reader would
 * show. Bad files are made by altering one good file whose offsets are worked out below, and the
 * messages are matched whole, offsets included. One test uses read_dfuse and its block cursor
 * directly, to change the file between indexing and reading. The file names are relative, so a
 * scratch directory must exist before a helper writes.
 */
#include "image/dfuse_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dfuse_files.h"
#include "image_test_support.h"

using namespace ovpack;

namespace {

// A reader of DfuSe files apart from the tool's and from dfuse_files.h: it
// checks the CRC with zlib's crc32 and writes the elements' bytes, gaps
// 0xFF, from the lowest address, which it prints.
constexpr const char* kReferenceReader = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
body, suffix = data[:-16], data[-16:]
assert suffix[8:12] == b'UFD\x10', 'suffix'
assert struct.unpack('<I', suffix[12:])[0] == ~zlib.crc32(data[:-4]) & 0xffffffff, 'crc'
sig, version, size, targets = struct.unpack('<5sBIB', body[:11])
assert sig == b'DfuSe' and version == 1 and size == len(body) and targets == 1
at = 11
flash = {}
for _ in range(targets):
    sig, alt, named, name, tsize, count = struct.unpack('<6sBI255sII', body[at:at + 274])
    assert sig == b'Target'
    at += 274
    end = at + tsize
    for _ in range(count):
        address, esize = struct.unpack('<II', body[at:at + 8])
        for i, b in enumerate(body[at + 8:at + 8 + esize]):
            flash[address + i] = b
        at += 8 + esize
    assert at == end
low, high = min(flash), max(flash)
open(sys.argv[2], 'wb').write(bytes(flash.get(a, 0xff) for a in range(low, high + 1)))
print(low)
)";

// What the shell command prints.
std::string output_of(const std::string& command) {
  // EXPECT is used here because gtest's ASSERT macros return without a value and cannot stand in a
  // function that returns a string. A null pipe therefore has to be guarded against in the lines
  // below.
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(nullptr, pipe) << command;
  std::string out;
  char chunk[256];
  for (size_t n; pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    out.append(chunk, n);
  // An exit status other than 0 fails the test, which is how a failed assert in the Python reader
  // is noticed.
  EXPECT_EQ(0, pipe ? pclose(pipe) : -1) << command;
  return out;
}

// The reference reader's result: the bytes from the lowest address to the highest, and that lowest
// address as start.
struct reference_image {
  std::string bytes;
  uint32_t start;
};

// Leaves reference.py and reference.bin in the current directory and overwrites those of an
// earlier call. The name goes to the shell in single quotes, so it must contain none.
reference_image python_reading(const std::string& name) {
  write_file("reference.py", kReferenceReader);
  std::string out = output_of("python3 reference.py '" + name + "' reference.bin");
  // The leading "0" makes empty output parse as 0 instead of throwing, after output_of has already
  // recorded the failure. std::stoul reads base 10 by default, so the zero does not make the
  // number octal, and parsing stops at the newline that print adds.
  return {read_file("reference.bin"), static_cast<uint32_t>(std::stoul("0" + out))};
}

// Lower-case hex with 8 digits, the form in which the expected messages give CRCs.
std::string hex8(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

// Writes bytes as fw.dfu, replacing the last case's file, and returns the error of reading it. The
// fault must be found before the image counts as opened; one that showed up only while the bytes
// were being read fails the test even if its text is right.
std::string error_of(const std::string& bytes, image_format format = image_format::automatic) {
  write_file("fw.dfu", bytes);
  read_result got = read_image("fw.dfu", format);
  EXPECT_FALSE(got.opened) << "found only when the bytes were read";
  return got.err;
}

TEST(DfuseImage, GivesTheImageItWasWrittenFrom) {
  SKIP_WITHOUT("python3");
  scratch_directory dir;
  const std::string a = pattern_bytes(700, 11);
  const std::string b = pattern_bytes(300, 12);
  const uint32_t at = 0x08000000;
  struct shape {
    const char* what;
    std::vector<dfuse::element> elements;
    std::string name;  // of the target; empty: not named
    uint32_t start;
    std::string image;
  };
  // With a of 700 bytes, b at + 1000 leaves 300 bytes of fill, while b at + 700 follows directly.
  // The empty element at address 0 must not pull the start down to 0. The overlapping element
  // repeats bytes 100..149 of a, so the two agree. The last element's final byte is at 0xFFFFFFFF,
  // the highest address that fits in 32 bits.
  const shape shapes[] = {
      {"one element", {{at, a}}, "Internal Flash", at, a},
      {"two elements with a gap",
       {{at, a}, {at + 1000, b}},
       "Internal Flash",
       at,
       a + std::string(300, '\xFF') + b},
      {"two elements in reverse address order", {{at + 700, b}, {at, a}}, "", at, a + b},
      {"an empty element among them", {{at, a}, {0, ""}, {at + 700, b}}, "Internal Flash", at, a + b},
      {"two elements over the same bytes", {{at, a}, {at + 100, a.substr(100, 50)}}, "", at, a},
      {"an element that ends at 4 GiB", {{0xFFFFFF00, a.substr(0, 256)}}, "", 0xFFFFFF00, a.substr(0, 256)},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.what);
    dfuse::target t;
    t.elements = s.elements;
    t.name = s.name;
    write_file("fw.dfu", dfuse::file({t}));
    read_result got = read_image("fw.dfu");
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(image_format::dfuse, got.format);
    EXPECT_EQ(s.start, got.start);
    EXPECT_EQ(s.image, got.bytes);
    // Checked a second time against the Python reading, since the row's expected image says
    // nothing about whether the written file itself is well formed.
    reference_image reference = python_reading("fw.dfu");
    EXPECT_EQ(reference.start, got.start);
    EXPECT_EQ(reference.bytes, got.bytes);
  }
}

// The CRC this file's writer computes bit by bit is the one zlib gives,
// inverted: its complement, for the bytes of a whole file.
TEST(DfuseImage, TheTestWritersCrcIsZlibsInverted) {
  SKIP_WITHOUT("python3");
  scratch_directory dir;
  dfuse::target t;
  t.elements = {{0x08000000, pattern_bytes(3000, 5)}};
  std::string file = dfuse::file({t});
  // The last 4 bytes are the CRC field itself, which the CRC does not cover, so zlib is given the
  // file without them.
  write_file("fw.dfu", file.substr(0, file.size() - 4));
  std::string zlib = output_of("python3 -c \"import zlib; print(zlib.crc32(open('fw.dfu', 'rb').read()))\"");
  EXPECT_EQ(~dfuse::crc(file.substr(0, file.size() - 4)), static_cast<uint32_t>(std::stoul("0" + zlib)));
}

TEST(DfuseImage, RefusesMalformedFilesWithThePlaceAtFault) {
  scratch_directory dir;
  const std::string a = pattern_bytes(64, 21);
  dfuse::target good;
  good.elements = {{0x08000000, a}, {0x08000100, a}};
  // The prefix takes 11 bytes, the target's prefix 274, each element 8 +
  // 64: element 1 starts at 0x165, the suffix at 0x1ad, its CRC at 0x1b9.
  auto target = [&](auto change) {
    // Works on a copy, so a change made for one case does not reach the next. The change is made
    // before the file is written, so the suffix's CRC fits the altered content and the altered
    // field is what gets reported.
    dfuse::target t = good;
    change(t);
    return t;
  };
  // body is the DfuSe image alone, 429 bytes (0x1ad); whole adds the 16-byte suffix and is 445
  // bytes long.
  std::string body = dfuse::image({good});
  std::string whole = dfuse::with_suffix(body);
  std::string bad_data = whole;
  // Element 0's data start at 0x125, after 11 + 274 + 8 bytes, so this flips a bit in its byte 11.
  bad_data[0x130] ^= 1;
  std::string bad_crc = whole;
  // The CRC is stored low byte first, so the last byte holds its top bits and the expected message
  // shows the CRC with 0x80000000 flipped.
  bad_crc[bad_crc.size() - 1] ^= 0x80;
  std::string bad_ufd = whole;
  // The suffix holds "UFD" from its byte 8, so byte 9 is the F. The CRC no longer fits either, yet
  // the message expected is the one about the signature, which must therefore be checked first.
  bad_ufd[body.size() + 9] = 'X';
  struct malformed {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const std::string at = "image 'fw.dfu' ";
  // Many cases miss a limit by one. 26 bytes is one less than prefix plus suffix (11 + 16). Sizes
  // 428 and 445 are the true 429 less one and plus the suffix. The elements take 2 * 72 = 144
  // bytes, so 145 runs over. 64 bytes from 0xFFFFFFC1 end at 0x100000000, one address too far.
  // With no target counted, 429 - 11 = 418 bytes are left over.
  const malformed cases[] = {
      {"too short for a prefix and a suffix", whole.substr(0, 26),
       at + "is 26 bytes, too short for a DfuSe file (an 11-byte prefix and a 16-byte DFU suffix; was it cut "
            "short?)"},
      {"no suffix", body,
       at + "at offset 0x1ad: the file ends where its prefix says the DfuSe image ends, without the 16-byte "
            "DFU suffix (write the file again with its suffix)"},
      {"the suffix damaged", bad_ufd,
       at +
           "at offset 0x1ad: no DFU suffix: the last 16 bytes do not hold \"UFD\" and the length 16 (was the "
           "file cut short or added to?)"},
      {"a plain DFU suffix", dfuse::with_suffix(body, 0x0100),
       at +
           "at offset 0x1b3: the DFU suffix gives DFU version 0x0100, not 0x011a as a DfuSe file does (write "
           "the suffix again for DfuSe)"},
      {"the prefix's size one byte short", dfuse::with_suffix(dfuse::image({good}, 428)),
       at + "at offset 0x6: the prefix gives the DfuSe image as 428 bytes, the file holds 429 before its "
            "16-byte suffix (was it cut short or added to?)"},
      {"the prefix's size counting the suffix", dfuse::with_suffix(dfuse::image({good}, 445)),
       at + "at offset 0x6: the prefix gives the DfuSe image as 445 bytes, the file holds 429 before its "
            "16-byte suffix (was it cut short or added to?)"},
      {"a data byte changed", bad_data,
       at + "at offset 0x1b9: the DFU suffix's CRC is " + hex8(dfuse::crc(whole.substr(0, 0x1b9))) +
           ", the file's bytes give " + hex8(dfuse::crc(bad_data.substr(0, 0x1b9))) +
           ": the file was damaged or changed after it was written (write it again)"},
      {"the CRC changed", bad_crc,
       at + "at offset 0x1b9: the DFU suffix's CRC is " +
           hex8(dfuse::crc(whole.substr(0, 0x1b9)) ^ 0x80000000) + ", the file's bytes give " +
           hex8(dfuse::crc(whole.substr(0, 0x1b9))) +
           ": the file was damaged or changed after it was written (write it again)"},
      {"two targets counted, one written", dfuse::with_suffix(dfuse::image({good}, -1, 2)),
       at + "target 1 at offset 0x1ad: the target's 274-byte prefix runs past the end of the DfuSe image at "
            "0x1ad (does the prefix count more targets than the file holds?)"},
      {"no target counted", dfuse::with_suffix(dfuse::image({good}, -1, 0)),
       at + "at offset 0xb: 418 bytes after the last target, before the DFU suffix (the prefix counts 0 "
            "targets; was the file added to?)"},
      {"no target signature", dfuse::file({target([](dfuse::target& t) { t.signature = "Tarjet"; })}),
       at + "target 0 at offset 0xb: no \"Target\" signature where the target starts (do the sizes before it "
            "say more or less than they hold?)"},
      {"an element fewer counted", dfuse::file({target([](dfuse::target& t) { t.count = 1; })}),
       at + "target 0 at offset 0xb: the target gives its elements as 144 bytes, its 1 elements take 72 (was "
            "the file put together by hand?)"},
      {"an element more counted", dfuse::file({target([](dfuse::target& t) { t.count = 3; })}),
       at + "target 0 element 2 at offset 0x1ad: the element's address and size run past the end of the "
            "target at 0x1ad (does the target count more elements than it holds?)"},
      {"the target's size past the file", dfuse::file({target([](dfuse::target& t) { t.size = 145; })}),
       at + "target 0 at offset 0xb: the target gives its elements as 145 bytes, which run past the end of "
            "the DfuSe image at 0x1ad (was the file cut short?)"},
      {"an element past the target", dfuse::file({target([](dfuse::target& t) { t.elements[1].size = 65; })}),
       at + "target 0 element 1 at offset 0x165: the element's 65 bytes run past the end of the target at "
            "0x1ad (was the file cut short?)"},
      {"an element past 4 GiB",
       dfuse::file({target([](dfuse::target& t) { t.elements[1].address = 0xFFFFFFC1; })}),
       at + "target 0 element 1 at offset 0x165: the element's bytes at 0xffffffc1..0x100000000 lie at or "
            "beyond 4 GiB"},
  };
  for (const malformed& m : cases) {
    SCOPED_TRACE(m.what);
    EXPECT_EQ(m.message, error_of(m.bytes));
  }
}

// Alternate settings are memories of their own: the file is refused with
// each target, its name and where its data lie.
TEST(DfuseImage, RefusesMoreThanOneTargetNamingThem) {
  // The first target keeps the writer's default name and alternate setting. Its range runs from
  // its lowest to its highest byte, across the gap between its elements: 0x08004000 + 16 - 1 =
  // 0x0800400f.
  scratch_directory dir;
  dfuse::target flash;
  flash.elements = {{0x08000000, pattern_bytes(100, 1)}, {0x08004000, pattern_bytes(16, 2)}};
  dfuse::target options;
  options.alternate_setting = 1;
  options.name = "Option Bytes";
  options.elements = {{0x1FFFC000, pattern_bytes(16, 3)}};
  // With alternate setting 3 in third place, the message must give both numbers, 2 for the
  // position and 3 for the setting. An empty name is left out, and no elements read as "no data".
  dfuse::target none;
  none.alternate_setting = 3;
  none.name = "";
  EXPECT_EQ(
      "image 'fw.dfu' holds 3 targets, each a memory of its own, which one data file cannot tell apart: "
      "target 0 "
      "(alternate setting 0, 'Internal Flash', 0x08000000..0x0800400f), target 1 (alternate setting 1, "
      "'Option "
      "Bytes', 0x1fffc000..0x1fffc00f) and target 2 (alternate setting 3, no data) (pack a DfuSe file of one "
      "target, or the build's Intel HEX or ELF file)",
      error_of(dfuse::file({flash, options, none})));
}

// Asking for the format and having it detected fail differently: with the format given, the
// missing prefix is the error; with automatic, the .dfu name does not match the content and the
// message offers raw.
TEST(DfuseImage, FormatDfuseRefusesOtherContent) {
  scratch_directory dir;
  EXPECT_EQ(
      "image 'fw.dfu' at offset 0x0: no DfuSe prefix (\"DfuSe\" and version 1): not a DfuSe file (give "
      "--format=auto)",
      error_of(std::string(100, 'x'), image_format::dfuse));
  // Version 2 is no DfuSe file by its content either.
  std::string v2 = dfuse::file({dfuse::target{}});
  // Byte 5 is the version, right after the five letters of "DfuSe".
  v2[5] = 2;
  EXPECT_EQ(
      "image 'fw.dfu' is named like a DfuSe file but does not start like one (DfuSe and version 1); give "
      "--format=raw to pack it raw",
      error_of(v2));
}

// A target without elements is well formed, so the refusal comes from having nothing to pack and
// not from a format fault.
TEST(DfuseImage, ATargetOfNoDataHoldsNoImage) {
  scratch_directory dir;
  EXPECT_EQ("image 'fw.dfu' holds no data", error_of(dfuse::file({dfuse::target{}})));
}

// The elements' bytes are read again in the second pass: a file cut after
// the first one has changed.
TEST(DfuseImage, ImageCutAfterItWasIndexed) {
  scratch_directory dir;
  dfuse::target t;
  t.elements = {{0x08000000, pattern_bytes(100000, 4)}};
  write_file("fw.dfu", dfuse::file({t}));
  std::string err;
  // Indexing succeeds on the whole file and records where the single block's data start: 11 + 274
  // + 8 = 293.
  std::unique_ptr<indexed_image> image = read_dfuse(fopen("fw.dfu", "rb"), "fw.dfu", &err);
  ASSERT_NE(nullptr, image) << err;
  ASSERT_EQ(1u, image->blocks.size());
  EXPECT_EQ(11u + 274 + 8, image->blocks[0].offset);
  // The file is shortened in place, so a handle that is already open sees the cut too. Of the
  // 100000 data bytes only 50000 - 293 = 49707 are left.
  ASSERT_EQ(0, truncate("fw.dfu", 50000));
  std::unique_ptr<block_cursor> cursor = image->cursor();
  std::string bytes(100000, '\0');
  // The seek still succeeds because the block's first byte lies before the cut; the read is what
  // comes up short.
  ASSERT_TRUE(cursor->seek(image->blocks[0], 0, &err)) << err;
  EXPECT_FALSE(cursor->read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), &err));
  EXPECT_EQ("image 'fw.dfu' changed while it was being read", err);
  EXPECT_EQ("element 0", cursor->place());
  // After the failed read the image as a whole must not finish successfully either.
  EXPECT_FALSE(image->finish(&err));
}

TEST(DfuseImage, IsToldByItsPrefix) {
  struct head {
    std::string bytes;
    bool dfuse;
  };
  // Six bytes are enough to decide: the five letters, case-sensitive, and version 1. "DfuSe" alone
  // lacks the version and counts as raw. The explicit length 11 keeps the zero bytes, at which a
  // string built from the bare literal would stop.
  const head heads[] = {
      {std::string("DfuSe\x01", 6), true},  {std::string("DfuSe\x01\0\0\0\0\0", 11), true},
      {std::string("DfuSe\x02", 6), false}, {"DfuSe", false},
      {std::string("dfuse\x01", 6), false},
  };
  for (const head& h : heads) {
    SCOPED_TRACE(h.bytes);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(h.bytes.data());
    EXPECT_EQ(h.dfuse ? image_format::dfuse : image_format::raw, detect_image_format(bytes, h.bytes.size()));
  }
}

}  // namespace
