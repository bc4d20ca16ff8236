#include "data_file/verify.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "base/io_buffer.h"
#include "data_file/data_file_writer.h"
#include "test_util.h"

using namespace ovpack;

namespace {

// The image of the verify tests: odd length, so the fill byte takes part.
// Its SHA-256 as sha256sum gives it.
const std::string kImage("abc\0\0", 5);
const char kImageSha256[] = "0616290e0a45001015ac04f49716fbec564e5bd3301a9e8871c422ef5a691fc1";

// A data file of kImage with default settings, worked out by hand:
// program_size 5, program_checksum 0x6261 + 0x0063 + 0xff00 = 0x61c4, and
// the header checksum 0x155d, the complement of 0x88d9 + 5 + 0x61c4.
std::string good_file() {
  std::string header = std::string("OV52\x54\x00\x5d\x15\x01", 9) + std::string(75, '\0');
  header.replace(28, 4, std::string("\x05\0\0\0", 4));
  header.replace(32, 2, "\xc4\x61");
  return header + kImage;
}

std::string with(std::string bytes, size_t offset, const std::string& replacement) {
  return bytes.replace(offset, replacement.size(), replacement);
}

struct verify_outcome {
  verify_status status;
  std::string printed;
  std::string err;
};

verify_outcome verify(const char* name) {
  verify_outcome outcome;
  verify_result result;
  outcome.status = verify_data_file(name, {}, &result, &outcome.err);
  if (outcome.status != verify_status::unreadable)
    outcome.printed = capture([&](FILE* out) { print_verify_report(name, result, out); });
  return outcome;
}

TEST(VerifyDataFile, GoodFilePrintsOneLine) {
  scratch_directory dir;
  write_file("ovpack.bin", good_file());
  write_file("copy.bin", good_file());
  verify_outcome result = verify(kDataFileName);
  EXPECT_EQ(verify_status::ok, result.status);
  EXPECT_EQ(std::string("ovpack.bin: ok, program size 5, program checksum 0x61c4, image SHA-256 ") +
                kImageSha256 + "\n",
            result.printed);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(std::string("copy.bin: ok, program size 5, program checksum 0x61c4, image SHA-256 ") +
                kImageSha256 + "\n",
            verify("copy.bin").printed);
}

// Each file breaks one check and keeps the others; where a header field
// changes, the header checksum was worked out again so that it still holds.
TEST(VerifyDataFile, EachCheckFailsAlone) {
  const std::string good = good_file();
  struct {
    const char* name;
    std::string file;
    std::string report;
  } cases[] = {
      {"signature", with(with(good, 3, std::string(1, '\0')), 6, "\x5d\x47"),
       "ovpack.bin: signature: stored OV5\\000, expected OV52\n"},
      {"signature escapes", with(with(good, 1, "'\\"), 6, "\x36\x44"),
       "ovpack.bin: signature: stored O\\'\\\\2, expected OV52\n"},
      {"size", with(with(good, 4, "\x55"), 6, "\x5c\x15"), "ovpack.bin: size: stored 85, expected 84\n"},
      {"header checksum", with(good, 6, "\x5e\x15"),
       "ovpack.bin: checksum: stored 0x155e, expected 0x155d\n"},
      {"version", with(with(good, 8, "\x02"), 6, "\x5c\x15"), "ovpack.bin: version: stored 2, expected 1\n"},
      {"truncated", good.substr(0, good.size() - 2),
       "ovpack.bin: program_size: stored 0x00000005, expected 0x00000003\n"},
      {"extended", good + std::string(2, '\0'),
       "ovpack.bin: program_size: stored 0x00000005, expected 0x00000007\n"},
      // 0xFF is the fill byte, so the word sum stays the same.
      {"extended by the fill byte", good + "\xff",
       "ovpack.bin: program_size: stored 0x00000005, expected 0x00000006\n"},
      {"flipped image bit", with(good, 84, "\x60"),
       "ovpack.bin: program_checksum: stored 0x61c4, expected 0x61c3\n"},
      {"header alone", good.substr(0, 84),
       "ovpack.bin: program_size: stored 0x00000005, expected 0x00000000\n"
       "ovpack.bin: program_checksum: stored 0x61c4, expected 0x0000\n"},
      {"zeros, reported in field order", std::string(84, '\0'),
       "ovpack.bin: signature: stored \\000\\000\\000\\000, expected OV52\n"
       "ovpack.bin: size: stored 0, expected 84\n"
       "ovpack.bin: checksum: stored 0x0000, expected 0xffff\n"
       "ovpack.bin: version: stored 0, expected 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    write_file("ovpack.bin", c.file);
    verify_outcome result = verify(kDataFileName);
    EXPECT_EQ(verify_status::damaged, result.status);
    EXPECT_EQ(c.report, result.printed);
    EXPECT_EQ("", result.err);
  }
}

TEST(VerifyDataFile, UnreadableFilePrintsNothing) {
  scratch_directory dir;
  write_file("short.bin", good_file().substr(0, 83));
  write_file("empty.bin", "");
  std::filesystem::create_directory("folder");
  struct {
    const char* name;
    std::string err;
  } cases[] = {
      {"missing.bin", "cannot open data file 'missing.bin': No such file or directory"},
      {"short.bin", "data file 'short.bin' is shorter than 84 bytes"},
      {"empty.bin", "data file 'empty.bin' is shorter than 84 bytes"},
      {"folder", "cannot read data file 'folder': Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    verify_outcome result = verify(c.name);
    EXPECT_EQ(verify_status::unreadable, result.status);
    EXPECT_EQ("", result.printed);
    EXPECT_EQ(c.err, result.err);
  }
}

// Whatever the settings and the image length, a file the writer made passes.
// The images are bytes of 0x01: words of 0x0101 and, for an odd length, a
// last word of 0xff01.
TEST(VerifyDataFile, WrittenFilesAlwaysVerify) {
  struct {
    size_t length;
    const char* checksum;
    void (*settings)(ov52_header*);
  } cases[] = {
      {0, "0x0000", [](ov52_header*) {}},
      {1, "0xff01",
       [](ov52_header* h) {
         memcpy(h->target_name, "58213", 5);
         h->verify_select = 1;
       }},
      {2, "0x0101",
       [](ov52_header* h) {
         memcpy(h->pass, "ABCDEFGHIJKL", 12);
         h->security_select = 1;
       }},
      {511, "0xff00",
       [](ov52_header* h) {
         memset(h->id, 0xff, sizeof h->id);
         h->id_address.set(0xffffffff);
         h->id_select = 1;
       }},
      {512, "0x0100",
       [](ov52_header* h) {
         h->program_address.set(0x8000);
         h->tvsrc_select = 2;
         h->buzzer_select = 1;
       }},
      {513, "0x0001",
       [](ov52_header* h) {
         memcpy(h->target_name, "ABCDEFGHIJ", 10);
         h->tvsrc_select = h->verify_select = h->buzzer_select = 0xff;
       }},
      {1025, "0x0101",
       [](ov52_header* h) {
         // Every byte the options can reach.
         memset(h->target_name, 0xff, 15);
         memset(&h->program_address, 0xff, 4);
         memset(&h->id_address, 0xff, 48);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    scratch_directory dir;
    write_file("image", std::string(c.length, '\x01'));
    ov52_header header;
    ov52_header_initialize(&header);
    c.settings(&header);
    std::string err;
    ASSERT_TRUE(create_ovpack("image", kDataFileName, &header, &err)) << err;
    verify_outcome result = verify(kDataFileName);
    EXPECT_EQ(verify_status::ok, result.status);
    EXPECT_EQ("ovpack.bin: ok, program size " + std::to_string(c.length) + ", program checksum " +
                  c.checksum + ", image SHA-256 " + sha256sum("image") + "\n",
              result.printed);
  }
}

// The image is read a buffer at a time, in order. Lengths on either side
// of one and several blocks (and of half blocks), with bytes that differ
// from word to word, must give the sum of their words taken one at a time,
// an odd end's fill byte included, and a byte changed in the second block
// must show.
TEST(VerifyDataFile, ImagesOfSeveralBlocks) {
  const size_t block = io_buffer::kSize / 2;
  for (size_t length :
       {block - 1, block, block + 1, 2 * block - 2, 2 * block + 3, 5 * block + 1, 64 * block + 7}) {
    for (bool flipped : {false, true}) {
      for (bool through_fifo : {false, true}) {
        SCOPED_TRACE(std::to_string(length) + (flipped ? ", a byte of the second block changed" : "") +
                     (through_fifo ? ", through a FIFO" : ""));
        std::string image(length, '\0');
        for (size_t i = 0; i < length; ++i)
          image[i] = static_cast<char>((i * 37 + i / 256) & 0xFF);
        if (flipped && length > block)
          image[block] = static_cast<char>(image[block] ^ 0x10);
        // The definition, one little-endian word at a time.
        unsigned expected = 0;
        for (size_t i = 0; i < length; i += 2) {
          unsigned high = i + 1 < length ? static_cast<unsigned char>(image[i + 1]) : 0xFF;
          expected = (expected + (static_cast<unsigned char>(image[i]) | high << 8)) & 0xFFFF;
        }
        scratch_directory dir;
        const std::string bytes = good_file().substr(0, 84) + image;
        std::thread feeder;
        if (through_fifo) {
          // Opened for reading and writing, the FIFO has a writer before the
          // tool opens it; its end comes when the feeder closes it.
          ASSERT_EQ(0, mkfifo("ovpack.bin", 0600)) << strerror(errno);
          int both = open("ovpack.bin", O_RDWR);
          ASSERT_GE(both, 0) << strerror(errno);
          feeder = std::thread([both, &bytes] {
            for (size_t done = 0; done < bytes.size();) {
              ssize_t n = write(both, bytes.data() + done, bytes.size() - done);
              if (n <= 0)
                break;
              done += static_cast<size_t>(n);
            }
            close(both);
          });
        } else {
          write_file("ovpack.bin", bytes);
        }
        verify_result result;
        std::string err;
        EXPECT_EQ(verify_status::damaged, verify_data_file(kDataFileName, {}, &result, &err)) << err;
        if (feeder.joinable())
          feeder.join();
        EXPECT_EQ(length, result.image_size);
        EXPECT_EQ(expected, result.image_checksum);
      }
    }
  }
}

// Longer than any data file: a sparse regular file is judged by its size,
// which is known, and /dev/zero is read up to the bound, so its size is
// not; neither image is summed, and the size expected is a bound.
TEST(VerifyDataFile, LongerThanAnyDataFileIsNotSummed) {
  scratch_directory dir;
  write_file("huge.bin", good_file());
  if (truncate("huge.bin", off_t{5} << 30) != 0)
    GTEST_SKIP() << "no sparse 5 GiB file here: " << strerror(errno);
  struct stat st;
  ASSERT_EQ(0, stat("huge.bin", &st));
  if (st.st_blocks * 512 > (1 << 20))
    GTEST_SKIP() << "the file system wrote the sparse file out";
  struct row {
    const char* name;
    bool size_known;
  };
  for (const row& r : {row{"huge.bin", true}, row{"/dev/zero", false}}) {
    SCOPED_TRACE(r.name);
    verify_result result;
    std::string err;
    ASSERT_EQ(verify_status::damaged, verify_data_file(r.name, {}, &result, &err)) << err;
    EXPECT_FALSE(result.image_summed);
    EXPECT_EQ(r.size_known, result.image_size_known);
    if (r.size_known) {
      EXPECT_EQ((uint64_t{5} << 30) - 84, result.image_size);
    }
    ASSERT_FALSE(result.failures.empty());
    const verify_failure& last = result.failures.back();
    EXPECT_STREQ("program_size", last.field);
    EXPECT_EQ("more than 0xffffffff", last.expected);
    EXPECT_TRUE(last.expected_more);
    EXPECT_EQ(0xFFFFFFFFu, last.expected_value);
  }
  std::remove("huge.bin");
}

}  // namespace
