// Images of scattered records, where every record is a block of its own:
// what they cost in memory, and that their bytes come out right whatever
// the records' order in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

// One byte, i's low byte, at every other address 2i from 0 on, n of them:
// in address order (a type 04 record where the upper address changes) or
// shuffled (a type 04 record before each).
std::string ScatteredHex(unsigned n, bool shuffled) {
  std::vector<unsigned> order(n);
  for (unsigned i = 0; i < n; ++i)
    order[i] = i;
  if (shuffled)
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::string text;
  unsigned upper = ~0u;
  for (unsigned i : order) {
    unsigned address = 2 * i;
    if (shuffled || address >> 16 != upper) {
      upper = address >> 16;
      text += ihex_line(4, 0, std::string{static_cast<char>(upper >> 8), static_cast<char>(upper)});
    }
    text += ihex_line(0, address & 0xFFFF, std::string(1, static_cast<char>(i)));
  }
  return text + ":00000001FF\n";
}

// The image the tool must pack for ScatteredHex(n, ...).
std::string ScatteredImage(unsigned n) {
  std::string image(2 * n - 1, '\xFF');
  for (unsigned i = 0; i < n; ++i)
    image[2 * i] = static_cast<char>(i & 0xFF);
  return image;
}

class ScatteredRecordsTest : public OvpackTest {};

TEST_F(ScatteredRecordsTest, PackTheSameImageInAnyOrder) {
  struct row {
    const char* what;
    unsigned records;
    bool shuffled;
  };
  // A few blocks out of order are read where they stand; many of them in
  // a small image are decoded in the file's order.
  const row rows[] = {
      {"in address order", 100000, false},
      {"shuffled, a few", 300, true},
      {"shuffled, many", 100000, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    WriteFile("scattered.hex", ScatteredHex(r.records, r.shuffled));
    std::remove(Path("ovpack.bin").c_str());
    const RunResult run = Run({"scattered.hex"});
    EXPECT_EQ("", run.err);
    ASSERT_EQ(0, run.status);
    const std::string data_file = ReadFile("ovpack.bin");
    ASSERT_GE(data_file.size(), 84u);
    EXPECT_TRUE(data_file.substr(84) == ScatteredImage(r.records)) << "the image differs";
  }
}

TEST_F(ScatteredRecordsTest, MatchObjcopy) {
  if (!have_tool("objcopy"))
    GTEST_SKIP() << "objcopy is needed (Debian: binutils)";
  WriteFile("scattered.hex", ScatteredHex(3000, true));
  ASSERT_EQ(0, std::system(("cd '" + Path("") +
                            "' && objcopy -I ihex -O binary --gap-fill 0xff scattered.hex ref.bin")
                               .c_str()));
  const RunResult run = Run({"scattered.hex"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(ReadFile("ovpack.bin").substr(84) == ReadFile("ref.bin")) << "the image differs from objcopy's";
}

// Three million scattered records need an index of 96 MB: under a 64 MB
// limit the run ends with one error line, and nothing is written.
TEST_F(ScatteredRecordsTest, AnIndexOutOfMemoryIsAnErrorLine) {
  if (is_windows_program())
    GTEST_SKIP() << "a Windows program has no address space limit";
  if (sanitized_build())
    GTEST_SKIP() << "a sanitized tool cannot run under an address space limit";
  RunOptions limited;
  limited.memory_limit = rlim_t{64} << 20;
  WriteFile("small.hex", ScatteredHex(1000, false));
  const RunResult small = Run({"small.hex", "--output=small.ovp"}, limited);
  ASSERT_EQ(0, small.status) << "the limit leaves too little to run at all: " << small.err;

  WriteFile("scattered.hex", ScatteredHex(3000000, false));
  const RunResult run = Run({"scattered.hex"}, limited);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(0u, run.err.find("ovpack: image 'scattered.hex' line ")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(": out of memory for the index of its data: ")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(" bytes each (allow the process more memory)\n")) << run.err;
  EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
  ExpectEntries({"scattered.hex", "small.hex", "small.ovp"});
}

}  // namespace
