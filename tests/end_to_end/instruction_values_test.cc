// The values the tool is given and the ways out that its messages name:
// --expect compares the bytes at equal addresses, a range may end at the
// top of the address space, every --crop, --exclude, -a and --uf2-family
// that a fill, sparse or overlap message suggests packs when it is run as
// written, and the slips of --add, --max-fill and --uf2-family are
// answered with the form that works.
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"
#include "uf2_blocks.h"

namespace {

constexpr std::uint32_t kFamilyA = 0xE48BFF56;
constexpr std::uint32_t kFamilyB = 0xE48BFF59;

class InstructionValuesTest : public OvpackTest {
 protected:
  bool Shell(const std::string& command) {
    return std::system(("cd '" + Path("") + "' && " + command).c_str()) == 0;
  }
};

std::string flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  return bytes;
}

// A data file packed at 0x08000000 against images at 0x08004000, and one
// packed at 0x08004000 against images at 0x08000000, the images written by
// objcopy and srec_cat: the bytes are compared at their addresses, and
// the program address is a line of its own. The lines are written here
// from that rule.
TEST_F(InstructionValuesTest, ExpectComparesTheBytesAtEqualAddresses) {
  if (!have_tool("objcopy") || !have_tool("srec_cat"))
    GTEST_SKIP() << "objcopy and srec_cat are needed (Debian: binutils, srecord)";
  const std::string firmware = pattern_bytes(0x4100, 11, 7);  // 0x08000000..0x080040ff
  WriteFile("fw.bin", firmware);
  WriteFile("lower.bin", firmware.substr(0, 0x4000));
  WriteFile("upper.bin", firmware.substr(0x4000));
  WriteFile("upper1.bin", flipped(firmware.substr(0x4000), 0x10));  // 0x08004010
  WriteFile("fw1.bin", flipped(firmware, 0x4010));
  for (const char* make : {
           "srec_cat upper.bin -binary -offset 0x08004000 -o upper.hex -intel",
           "objcopy -I binary -O srec --change-addresses=0x08004000 upper.bin upper.s19",
           "srec_cat upper1.bin -binary -offset 0x08004000 -o upper1.hex -intel",
           "objcopy -I binary -O srec --change-addresses=0x08004000 upper1.bin upper1.s19",
           "srec_cat fw.bin -binary -offset 0x08000000 -o full.hex -intel",
           "objcopy -I binary -O srec --change-addresses=0x08000000 fw.bin full.s19",
           "srec_cat fw1.bin -binary -offset 0x08000000 -o full1.hex -intel",
           "objcopy -I binary -O ihex --change-addresses=0x08000000 lower.bin lower.hex",
       })
    ASSERT_TRUE(Shell(make)) << make;
  ASSERT_EQ(0, Run({"fw.bin", "-a0x08000000", "--output=low.ovp"}).status);
  ASSERT_EQ(0, Run({"upper.hex", "--output=high.ovp"}).status);
  expect_same_data_file(ReadFile("low.ovp"), data_file_of(firmware, 0x08000000));
  expect_same_data_file(ReadFile("high.ovp"), data_file_of(firmware.substr(0x4000), 0x08004000));

  const std::string low_address = "low.ovp: program_address: stored 0x08000000, expected 0x08004000\n";
  const std::string high_address = "high.ovp: program_address: stored 0x08004000, expected 0x08000000\n";
  const std::string only_stored = "16384 bytes at 0x08000000..0x08003fff are only stored; ";
  const std::string only_expected = "16384 bytes at 0x08000000..0x08003fff are only expected; ";
  const std::string same = "the 256 bytes at 0x08004000..0x080040ff are the same\n";
  const std::string one_differs =
      "of the 256 bytes at 0x08004000..0x080040ff, 1 differs, the first at 0x08004010\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out;  // empty: the ok line
  } cases[] = {
      {"HEX above the data file",
       {"low.ovp", "--expect=upper.hex"},
       low_address +
           "low.ovp: image: stored 16640 bytes, expected 256 bytes as in 'upper.hex': " + only_stored + same},
      {"S-records above the data file",
       {"low.ovp", "--expect=upper.s19"},
       low_address +
           "low.ovp: image: stored 16640 bytes, expected 256 bytes as in 'upper.s19': " + only_stored + same},
      {"HEX above, one byte changed",
       {"low.ovp", "--expect=upper1.hex"},
       low_address + "low.ovp: image: stored 16640 bytes, expected 256 bytes as in 'upper1.hex': " +
           only_stored + one_differs},
      {"S-records above, one byte changed",
       {"low.ovp", "--expect=upper1.s19"},
       low_address + "low.ovp: image: stored 16640 bytes, expected 256 bytes as in 'upper1.s19': " +
           only_stored + one_differs},
      {"HEX below the data file",
       {"high.ovp", "--expect=full.hex"},
       high_address + "high.ovp: image: stored 256 bytes, expected 16640 bytes as in 'full.hex': " +
           only_expected + same},
      {"S-records below the data file",
       {"high.ovp", "--expect=full.s19"},
       high_address + "high.ovp: image: stored 256 bytes, expected 16640 bytes as in 'full.s19': " +
           only_expected + same},
      {"HEX below, one byte changed",
       {"high.ovp", "--expect=full1.hex"},
       high_address + "high.ovp: image: stored 256 bytes, expected 16640 bytes as in 'full1.hex': " +
           only_expected + one_differs},
      {"a merged image names every file",
       {"high.ovp", "--expect=lower.hex", "--add=upper.hex"},
       high_address +
           "high.ovp: image: stored 256 bytes, expected 16640 bytes as in 'lower.hex' and "
           "'upper.hex': " +
           only_expected + same},
      // At one address, the lines they always were.
      {"the same image", {"high.ovp", "--expect=upper.s19"}, ""},
      {"merged, the same image", {"low.ovp", "--expect=lower.hex", "--add=upper.hex"}, ""},
      {"one byte changed at one address",
       {"high.ovp", "--expect=upper1.hex"},
       "high.ovp: image: stored 256 bytes, expected 256 bytes as in 'upper1.hex': 1 byte differs, the first "
       "at "
       "0x08004010\n"},
      {"merged, one byte changed",
       {"low.ovp", "--expect=lower.hex", "--add=upper1.s19"},
       "low.ovp: image: stored 16640 bytes, expected 16640 bytes as in 'lower.hex' and 'upper1.s19': 1 byte "
       "differs, the first at 0x08004010\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--verify"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ("", r.err);
    if (c.out.empty()) {
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(c.args[0] + ": ok, ", r.out.substr(0, c.args[0].size() + 6)) << r.out;
      continue;
    }
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.out, r.out);
  }
  // The JSON report counts the bytes only one has as differing ones, the
  // first of them where the two part.
  const RunResult json = Run({"--verify", "low.ovp", "--expect=upper1.hex", "--json"});
  EXPECT_EQ(1, json.status);
  EXPECT_NE(std::string::npos,
            json.out.find("{\"field\":\"image\",\"stored_size\":16640,\"expected_size\":256,"
                          "\"expected_file\":\"upper1.hex\",\"first_address\":134217728,"
                          "\"differing_bytes\":16385}"))
      << json.out;
  ExpectEntries({"fw.bin", "fw1.bin", "full.hex", "full.s19", "full1.hex", "high.ovp", "low.ovp", "lower.bin",
                 "lower.hex", "upper.bin", "upper.hex", "upper.s19", "upper1.bin", "upper1.hex",
                 "upper1.s19"});
}

// Every option a fill, sparse or overlap message names as its way out,
// taken from the message as the user would copy it, packs: exit 0, no
// line on standard error, and a data file with an image.
TEST_F(InstructionValuesTest, EveryWayOutAMessageNamesPacks) {
  WriteFile("then.hex",
            ihex_file_of_runs({{0x1, pattern_bytes(32, 1, 7)}, {0xFFFFFFF0, pattern_bytes(16, 2, 7)}}));
  WriteFile("after.hex", ihex_file_of_runs({{0x1, "a"}, {0xFFFFFFF0, pattern_bytes(16, 3, 7)}}));
  WriteFile("pic.hex",
            ihex_file_of_runs({{0x0, pattern_bytes(2048, 4, 7)}, {0x300000, pattern_bytes(14, 5, 7)}}));
  WriteFile("high.hex", ihex_file_of_runs({{0x02000000, pattern_bytes(16, 6, 7)}}));
  WriteFile("both.uf2", uf2::file([] {
              std::vector<uf2::block> blocks =
                  uf2::split(pattern_bytes(600, 7, 7), 0x10000000, 256, kFamilyA);
              std::vector<uf2::block> other = uf2::split(pattern_bytes(600, 8, 7), 0x10000000, 256, kFamilyB);
              blocks.insert(blocks.end(), other.begin(), other.end());
              return blocks;
            }()));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;                         // of the run that prints the message
    std::vector<std::string> ways_out;  // as the message writes them, in its order
  } cases[] = {
      {"fill, the larger part below",
       {"then.hex"},
       1,
       {"--crop=0x00000001,0x00000021", "--crop=0xfffffff0,0x100000000"}},
      {"fill, the larger part at the top",
       {"after.hex"},
       1,
       {"--crop=0xfffffff0,0x100000000", "--crop=0x00000001,0x00000002"}},
      {"sparse", {"pic.hex"}, 0, {"--crop=0x00000000,0x00000800", "--exclude=0x00300000,0x0030000e"}},
      {"fill below the data from -a", {"high.hex", "-a0"}, 1, {"-a0x02000000", "leave -a out"}},
      {"two UF2 families at one address",
       {"both.uf2"},
       1,
       {"--uf2-family=0xe48bff56", "--uf2-family=0xe48bff59"}},
      {"a UF2 family the file lacks",
       {"both.uf2", "--uf2-family=7"},
       1,
       {"--uf2-family=0xe48bff56", "--uf2-family=0xe48bff59"}},
  };
  const std::regex way_out("--[a-z0-9-]+=[^ ,;)\n]+(,[^ ;)\n]+)?|-a0x[0-9a-f]+|leave -a out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult first = Run(c.args);
    EXPECT_EQ(c.status, first.status) << first.err;
    std::vector<std::string> found;
    for (auto m = std::sregex_iterator(first.err.begin(), first.err.end(), way_out);
         m != std::sregex_iterator(); ++m)
      found.push_back(m->str());
    EXPECT_EQ(c.ways_out, found) << first.err;
    for (const std::string& suggestion : found) {
      SCOPED_TRACE(suggestion);
      // The suggestion takes the place of the option it names.
      const std::string option = suggestion.substr(0, suggestion.find_first_of("=0 "));
      std::vector<std::string> args;
      for (const std::string& arg : c.args) {
        if (arg.rfind(option == "leave" ? "-a" : option, 0) != 0)
          args.push_back(arg);
      }
      if (option != "leave")
        args.push_back(suggestion);
      args.push_back("--output=way.ovp");
      const RunResult r = Run(args);
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      const std::string data = ReadFile("way.ovp");
      EXPECT_GT(data.size(), 84u);
      EXPECT_EQ("OV52", data.substr(0, 4));
      std::remove(Path("way.ovp").c_str());
    }
  }
}

// An end of 0x100000000 for --crop, --exclude and --pad-to, in the forms
// -a takes; a start there, or an end past it, is a usage error.
TEST_F(InstructionValuesTest, RangesEndAtTheTopOfTheAddressSpace) {
  const std::string low = "a";
  const std::string top = pattern_bytes(16, 9, 7);
  const std::string near_top = pattern_bytes(16, 10, 7);
  WriteFile("after.hex", ihex_file_of_runs({{0x1, low}, {0xFFFFFFF0, top}}));
  WriteFile("near.hex", ihex_file_of_runs({{0xFFFFFF00, near_top}}));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string image;
    std::uint32_t address;
  } cases[] = {
      {"--crop to the top", {"after.hex", "--crop=0xfffffff0,0x100000000"}, top, 0xFFFFFFF0},
      {"--exclude to the top", {"after.hex", "--exclude=0xfffffff0,0x100000000"}, low, 0x1},
      {"--exclude to the top, in decimal", {"after.hex", "--exclude=4294967280,4294967296"}, low, 0x1},
      {"--crop to the top, in octal", {"after.hex", "--crop=0x2,040000000000"}, top, 0xFFFFFFF0},
      {"--pad-to the top",
       {"near.hex", "--pad-to=0x100000000"},
       near_top + std::string(0xF0, '\xFF'),
       0xFFFFFF00},
      {"--pad-to the top, in decimal",
       {"near.hex", "--pad-to=4294967296"},
       near_top + std::string(0xF0, '\xFF'),
       0xFFFFFF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.args);
    EXPECT_EQ("", r.err);
    expect_packed(r, ReadFile("ovpack.bin"), c.image, c.address);
    std::remove(Path("ovpack.bin").c_str());
  }
  struct Refused {
    std::string word;
    std::string err;
  } refused[] = {
      {"--crop=0x100000000,0x100000001",
       "ovpack: option '--crop=0x100000000,0x100000001' needs two addresses, the first below the second: "
       "--crop=0x8000,0x10000 (see ovpack --help)\n"},
      {"--exclude=0,0x100000001",
       "ovpack: option '--exclude=0,0x100000001' needs two addresses, the first below the second: "
       "--exclude=0x300000,0x300010 (see ovpack --help)\n"},
      {"--pad-to=0x100000001",
       "ovpack: option '--pad-to=0x100000001' needs an address, as for -a: --pad-to=0x10000 (see ovpack "
       "--help)\n"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.word);
    const RunResult run = Run({"after.hex", r.word});
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(r.err, run.err);
    EXPECT_EQ(kShortUsage, run.out);
  }
  ExpectEntries({"after.hex", "near.hex"});
}

// The slips: each exact command, its exit status, its one message and the
// files after it.
TEST_F(InstructionValuesTest, SlipsAreAnsweredWithTheFormThatWorks) {
  const std::string a = pattern_bytes(600, 12, 7);
  const std::string b = pattern_bytes(500, 13, 7);
  const std::string app = pattern_bytes(40, 14, 7);
  WriteFile("x.bin", "abc");
  WriteFile("app.hex", ihex_file_of_runs({{0x1000, app}}));
  MakeDir("lib@2");
  WriteFile("lib@2/app.hex", ihex_file_of_runs({{0x1028, "lib"}}));
  WriteFile("both.uf2", uf2::file([&] {
              std::vector<uf2::block> blocks = uf2::split(a, 0x10000000, 256, kFamilyA);
              std::vector<uf2::block> other = uf2::split(b, 0x10000000, 476, kFamilyB);
              blocks.insert(blocks.end(), other.begin(), other.end());
              return blocks;
            }()));
  const std::vector<std::string> inputs = {"app.hex", "both.uf2", "lib@2", "x.bin"};
  const std::string ignored =
      "--uf2-family=0xe48bff56 chooses the blocks of a UF2 image, and image 'app.hex' is an Intel HEX file: "
      "it ";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string image = "";  // what ovpack.bin holds; empty: none is written
    std::uint32_t address = 0;
  } cases[] = {
      {{"x.bin", "--add=x@8000h"},
       2,
       "ovpack: option '--add=x@8000h': the address '8000h' after '@' is not a number (decimal, hexadecimal "
       "after 0x or octal after 0): --add=x@0x8000 (see ovpack --help)\n"},
      {{"app.hex", "--add=x.bin@0x1030h"},
       2,
       "ovpack: option '--add=x.bin@0x1030h': the address '0x1030h' after '@' is not a number (decimal, "
       "hexadecimal after 0x or octal after 0): --add=x.bin@0x8000 (see ovpack --help)\n"},
      {{"app.hex", "--add=x.bin@0x1030"}, 0, "", app + std::string(8, '\xFF') + "abc", 0x1000},
      {{"app.hex", "--add=lib@2/app.hex"}, 0, "", app + "lib", 0x1000},
      {{"x.bin", "--max-fill=3MB"},
       2,
       "ovpack: option '--max-fill=3MB': the units are K, M and G, one letter after the number, not 'MB': "
       "--max-fill=3M (see ovpack --help)\n"},
      {{"x.bin", "--max-fill=3M"}, 0, "", "abc", 0},
      {{"both.uf2", "--uf2-family=0xe48bff56"}, 0, "", a, 0x10000000},
      {{"both.uf2", "--uf2-family=3834380121"}, 0, "", b, 0x10000000},
      {{"both.uf2"},
       1,
       "ovpack: image 'both.uf2': block 0 and block 3 put different bytes at 0x10000000; they are of two "
       "families, 0xe48bff56 and 0xe48bff59, at one address: use --uf2-family=0xe48bff56 or "
       "--uf2-family=0xe48bff59\n"},
      {{"both.uf2", "--uf2-family=0x12345678"},
       1,
       "ovpack: image 'both.uf2' has no block of family 0x12345678: its blocks are for families 0xe48bff56 "
       "and "
       "0xe48bff59 (--uf2-family=0xe48bff56 or --uf2-family=0xe48bff59)\n"},
      {{"both.uf2", "--uf2-family=0xe48bff5g"},
       2,
       "ovpack: option '--uf2-family=0xe48bff5g' needs a UF2 family ID, a number as for -a: "
       "--uf2-family=0xe48bff56 (see ovpack --help)\n"},
      {{"app.hex", "--uf2-family=0xe48bff56"},
       0,
       "ovpack: warning: " + ignored + "is ignored\n",
       app,
       0x1000},
      {{"app.hex", "--uf2-family=0xe48bff56", "--strict"}, 1, "ovpack: " + ignored + "would be ignored\n"},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& arg : c.args)
      command += " " + arg;
    SCOPED_TRACE(command);
    const RunResult r = Run(c.args);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
    if (c.status == 2) {
      EXPECT_EQ(kShortUsage, r.out);
    }
    std::vector<std::string> after = inputs;
    if (!c.image.empty()) {
      after.push_back("ovpack.bin");
      expect_same_data_file(ReadFile("ovpack.bin"), data_file_of(c.image, c.address));
    }
    ExpectEntries(after);
    std::remove(Path("ovpack.bin").c_str());
  }
  // --verify reads its --expect image with the family chosen too.
  ASSERT_EQ(0, Run({"both.uf2", "--uf2-family=0xe48bff59", "--output=b.ovp"}).status);
  const RunResult verified = Run({"--verify", "b.ovp", "--expect=both.uf2", "--uf2-family=0xe48bff59"});
  EXPECT_EQ(0, verified.status) << verified.out << verified.err;
  const RunResult other = Run({"--verify", "b.ovp", "--expect=both.uf2", "--uf2-family=0xe48bff56"});
  EXPECT_EQ(1, other.status);
  EXPECT_EQ("b.ovp: image: stored 500 bytes, expected 600 bytes as in 'both.uf2': ", other.out.substr(0, 69));
}

}  // namespace
