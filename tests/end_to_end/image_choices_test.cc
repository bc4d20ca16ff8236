// The tool on what the user chooses to go into the image: images merged
// with --add, data kept with --crop or dropped with --exclude, padding with
// --pad-to, a fill limit with a K/M/G suffix, and the warnings and errors
// about sparse images. Each accepted run packs the bytes srec_cat or
// objcopy make of the same inputs with the same choices.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

// The fixture makes a small set of images in binary, Intel HEX and S-record form, and the tests
// run the tool on them with different choices. For accepted runs, Reference() has srec_cat build
// the expected image from the same inputs, data_file_of() wraps it in a header, and
// ExpectDataFile() compares that with ovpack.bin. For sparse or refused images the tests compare
// the messages word for word, and one test feeds the options a message suggests back to the tool.
// All of them share the directory and the output name ovpack.bin, so a test removes or overwrites
// that file before a run whose result depends on it.
class ImageChoicesTest : public OvpackTest {
 protected:
  void SetUp() override {
    OvpackTest::SetUp();
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test sees a
    // half-made set of inputs.
    if (!have_tool("objcopy") || !have_tool("srec_cat"))
      GTEST_SKIP() << "objcopy and srec_cat are needed (Debian: binutils, srecord)";
    // A bootloader and an application of a Cortex-M part, and a settings
    // block at the end of its flash.
    WriteFile("boot.bin", pattern_bytes(1500, 1, 7));
    // 5000 bytes are 0x1388, so placed at 0x08004000 the application ends just before 0x08005388,
    // the end address several cases use.
    WriteFile("app.bin", pattern_bytes(5000, 2, 7));
    WriteFile("cfg.bin", pattern_bytes(16, 3, 7));
    // 1500 bytes are 0x5dc, so the bootloader ends just before 0x080005dc. The gap up to the
    // application at 0x08004000 is what the merges must fill.
    Shell("srec_cat boot.bin -binary -offset 0x08000000 -o boot.hex -intel");
    Shell(
        "srec_cat app.bin -binary -offset 0x08004000 -execution-start-address=0x08004000 -o app.s19 "
        "-motorola");
    // The 16 bytes reach exactly to 0x08010000, the end of the 64 KiB range that the merged cases
    // expect.
    Shell("srec_cat cfg.bin -binary -offset 0x0800fff0 -o cfg.hex -intel");
  }

  // Runs in the test's directory, so commands can use bare file names. ASSERT_EQ needs a function
  // that returns void, so results come back through files such as ref.bin.
  void Shell(const std::string& command) {
    ASSERT_EQ(0, std::system(("cd '" + Path("") + "' && " + command + " 2>&1").c_str())) << command;
  }

  // What srec_cat makes of inputs with filters between start and end, gaps
  // 0xFF, from start on.
  std::string Reference(const std::string& inputs, const std::string& filters, std::uint32_t start,
                        std::uint32_t end) {
    char range[64];
    std::snprintf(range, sizeof range, " 0x%x 0x%x -offset -0x%x", start, end, start);
    // The inner parentheses make the filters apply to all the inputs together, and the outer ones
    // make the fill come after the filters, so that a hole left by -exclude is filled too. The
    // fill covers start up to end, with end not included, and the negative offset then moves start
    // to 0; without it the binary file would begin with everything below start.
    Shell("srec_cat '(' '(' " + inputs + " ')' " + filters + " ')' -fill 0xFF" + range +
          " -o ref.bin -binary");
    return ReadFile("ref.bin");
  }

  // Reads the default output name, so a caller must make sure that the file comes from the run
  // under test.
  void ExpectDataFile(const std::string& expected) {
    expect_same_data_file(ReadFile("ovpack.bin"), expected);
  }
};

TEST_F(ImageChoicesTest, PacksWhatSrecCatAndObjcopyMakeOfTheSameChoices) {
  // Each case states the choice twice, in the tool's options and in srec_cat's terms. The crops
  // [0x08004000, 0x08004010) and [0x08004008, 0x08004020) join into one of 32 bytes, so srec_cat
  // gets the joined range; two crop filters in a row would keep only the overlap. The exclude then
  // turns bytes 4 and 5 into fill.
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string inputs;   // srec_cat's
    std::string filters;  // srec_cat's, on all the inputs
    // The range the packed image must cover, end not included. It can go past the data, as when
    // padding to 0x08001000.
    std::uint32_t start, end;
  } cases[] = {
      {"bootloader, application and settings merged",
       {"app.s19", "--add=boot.hex", "--add=cfg.hex"},
       "boot.hex -intel app.s19 -motorola cfg.hex -intel",
       "",
       0x08000000,
       0x08010000},
      {"a raw main image lies at -a",
       {"app.bin", "-a0x08000000", "--add=cfg.hex"},
       "app.bin -binary -offset 0x08000000 cfg.hex -intel",
       "",
       0x08000000,
       0x08010000},
      {"a raw image added at its address",
       {"boot.hex", "--add=app.bin@0x08004000"},
       "boot.hex -intel app.bin -binary -offset 0x08004000",
       "",
       0x08000000,
       0x08005388},
      {"crop",
       {"app.s19", "--add=boot.hex", "--crop=0x08000100,0x08004100"},
       "boot.hex -intel app.s19 -motorola",
       "-crop 0x08000100 0x08004100",
       0x08000100,
       0x08004100},
      {"exclude",
       {"app.s19", "--add=boot.hex", "--exclude=0x08000200,0x08004300"},
       "boot.hex -intel app.s19 -motorola",
       "-exclude 0x08000200 0x08004300",
       0x08000000,
       0x08005388},
      {"crops join, excludes apply after them",
       {"app.s19", "--crop=0x08004000,0x08004010", "--crop=0x08004008,0x08004020",
        "--exclude=0x08004004,0x08004006"},
       "app.s19 -motorola",
       "-crop 0x08004000 0x08004020 -exclude 0x08004004 0x08004006",
       0x08004000,
       0x08004020},
      {"padding to the end of the flash",
       {"boot.hex", "--pad-to=0x08001000"},
       "boot.hex -intel",
       "",
       0x08000000,
       0x08001000},
      {"the options in an option file",
       {"-fchoices.txt", "app.s19"},
       "boot.hex -intel app.s19 -motorola",
       "-crop 0x08000000 0x08004800",
       0x08000000,
       0x08004800},
  };
  // The option file brings the added image and the crop, while the main image stays on the command
  // line.
  WriteFile("choices.txt", "--add=boot.hex\n--crop=0x08000000,0x08004800\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(Path("ovpack.bin").c_str());
    const std::string image = Reference(c.inputs, c.filters, c.start, c.end);
    const RunResult r = Run(c.args);
    // No warning is allowed, even for the merge of all three files, where 59020 of the 65536 bytes
    // are fill.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The start of the range is also the program address the header must hold.
    ExpectDataFile(data_file_of(image, c.start));
  }
  // objcopy pads an image to an address as --pad-to does.
  std::remove(Path("ovpack.bin").c_str());
  // The bootloader ends at 0x5dc, so both tools have to add 4096 - 1500 = 2596 bytes of 0xFF.
  Shell("objcopy -I ihex -O binary --gap-fill 0xff --pad-to 0x08001000 boot.hex padded.bin");
  ASSERT_EQ(0, Run({"boot.hex", "--pad-to=0x08001000"}).status);
  ExpectDataFile(data_file_of(ReadFile("padded.bin"), 0x08000000));
}

// Configuration words far above the program, as PIC18 toolchains place
// them: packed, but with a warning that names the crop keeping the program;
// that crop packs the program alone. A Renesas-style option-setting block
// 16 MiB above the program: refused, naming both parts and what each crop
// leaves out.
TEST_F(ImageChoicesTest, SparseImagesNameTheCropThatKeepsTheProgram) {
  WriteFile("prog.bin", pattern_bytes(2048, 4, 7));
  WriteFile("config.bin", pattern_bytes(14, 5, 7));
  // The gap runs from 0x800 to 0x300000, which makes 3145728 - 2048 = 3143680 bytes of fill for
  // 2048 + 14 bytes of data, the numbers in the warning below.
  Shell("srec_cat prog.bin -binary config.bin -binary -offset 0x300000 -o pic.hex -intel");
  RunResult r = Run({"pic.hex"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.err,
      "ovpack: warning: image 'pic.hex' is sparse: 3143680 bytes of fill for 2062 bytes of data; largest "
      "gap 0x00000800..0x002fffff, then 14 bytes at 0x00300000..0x0030000d: "
      "--crop=0x00000000,0x00000800 keeps the 2048 bytes before it (or --exclude=0x00300000,0x0030000e "
      "drops the 14 after it)\n");
  // The same image, accepted with a warning before, fails under --strict.
  r = Run({"pic.hex", "--strict"});
  EXPECT_EQ(r.status, 1);
  // Both options are taken word for word from the warning, so this checks that its advice works.
  // The message gives data ranges with their last address, but the options take the address after
  // it: 0x0030000d becomes 0x0030000e.
  for (const char* way_out : {"--crop=0x00000000,0x00000800", "--exclude=0x00300000,0x0030000e"}) {
    SCOPED_TRACE(way_out);
    r = Run({"pic.hex", way_out, "--strict"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    ExpectDataFile(data_file_of(ReadFile("prog.bin"), 0));
  }

  WriteFile("osm.bin", pattern_bytes(8, 6, 7));
  // The gap is 0x0100a100 - 0x800 = 16816384 bytes, just above the default limit of 16777216, so
  // this image is refused and not merely warned about.
  Shell("srec_cat prog.bin -binary osm.bin -binary -offset 0x0100A100 -o ra.hex -intel");
  // The runs above left a data file. It has to go, or the list of entries below could not show
  // that the refused run wrote nothing.
  std::remove(Path("ovpack.bin").c_str());
  r = Run({"ra.hex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "ovpack: image 'ra.hex' spans 0x00000000..0x0100a108: 16816384 bytes of fill, more than 16777216; "
      "it spans two memories far apart, 2048 bytes at 0x00000000..0x000007ff and 8 bytes at "
      "0x0100a100..0x0100a107, and a data file holds one range: --crop=0x00000000,0x00000800 keeps the 2048 "
      "bytes below the gap and drops the 8 bytes at 0x0100a100..0x0100a107 (Renesas RA option-setting "
      "memory 0x0100a100..0x0100a2ff: a data file of their own or the device's own tool must program "
      "them), or --crop=0x0100a100,0x0100a108 keeps the 8 bytes above the gap and drops the 2048 bytes at "
      "0x00000000..0x000007ff, or --max-fill raises the limit\n");
  // Lists the fixture's files and this test's inputs, without ovpack.bin. The check has to come
  // before Reference(), which adds ref.bin.
  ExpectEntries({"prog.bin", "config.bin", "pic.hex", "osm.bin", "ra.hex", "boot.bin", "app.bin", "cfg.bin",
                 "boot.hex", "app.s19", "cfg.hex"});
  // 17M is above the 16816384 bytes of fill, so the whole span is packed. Standard error is shown
  // on failure but not compared.
  r = Run({"ra.hex", "--max-fill=17M"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectDataFile(data_file_of(Reference("ra.hex -intel", "", 0, 0x0100A108), 0));
}

TEST_F(ImageChoicesTest, RefusesWhatItCannotDoAndWritesNothing) {
  // Puts ZZ at 0x08000000, where boot.hex has other bytes. The length 2 is needed because the
  // second byte of the upper address is zero and would end a plain literal. The data record is the
  // second line, which the conflict message names.
  WriteFile("other.hex",
            ihex_line(4, 0, std::string("\x08\x00", 2)) + ihex_line(0, 0, "ZZ") + ihex_line(1, 0, ""));
  WriteFile("empty.bin", "");
  // Status 1 is for images that cannot be combined, cropped or padded as asked, and status 2 for
  // options that are malformed or do not suit the kind of image. The crops of 0x100 to 0x200 keep
  // nothing because all the data lies from 0x08000000 up, and the padding address 0x08000010 is
  // below the bootloader's end at 0x080005dc.
  struct {
    const char* name;
    std::vector<std::string> args;
    // The whole of standard error, so an extra warning would fail the case as well.
    std::string err;
    int status;
  } cases[] = {
      {"two images put different bytes at one address",
       {"boot.hex", "--add=other.hex"},
       "ovpack: the merged image of 'boot.hex' and 'other.hex': 'boot.hex' line 2 and 'other.hex' line 2 put "
       "different bytes at 0x08000000\n",
       1},
      {"a raw image added without its address",
       {"boot.hex", "--add=app.bin"},
       "ovpack: image 'app.bin' is a raw image, which carries no address: give it as --add=app.bin@ADDRESS\n",
       1},
      {"an image with addresses given one",
       {"app.s19", "--add=boot.hex@0x100"},
       "ovpack: image 'boot.hex' is an Intel HEX file, which carries its own addresses: give it as "
       "--add=boot.hex without an address\n",
       1},
      {"padding below the data",
       {"boot.hex", "--pad-to=0x08000010"},
       "ovpack: image 'boot.hex': --pad-to=0x08000010 lies below the end of its data at 0x080005dc: give an "
       "address at or above it\n",
       1},
      {"a crop that keeps nothing",
       {"boot.hex", "--crop=0x100,0x200"},
       "ovpack: image 'boot.hex': no data is left after --crop and --exclude\n",
       1},
      {"a crop that keeps nothing of a merge",
       {"boot.hex", "--add=app.s19", "--crop=0x100,0x200"},
       "ovpack: the merged image of 'boot.hex' and 'app.s19': no data is left after --crop and --exclude\n",
       1},
      {"section options with merged images of which none is ELF",
       {"boot.hex", "--add=cfg.hex", "--only-section=.text"},
       "ovpack: --only-section and --remove-section choose the sections of an ELF image, and no image given "
       "is one (see ovpack --help)\n",
       2},
      {"section options without an ELF image",
       {"boot.hex", "--remove-section=.eeprom"},
       "ovpack: --only-section and --remove-section choose the sections of an ELF image, and image "
       "'boot.hex' "
       "is an Intel HEX file (see ovpack --help)\n",
       2},
      {"a crop of one address",
       {"boot.hex", "--crop=0x100"},
       "ovpack: option '--crop=0x100' needs two addresses, the first below the second: "
       "--crop=0x8000,0x10000 (see ovpack --help)\n",
       2},
      {"an exclude backwards",
       {"boot.hex", "--exclude=0x200,0x100"},
       "ovpack: option '--exclude=0x200,0x100' needs two addresses, the first below the second: "
       "--exclude=0x300000,0x300010 (see ovpack --help)\n",
       2},
      {"a padding address with a tail",
       {"boot.hex", "--pad-to=0x1000h"},
       "ovpack: option '--pad-to=0x1000h' needs an address, as for -a: --pad-to=0x10000 (see ovpack "
       "--help)\n",
       2},
      {"an add without a file",
       {"boot.hex", "--add="},
       "ovpack: option '--add=' needs an image file, and for a raw image its address: --add=boot.hex, "
       "--add=app.bin@0x8000 (see ovpack --help)\n",
       2},
      {"a fill limit with an unknown suffix",
       {"boot.hex", "--max-fill=16T"},
       "ovpack: option '--max-fill=16T' needs a number of bytes, as for -a: --max-fill=0x4000000 (see ovpack "
       "--help)\n",
       2},
      {"an empty section pattern",
       {"boot.hex", "--only-section="},
       "ovpack: option '--only-section=' needs a section name or pattern: --only-section=.text (see ovpack "
       "--help)\n",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands for the output of an earlier run. Written anew for each case, it must still hold
    // these three bytes afterwards, so a refused run may neither replace nor empty it.
    WriteFile("ovpack.bin", "old");
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    // Only the checksum line, which a successful run prints, is ruled out; standard output is not
    // required to be empty, since a usage error may print the short usage there.
    EXPECT_EQ(r.out.find("program checksum"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile("ovpack.bin"), "old");
  }
}

}  // namespace
