#include "image/image_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "image_test_support.h"

using namespace ovpack;

namespace {

TEST(ImageFormat, ParsesTheWholeName) {
  struct row {
    const char* text;
    bool ok;
    image_format format;
  };
  const row rows[] = {
      {"auto", true, image_format::automatic}, {"raw", true, image_format::raw},
      {"ihex", true, image_format::intel_hex}, {"srec", true, image_format::srecord},
      {"elf", true, image_format::elf},        {"", false, image_format::raw},
      {"hex", false, image_format::raw},       {"ihex2", false, image_format::raw},
      {"ELF", false, image_format::raw},       {"el", false, image_format::raw},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    image_format format = image_format::raw;
    EXPECT_EQ(r.ok, parse_image_format(r.text, &format));
    EXPECT_EQ(r.format, format);
  }
}

TEST(ImageFormat, TellsTheFormatByTheFirstBytes) {
  struct row {
    std::string head;
    image_format format;
  };
  const row rows[] = {
      {"\x7f"
       "ELF\x01\x01",
       image_format::elf},
      {"\x7f"
       "EL",
       image_format::raw},
      {":10000000", image_format::intel_hex},
      {":1", image_format::raw},
      {"\xEF\xBB\xBF\r\n \t\n:0a", image_format::intel_hex},
      {":G0", image_format::raw},
      {"S1130000", image_format::srecord},
      {"\n\nS00F", image_format::srecord},
      {"S113", image_format::srecord},
      // The type digits' ends, and the characters either side of them.
      {"S903", image_format::srecord},
      {"S003", image_format::srecord},
      {"S:03", image_format::raw},
      {"S/03", image_format::raw},
      {"SX13", image_format::raw},
      {"s113", image_format::raw},
      {"S1", image_format::raw},
      {"", image_format::raw},
      {std::string("\0\x10\x20", 3), image_format::raw},
      {"\xEF\xBB\xBF", image_format::raw},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.head);
    EXPECT_EQ(r.format,
              detect_image_format(reinterpret_cast<const unsigned char*>(r.head.data()), r.head.size()));
  }
}

TEST(ImageFormat, KnowsTheExtensionsInAnyCase) {
  struct row {
    const char* name;
    image_format format;
  };
  const row rows[] = {
      {"app.hex", image_format::intel_hex}, {"APP.HEX", image_format::intel_hex},
      {"a.ihx", image_format::intel_hex},   {"a.iHeX", image_format::intel_hex},
      {"a.s19", image_format::srecord},     {"a.S28", image_format::srecord},
      {"a.s37", image_format::srecord},     {"a.srec", image_format::srecord},
      {"a.mot", image_format::srecord},     {"a.elf", image_format::elf},
      {"a.AXF", image_format::elf},         {"app.bin", image_format::raw},
      {"hex", image_format::raw},           {"app.hex.bin", image_format::raw},
      {"app.s1", image_format::raw},        {".hex", image_format::intel_hex},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.format, named_image_format(r.name));
  }
}

TEST(ImageFormat, LeavesRawImagesToTheCallerAndRefusesRawNamedLikeAFormat) {
  scratch_directory dir;
  write_file("app.bin", std::string("\0\1\2", 3));
  write_file("hex.txt", ":00000001FF\n");
  struct row {
    const char* name;
    std::string bytes;
    image_format requested;
    std::string message;  // empty: raw
  };
  const row rows[] = {
      {"app.bin", std::string("\0\1\2", 3), image_format::automatic, ""},
      {"app.hex", std::string("\0\1\2", 3), image_format::raw, ""},
      {"app.hex", std::string("\0\1\2", 3), image_format::automatic,
       "image 'app.hex' is named like an Intel HEX file but does not start like one (':' and hex digits); "
       "give "
       "--format=raw to pack it raw"},
      {"APP.S19", "x", image_format::automatic,
       "image 'APP.S19' is named like an S-record file but does not start like one ('S', a digit and hex "
       "digits); give --format=raw to pack it raw"},
      {"app.axf", "", image_format::automatic,
       "image 'app.axf' is named like an ELF file but does not start like one (\\177ELF); give --format=raw "
       "to "
       "pack it raw"},
      {"app.bin", std::string("\0\1\2", 3), image_format::intel_hex,
       "image 'app.bin' line 1: '\\000' where a record starts with ':'"},
      {"app.bin", std::string("\0\1\2", 3), image_format::elf,
       "image 'app.bin' offset 0x0: the ELF identification runs past the end of the file (3 bytes)"},
      {"missing.hex", "", image_format::automatic,
       "cannot open image 'missing.hex': No such file or directory"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (std::string(r.name) != "missing.hex")
      write_file(r.name, r.bytes);
    opened_image opened;
    std::string err;
    bool ok = open_image(r.name, r.requested, {}, &opened, &err);
    EXPECT_EQ(r.message, err);
    EXPECT_EQ(r.message.empty(), ok);
    if (ok) {
      EXPECT_EQ(image_format::raw, opened.format);
      EXPECT_EQ(nullptr, opened.raw_pipe);
    }
  }
}

TEST(ImageFormat, TextFromAPipeNeedsASeekableFile) {
  scratch_directory dir;
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const std::string text = ":0100000041BE\n:00000001FF\n";
  ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fds[1], text.data(), text.size()));
  close(fds[1]);
  std::string name = "/dev/fd/" + std::to_string(fds[0]);
  opened_image opened;
  std::string err;
  EXPECT_FALSE(open_image(name.c_str(), image_format::automatic, {}, &opened, &err));
  EXPECT_EQ(
      "image '" + name + "' is an Intel HEX file, which is read twice and needs a seekable file, not a pipe",
      err);
  close(fds[0]);
}

// A raw image from a pipe hands over the bytes read to tell its format
// first, then the rest of the stream.
TEST(ImageFormat, HandsBackTheHeadOfARawPipe) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const std::string bytes = pattern_bytes(700, 9);
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fds[1], bytes.data(), bytes.size()));
  close(fds[1]);
  std::string name = "/dev/fd/" + std::to_string(fds[0]);
  opened_image opened;
  std::string err;
  ASSERT_TRUE(open_image(name.c_str(), image_format::automatic, {}, &opened, &err)) << err;
  ASSERT_NE(nullptr, opened.raw_pipe);
  std::string all;
  unsigned char chunk[256];
  size_t n;
  while (opened.raw_pipe->read(chunk, sizeof chunk, &n, &err) && n > 0)
    all.append(reinterpret_cast<const char*>(chunk), n);
  EXPECT_TRUE(err.empty()) << err;
  opened.raw_pipe.reset();
  close(fds[0]);
  EXPECT_TRUE(all == bytes);
}

}  // namespace
