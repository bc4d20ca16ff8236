#include "image/spooled_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "test_util.h"

using namespace ovpack;

namespace {

// A stream that holds bytes, as a pipe would bring them.
FILE* stream_of(const std::string& bytes) {
  FILE* file = tmpfile();
  EXPECT_NE(nullptr, file);
  EXPECT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
  rewind(file);
  return file;
}

std::string read_rest(FILE* file) {
  std::string bytes;
  char block[4096];
  for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;)
    bytes.append(block, n);
  return bytes;
}

// A raw image at an address is copied up to the end of the address
// space and no further, the bytes read to tell its format counted with the
// rest; past it the copy fails before it writes, and the failed copy
// leaves nothing in the folder.
TEST(SpoolStream, RawImageAtAnAddressIsCopiedUpToTheEndOfTheAddressSpace) {
  const std::string too_long =
      "image 'in.bin' at %s reaches past 4 GiB: more than %s bytes came from its pipe or device (give it as "
      "a "
      "regular file of its size)";
  struct Case {
    uint32_t address;
    std::string head;
    size_t rest;
    bool fits;
    const char* address_text;
    const char* limit;
  };
  const Case cases[] = {
      {0xFFFFF000, "ab", 4094, true, "", ""},
      {0xFFFFF000, "ab", 4095, false, "0xfffff000", "4096"},
      {0xFFFFF000, "", 4096, true, "", ""},
      {0xFFFFF000, "", 4097, false, "0xfffff000", "4096"},
      {0xFFF00000, "", 1 << 20, true, "", ""},  // one whole block of the copy
      {0xFFF00000, "", (1 << 20) + 1, false, "0xfff00000", "1048576"},
      {0xFFFFFFFF, "a", 0, true, "", ""},
      {0xFFFFFFFF, "ab", 0, false, "0xffffffff", "1"},
  };
  scratch_directory dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.head.size()) + " + " + std::to_string(c.rest) + " bytes at " +
                 std::to_string(c.address));
    const std::string rest = pattern_bytes(c.rest, 3, 11);
    piped_input piped("in.bin");
    std::string err;
    FILE* spool = spool_stream(stream_of(rest), c.head, "in.bin", "", &err, &piped, &c.address);
    if (c.fits) {
      ASSERT_NE(nullptr, spool) << err;
      EXPECT_EQ(c.head + rest, read_rest(spool));
      EXPECT_EQ(c.head.size() + rest.size(), piped.size);
      fclose(spool);
    } else {
      EXPECT_EQ(nullptr, spool);
      EXPECT_EQ(std::string("image 'in.bin' at ") + c.address_text + " reaches past 4 GiB: more than " +
                    c.limit + " bytes came from its pipe or device (give it as a regular file of its size)",
                err);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// Any other input (a text from a pipe) is copied whole below the bound, and
// what is copied is digested as it goes.
TEST(SpoolStream, OtherInputsAreCopiedWholeBelowTheBound) {
  scratch_directory dir;
  const std::string rest = pattern_bytes(3 << 20, 5, 13);
  piped_input piped("-");
  std::string err;
  FILE* spool = spool_stream(stream_of(rest), ":10", "-", "", &err, &piped);
  ASSERT_NE(nullptr, spool) << err;
  EXPECT_EQ(":10" + rest, read_rest(spool));
  fclose(spool);
  EXPECT_EQ(rest.size() + 3, piped.size);
  digest whole;
  whole.add(":10", 3);
  whole.add(rest.data(), rest.size());
  EXPECT_EQ(whole.sha256(), piped.hash.sha256());
}

}  // namespace
