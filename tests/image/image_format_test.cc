/*
 * Checks how the format of an image is settled: from the format name a user gives, from the first
 * bytes, from the file's extension, and in open_image, where these meet. The early tests run
 * tables through the single functions, the later ones open files and pipes. Under automatic the
 * contents decide, and the extension acts as a promise: contents of no known format are raw, but
 * refused if the name belongs to a format. A pipe cannot be read twice, so its tests follow the
 * bytes used up by detection into the raw stream or the temporary copy.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "image/open_image.h"
#include "image_test_support.h"

using namespace ovpack;

namespace {

TEST(ImageFormat, ParsesTheWholeName) {
  struct row {
    const char* text;
    bool ok;
    image_format format;
  };
  // The refused names include a longer and a shorter relative of a good one ("ihex2", "el") and a
  // good one in capitals, so neither a prefix match nor a match that ignores case would pass.
  const row rows[] = {
      {"auto", true, image_format::automatic}, {"raw", true, image_format::raw},
      {"ihex", true, image_format::intel_hex}, {"srec", true, image_format::srecord},
      {"elf", true, image_format::elf},        {"", false, image_format::raw},
      {"hex", false, image_format::raw},       {"ihex2", false, image_format::raw},
      {"ELF", false, image_format::raw},       {"el", false, image_format::raw},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    // Starts as raw, which is also what the refused rows expect, so a failed parse must not leave
    // another format behind. For the "raw" row only the returned bool tells success from failure.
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
  // The ELF literals are split after \x7f because a hex escape takes every hex digit that follows,
  // and the E would become part of it. The row that begins with a zero byte gives its length, as a
  // string made from the bare literal would end at that byte. The short rows mark how much is
  // needed: ":0a" is enough after blanks and ":1" is not; "S113" is enough and "S1" is not.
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
    // The size goes in separately, so zero bytes count as contents, and an empty head is a valid
    // input that gives raw.
    EXPECT_EQ(r.format,
              detect_image_format(reinterpret_cast<const unsigned char*>(r.head.data()), r.head.size()));
  }
}

TEST(ImageFormat, KnowsTheExtensionsInAnyCase) {
  struct row {
    const char* name;
    image_format format;
  };
  // Only the last suffix counts, so "app.hex.bin" is raw. A name that is nothing but a suffix,
  // ".hex", still has its format, while "hex" without the dot has none.
  const row rows[] = {
      {"app.hex", image_format::intel_hex},
      {"APP.HEX", image_format::intel_hex},
      {"a.ihx", image_format::intel_hex},
      {"a.iHeX", image_format::intel_hex},
      {"a.s19", image_format::srecord},
      {"a.S28", image_format::srecord},
      {"a.s37", image_format::srecord},
      {"a.srec", image_format::srecord},
      {"a.mot", image_format::srecord},
      {"a.elf", image_format::elf},
      {"a.AXF", image_format::elf},
      {"app.bin", image_format::raw},
      {"hex", image_format::raw},
      {"app.hex.bin", image_format::raw},
      {"app.s1", image_format::raw},
      {".hex", image_format::intel_hex},
      // The dot is part of the suffix.
      {"apphex", image_format::raw},
      {"a_s19", image_format::raw},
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
  // The same three bytes are raw as app.bin, raw as app.hex when raw is asked for, and refused as
  // app.hex under automatic. A format asked for by name skips the guess, so app.bin then fails
  // with that reader's own error, which names a line for Intel HEX and an offset for ELF.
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
    // This one file must not exist, or the row would meet a different error than the failed open
    // it expects.
    if (std::string(r.name) != "missing.hex")
      write_file(r.name, r.bytes);
    opened_image opened;
    std::string err;
    bool ok = open_image(r.name, r.requested, {}, &opened, &err);
    // Compared for the rows that succeed as well: their message is empty, so a successful open
    // must leave err empty.
    EXPECT_EQ(r.message, err);
    EXPECT_EQ(r.message.empty(), ok);
    if (ok) {
      EXPECT_EQ(image_format::raw, opened.format);
      // raw_pipe is for streams; a raw image in a regular file leaves it null, and the caller has
      // to read the file itself.
      EXPECT_EQ(nullptr, opened.raw_pipe);
    }
  }
}

// A text image from a pipe is copied to a temporary file and read from
// there: the image is the one the text gives, and the copy leaves nothing
// in the folder it was made in.
TEST(ImageFormat, TextFromAPipeIsCopiedFirst) {
  scratch_directory dir;
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const std::string text = ":0100000041BE\n:00000001FF\n";
  // Written before anyone reads, which works only because these 26 bytes fit in the pipe's buffer;
  // a longer text would block here for good.
  ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fds[1], text.data(), text.size()));
  // With the write end still open the reader would never see the end of the stream and would wait
  // for more.
  close(fds[1]);
  std::string name = "/dev/fd/" + std::to_string(fds[0]);
  opened_image opened;
  std::string err;
  layout_settings settings;
  // Sends the copy into the scratch directory, so that the check at the end looks where the copy
  // was made.
  settings.spool_directory = dir.path().string();
  ASSERT_TRUE(open_image(name.c_str(), image_format::automatic, settings, &opened, &err)) << err;
  EXPECT_EQ(image_format::intel_hex, opened.format);
  EXPECT_EQ(0u, opened.laid_out.start_address);
  // Room for one byte more than the image has, so that n shows a byte too many as well as one too
  // few.
  unsigned char byte[2];
  size_t n;
  ASSERT_TRUE(opened.laid_out.source->read(byte, sizeof byte, &n, &err)) << err;
  EXPECT_EQ(1u, n);
  EXPECT_EQ('A', byte[0]);
  close(fds[0]);
  // Checked while opened is still alive and holds its source: the copy must be gone from the
  // folder already, not only once the image is closed.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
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
  // A read that succeeds with n at 0 is the end of the stream, while a failed one ends the loop
  // too; the check of err below tells them apart.
  while (opened.raw_pipe->read(chunk, sizeof chunk, &n, &err) && n > 0)
    all.append(reinterpret_cast<const char*>(chunk), n);
  EXPECT_TRUE(err.empty()) << err;
  opened.raw_pipe.reset();
  close(fds[0]);
  // Compared inside EXPECT_TRUE so that a failure does not print 700 bytes of binary.
  EXPECT_TRUE(all == bytes);
}

// Blank lines before the first record, in the mixes a file may have: more
// than the first read of the file, than the readers' buffer and than their
// first 256 KiB of smaller reads.
std::vector<std::pair<std::string, std::string>> blank_prefixes() {
  std::string mixed;
  while (mixed.size() < 300 * 1024)
    mixed += "\r\n  \t\n\r \t\t\r\n";
  // The mix repeats 12 bytes, so 300 KiB is 25600 whole turns. The cut at 100 KiB falls 4 bytes
  // into a turn, after a line end and two spaces, so there the record starts in mid-line.
  // APipeAfterManyBlankLines takes the fourth entry by its index, so new entries belong at the
  // end.
  return {
      {"600 LF", std::string(600, '\n')},
      {"100 KiB of CR LF, tabs and spaces", mixed.substr(0, 100 * 1024)},
      {"300 KiB of CR LF, tabs and spaces", mixed},
      {"a byte-order mark and 300 KiB", "\xEF\xBB\xBF" + mixed},
      {"a byte-order mark and 1 LF", "\xEF\xBB\xBF\n"},
  };
}

TEST(ImageFormat, TellsTheFormatPastAnyNumberOfBlankLines) {
  scratch_directory dir;
  const std::string hex = ihex::record(0, 0x100, pattern_bytes(16, 3)) + "\n:00000001FF\n";
  const std::string srec = srec::record(1, 2, 0x100, pattern_bytes(16, 3)) + "\nS9030000FC\n";
  struct text {
    std::string body;
    image_format format;
    const char* named;  // the extension of its format
  };
  for (const text& t :
       {text{hex, image_format::intel_hex, "late.hex"}, text{srec, image_format::srecord, "late.s19"}}) {
    write_file("plain.txt", t.body);
    // The same records without blanks set the expected start and bytes, so the loop below tests
    // only what the blanks change.
    read_result plain = read_image("plain.txt");
    ASSERT_TRUE(plain.ok) << plain.err;
    for (const auto& [what, blanks] : blank_prefixes()) {
      // Under late.txt the contents alone must give the format; under the other name the extension
      // promises it too, and the open must not be refused.
      for (const char* name : {"late.txt", t.named}) {
        SCOPED_TRACE(what + " before the records of " + name);
        write_file(name, blanks + t.body);
        read_result got = read_image(name);
        ASSERT_TRUE(got.ok) << got.err;
        EXPECT_EQ(t.format, got.format);
        EXPECT_EQ(plain.start, got.start);
        EXPECT_TRUE(plain.bytes == got.bytes);
        std::remove(name);
      }
    }
  }
}

// What the blank lines lead to decides, however far on it lies: text that
// is no record is raw, and refused where the name promises a format.
TEST(ImageFormat, TextThatIsNoRecordAfterBlankLinesIsRaw) {
  scratch_directory dir;
  const std::string advice =
      " is named like an Intel HEX file but does not start like one (':' and hex digits); give --format=raw "
      "to pack it raw";
  for (const auto& [what, blanks] : blank_prefixes()) {
    // A byte-order mark only at the very start: the readers too take it
    // nowhere else.
    for (const std::string& rest :
         std::vector<std::string>{":G0", "x", ":1", "", "\xEF\xBB\xBF:00000001FF\n"}) {
      SCOPED_TRACE(what + " before '" + rest + "'");
      write_file("late.bin", blanks + rest);
      // The same bytes under both names, so only the extension can make the difference between raw
      // and refused.
      write_file("late.hex", blanks + rest);
      opened_image opened;
      std::string err;
      EXPECT_TRUE(open_image("late.bin", image_format::automatic, {}, &opened, &err)) << err;
      EXPECT_EQ(image_format::raw, opened.format);
      EXPECT_FALSE(open_image("late.hex", image_format::automatic, {}, &opened, &err));
      EXPECT_EQ("image 'late.hex'" + advice, err);
    }
  }
}

// From a pipe every byte read to tell the format comes back, however many
// blank lines there were, to the raw image and to the copy of a text one.
TEST(ImageFormat, APipeAfterManyBlankLines) {
  scratch_directory dir;
  // The byte-order mark and 300 KiB of blanks, 307203 bytes.
  const std::string blanks = blank_prefixes()[3].second;
  const std::string raw = blanks + pattern_bytes(700, 4);
  write_file("raw.bin", raw);
  write_file("late.txt", blanks + ":0100000041BE\n:00000001FF\n");
  for (const char* source : {"raw.bin", "late.txt"}) {
    SCOPED_TRACE(source);
    // A separate process feeds the pipe because the data is larger than a pipe's usual buffer:
    // writing it all from this thread before reading, as the tests above do, would block.
    FILE* pipe = popen((std::string("cat ") + source).c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string name = "/dev/fd/" + std::to_string(fileno(pipe));
    opened_image opened;
    std::string err;
    bool ok = open_image(name.c_str(), image_format::automatic, {}, &opened, &err);
    if (std::string(source) == "raw.bin") {
      ASSERT_TRUE(ok) << err;
      ASSERT_NE(nullptr, opened.raw_pipe);
      std::string all;
      unsigned char chunk[4096];
      size_t n;
      while (opened.raw_pipe->read(chunk, sizeof chunk, &n, &err) && n > 0)
        all.append(reinterpret_cast<const char*>(chunk), n);
      EXPECT_TRUE(err.empty()) << err;
      // With its 700 bytes of pattern the raw file is 307903 bytes long; the sizes in the message
      // show at once whether detection swallowed some of the blanks.
      EXPECT_TRUE(all == raw) << all.size() << " bytes, not " << raw.size();
      // Lets go of the reader before the rest of the stream is drained and closed below.
      opened.raw_pipe.reset();
    } else {
      ASSERT_TRUE(ok) << err;
      EXPECT_EQ(image_format::intel_hex, opened.format);
      // The record holds one data byte, so blanks that slipped into the image would show in its
      // size.
      EXPECT_EQ(1u, opened.laid_out.size);
    }
    // cat ends only once what the reader left is read.
    while (fgetc(pipe) != EOF) {
    }
    pclose(pipe);
  }
}

}  // namespace
