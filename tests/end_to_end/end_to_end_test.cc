// End-to-end tests of ovpack: each test runs the built tool in a fresh
// temporary working directory and compares standard output, standard error,
// the exit status and the bytes of "ovpack.bin" with texts and bytes written
// out by hand below.

#include "end_to_end_support.h"

namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------
// Fixed texts of the tool.

const std::string kBanner =
    "ovpack version 1.01\n"
    "Data file packer for the Orvane device programmer\n";

// The --usage row expects the banner and this text byte for byte, and --help must begin with the
// same bytes. A change of one character in the tool's usage, even in spacing, therefore needs the
// same change here.
const std::string kLongUsage =
    "ovpack binary_file [-v] [-d] [-b] [-t] [-a] [-i] [-s] [-p] [-f]\n"
    " -v[0|1]:    verify select\n"
    "             -v0: verify off (default)\n"
    "             -v1: verify on\n"
    " -d[0|1|2]:  TARGET VCC select\n"
    "             -d0: External VCC from TARGET_VCC_IN (default)\n"
    "             -d1: 1.8V from Orvane\n"
    "             -d2: 3.3V from Orvane\n"
    " -b[0|1]:    buzzer select\n"
    "             -b0: buzzer off (default)\n"
    "             -b1: buzzer on\n"
    " -t[string]: target name\n"
    "             -t58213: target name is \"58213\"\n"
    " -a[value]:  top address of user program\n"
    "             -a0x8000: top address is 0x8000\n"
    " -i[value]:  initial serial number\n"
    "             -i0x09AF: initial serial number is 0x09AF\n"
    " -s[value]:  serial number address\n"
    "             -s0xe800: serila number address is 0xe800\n"
    " -p[string]: password\n"
    "             -pqrs864207: password is \"qrs864207\"\n"
    " -f[string]: input parameter file\n"
    "             -fovpack.txt: parameters are set by ovpack.txt\n"
    "ovpack -c [binary_file]\n"
    " -c          display checksum of binary_file\n";

// The fixed head of the header dump, up to the opening brace of the values; TypicalRun and
// PopulatedDump append the value lines. With a long of 4 bytes and no padding the fields add up to
// 84 bytes, which is the number in the size field, and program_checksum lies at offset 32.
const std::string kDumpDeclaration =
    "struct ov52_header {\n"
    "\tchar signature[4];\n"
    "\tunsigned short size;\n"
    "\tunsigned short checksum;\n"
    "\tunsigned char version;\n"
    "\tchar target_name[10];\n"
    "\tunsigned char tvsrc_select;\n"
    "\tunsigned char verify_select;\n"
    "\tunsigned char buzzer_select;\n"
    "\tunsigned char id_select;\n"
    "\tunsigned char security_select;\n"
    "\tunsigned long program_address;\n"
    "\tunsigned long program_size;\n"
    "\tunsigned short program_checksum;\n"
    "\tunsigned char reserved[2];\n"
    "\tunsigned long id_address;\n"
    "\tunsigned char id[32];\n"
    "\tunsigned char pass[12];\n"
    "} user = {\n";

// Stands for a data file left by an earlier run. The stored 0x1357 is not the sum of "zz", which
// would be 0x7a7a, so a test that reads 0x1357 back shows that -c prints the header field and does
// not add up the image again.
const std::string kPreviousDataFile = header_bytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";

// ---------------------------------------------------------------------------
// Fixed texts and modes that need no files.

struct TextCase {
  // Goes into SCOPED_TRACE, so a failed check inside the loop names its row.
  const char* name;
  std::vector<std::string> args;
  std::string out;
  // Exit status: 0 when a text was asked for, 2 when the arguments choose nothing to do or hold an
  // unknown option.
  int status;
};

// The directory starts out empty in these runs, so the texts must come out without any file to
// read, and the check of the entries after each run shows that none was made.
TEST_F(OvpackTest, FixedTextsAndModeChoice) {
  // The rows pin down how a mode word is matched: "--versionX" still gives the banner because it
  // begins with the full word, while "--vers" is too short and is reported as unknown. An unknown
  // option ends the pass over the arguments, so neither the "-c" nor the "-y" behind it has an
  // effect. Among valid modes the last one given counts.
  const std::vector<TextCase> cases = {
      {"no arguments", {}, kShortUsage, 2},
      {"one empty argument", {""}, kShortUsage, 2},
      {"only empty arguments", {"", "", ""}, kShortUsage, 2},
      {"version", {"--version"}, kBanner, 0},
      {"version with a tail", {"--versionX"}, kBanner, 0},
      {"usage", {"--usage"}, kBanner + kLongUsage, 0},
      {"short version word", {"--vers"}, unknown_option("--vers") + kShortUsage, 2},
      {"two dashes", {"--"}, unknown_option("--") + kShortUsage, 2},
      {"upper case letter", {"-V1"}, unknown_option("-V1") + kShortUsage, 2},
      {"unknown letter", {"-x"}, unknown_option("-x") + kShortUsage, 2},
      {"unknown option stops the pass", {"-x", "-c"}, unknown_option("-x") + kShortUsage, 2},
      {"only the first unknown option is reported", {"-x", "-y"}, unknown_option("-x") + kShortUsage, 2},
      {"later mode wins", {"-c", "--version"}, kBanner, 0},
      {"empty arguments are skipped", {"", "--version", ""}, kBanner, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    // An empty list means that the run left no data file and no temporary file behind.
    ExpectEntries({});
  }

  // The help is the long usage, byte for byte, and then the options it
  // leaves out (the documents test checks that list against the manual).
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"--helpful"}, {"-h"}, {"-h", "app.bin"}}) {
    // The two "-h" rows share this label, since only the first argument is shown.
    SCOPED_TRACE(args[0]);
    const RunResult r = Run(args);
    // substr copes with output shorter than the expected text: it returns what there is, and the
    // comparison then fails and shows it instead of throwing.
    EXPECT_EQ(r.out.substr(0, (kBanner + kLongUsage).size()), kBanner + kLongUsage);
    // The search begins on the newline that ends the long usage, because the pattern starts with a
    // newline of its own. Starting one character later would miss a heading that follows the usage
    // directly. Output that ends before that point gives npos and fails the check.
    EXPECT_NE(r.out.find("\nOptions the usage above leaves out", (kBanner + kLongUsage).size() - 1),
              std::string::npos);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // That list as a user reads it: groups, a column for the texts, lines
  // within 80 columns.
  const std::string more =
      "\n"
      "Options the usage above leaves out (a value stands in the same argument):\n"
      " output:\n"
      "  -oFILE, --output=FILE     write the data file as FILE, not ovpack.bin\n"
      "  -i@TEXT                   initial serial number as text, up to 32 bytes\n"
      " image selection:\n"
      "  --format=FORMAT           auto (default), raw, ihex, srec, ti-txt, elf, uf2 or dfuse\n"
      "  --max-fill=N              most 0xFF fill between blocks (16M; K, M, G)\n"
      "  --add=FILE[@ADDRESS]      merge another image; a raw one at ADDRESS\n"
      "  --crop=START,END          keep only the data from START up to END\n"
      "  --exclude=START,END       leave out the data from START up to END\n"
      "  --only-section=PATTERN    pack only the ELF sections that match\n"
      "  --remove-section=PATTERN  leave out the ELF sections that match\n"
      "  --pad-to=ADDRESS          fill with 0xFF after the data up to ADDRESS\n"
      "  --lpc-checksum            set the NXP LPC vector checksum at 0x1C\n"
      "  --uf2-family=ID           pack only the UF2 blocks of family ID\n"
      " reading data files:\n"
      "  --check [data_file]       dump the header of a data file as C\n"
      "  --verify [data_file...]   check that data files are intact; with settings\n"
      "                            and --expect=IMAGE, that they hold those\n"
      "  --expect=IMAGE            the image --verify compares the stored one with\n"
      "  --extract [data_file]     write the image back out to --output=FILE: raw,\n"
      "                            ihex or srec by --format or the name's suffix,\n"
      "                            ti-txt by --format\n"
      "  --record-size=N           data bytes of an extracted text record (16)\n"
      " reports:\n"
      "  --json                    each report as one JSON object on one line\n"
      "  --map                     show what lands where: pieces, fill and padding\n"
      "  -q                        no checksum line after writing a data file\n"
      " general:\n"
      "  --strict                  every warning is an error, and nothing is written\n"
      "  -h, --help                this help (on Windows also /?)\n"
      "  --usage                   the usage above alone\n"
      "  --version                 the version banner\n"
      " rules:\n"
      "  -c, --check, --verify and --extract take the data file as its own argument\n"
      "  an option the mode chosen does nothing with is ignored, with a warning\n"
      "  a file name with a blank, in an option file: --output=\"line 3.ovp\"\n";
  // Comparing the whole output, not just parts of it, also catches a line added to the help or
  // moved within it.
  EXPECT_EQ(Run({"--help"}).out, kBanner + kLongUsage + more);

  // A lone dash is no option: it names the image on standard input, which
  // packs as a file of the same bytes does.
  SCOPED_TRACE("one dash");
  // The bytes "abc" make the little-endian words 0x6261 and, with 0xff filling up the odd last
  // byte, 0xff63. Their sum is 0x161c4, of which the low 16 bits, 0x61c4, are the program
  // checksum. Many later tests use the same three bytes and the same number.
  WriteFile("input", "abc");
  const RunResult r = Run({"-"}, {.stdin_path = Path("input")});
  EXPECT_EQ(r.out, "program checksum 0x61c4\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Both sides go through hex_dump so that a mismatch is shown as readable hex and not as raw
  // binary.
  EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")),
            hex_dump(header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc"));
  ExpectEntries({"input", "ovpack.bin"});
}

// ---------------------------------------------------------------------------
// Writing the data file.

TEST_F(OvpackTest, DefaultHeaderBytes) {
  // The test's own layout agrees with the hand-written defaults.
  ASSERT_EQ(hex_dump(header_bytes({})), hex_dump(kDefaultHeader));
  // The sum covers the checksum field itself, which is chosen to bring the 16-bit total to 0xFFFF.
  // These two checks are ASSERTs because the comparisons after them mean little if the test's own
  // bytes are wrong.
  ASSERT_EQ(word_sum(kDefaultHeader), 0xFFFF);

  // An empty image is accepted: the run warns but still succeeds, and it writes a data file that
  // consists of the header alone, with program size and program checksum 0.
  WriteFile("empty.bin", "");
  const RunResult r = Run({"empty.bin"});
  EXPECT_EQ(r.out, "program checksum 0x0000\n");
  EXPECT_EQ(r.err, "ovpack: warning: image 'empty.bin' is empty\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(kDefaultHeader));
  ExpectEntries({"empty.bin", "ovpack.bin"});
}

// Follows one data file through its life: it is written with three settings, then read back by
// --check and by -c, which both take "ovpack.bin" when no name is given. The two reports must
// agree with what the first run printed and must leave the file as it was.
TEST_F(OvpackTest, TypicalRun) {
  WriteFile("app.bin", "abc");
  const RunResult r = Run({"app.bin", "-t58213", "-a0x8000", "-v1"});
  EXPECT_EQ(r.out, "program checksum 0x61c4\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::string data = ReadFile("ovpack.bin");
  // The 84 header bytes and the 3 image bytes. This is an ASSERT because the substr calls below
  // need a file of at least that length to be meaningful, and substr throws when its start lies
  // past the end.
  ASSERT_EQ(data.size(), 87u);
  // The header checksum 0xfaf5 makes the 42 words add up to 0xFFFF.
  EXPECT_EQ(hex_dump(data.substr(6, 2)), "f5 fa ");
  // Only the header is summed; the image is covered by the program checksum. The other header
  // words add up to 0x2050a, whose low 16 bits are 0x050a, and 0xffff - 0x050a gives the stored
  // 0xfaf5.
  EXPECT_EQ(word_sum(data.substr(0, 84)), 0xFFFF);
  EXPECT_EQ(hex_dump(data), hex_dump(header_bytes({.target_name = "58213",
                                                   .verify_select = 1,
                                                   .program_address = 0x8000,
                                                   .program_size = 3,
                                                   .program_checksum = 0x61c4}) +
                                     "abc"));
  ExpectEntries({"app.bin", "ovpack.bin"});

  // The written file reads back through the dump and the checksum report.
  const RunResult dump = Run({"--check"});
  // Values set by the first run show up here next to defaults. The 32 bytes of the serial number
  // come out as eight lines of four bytes, with a comma only after the last, and a text field that
  // holds nothing prints as an empty string.
  EXPECT_EQ(dump.out, kDumpDeclaration +
                          "\t{'O', 'V', '5', '2'},\t// signature\n"
                          "\t84,\t\t// size\n"
                          "\t0xfaf5,\t\t// checksum\n"
                          "\t1,\t\t// version\n"
                          "\t\"58213\",\t// target name\n"
                          "\t0,\t\t// target VCC\n"
                          "\t1,\t\t// verify\n"
                          "\t0,\t\t// buzzer\n"
                          "\t0,\t\t// serial number\n"
                          "\t0,\t\t// security\n"
                          "\t0x00008000,\t// program address\n"
                          "\t0x00000003,\t// program size\n"
                          "\t0x61c4,\t\t// program checksum\n"
                          "\t{0,0},\t\t// reserved\n"
                          "\t0x00000000,\t// serial number address\n"
                          "\t00000000\n\t00000000\n\t00000000\n\t00000000\n"
                          "\t00000000\n\t00000000\n\t00000000\n\t00000000,"
                          "\t// initial serial number\n"
                          "\t\"\",\t// password\n"
                          "}\n");
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(dump.status, 0);

  const RunResult sum = Run({"-c"});
  EXPECT_EQ(sum.out, "program checksum 0x61c4\n");
  EXPECT_EQ(sum.err, "");
  EXPECT_EQ(sum.status, 0);
  // Compares with the bytes read before the two reports, so a report that rewrote the file would
  // be noticed even if the result were still valid.
  EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(data));
  ExpectEntries({"app.bin", "ovpack.bin"});
}

struct ImageCase {
  // Label of the row in failure messages.
  const char* name;
  std::string image;
  // The value expected in the header; the printed line in out spells the same number again, so the
  // field and the report are checked separately.
  std::uint16_t program_checksum;
  std::string out;
  // Stays empty for images that cause no warning; of the rows below only the empty image sets it.
  std::string err = "";
};

TEST_F(OvpackTest, ImageSizeAndProgramChecksum) {
  // 1025 bytes are two chunks of 512 and one byte more. A run of the values 0 to 255 adds 0x3f80
  // modulo 65536, and four of them add 0xfe00. The last byte is 0 and becomes the word 0xff00 with
  // its fill, so the total is 0x1fd00 and the checksum 0xfd00.
  std::string ramp;
  for (int i = 0; i < 1025; ++i)
    ramp.push_back(static_cast<char>(i & 0xFF));
  // Each byte holds the number of its 512-byte chunk, so a chunk lost or
  // repeated where the tool's 128 KiB reads meet changes the sum. Chunk k
  // adds 256 words of k * 0x0101, 256 k modulo 65536; chunks 0 to 255 add
  // 256 * 32640 = 0x8000, and the last byte (chunk 256, value 0) with its
  // fill adds 0xff00.
  std::string chunk_numbers;
  // 131073 is 128 KiB plus one, which leaves a single byte after a full read. The division binds
  // tighter than the mask, so the value is (i / 512) & 0xFF, and byte 131072 gets 256 & 0xFF = 0.
  for (int i = 0; i < 131073; ++i)
    chunk_numbers.push_back(static_cast<char>(i / 512 & 0xFF));
  // Sums keep their low 16 bits: 512 bytes of 0x01 are 256 words of 0x0101, together 0x10100,
  // stored as 0x0100. In the chunk row 0x8000 + 0xff00 = 0x17f00 leaves 0x7f00. The line-end row
  // adds 0x0a0d, 0x1a0a and 0xff00 to 0x12317, so 0x2317; its s suffix keeps the zero byte at the
  // end, and reading or writing in text mode on Windows could change such bytes or stop at 0x1a.
  const std::vector<ImageCase> cases = {
      {"empty image", "", 0x0000, "program checksum 0x0000\n",
       "ovpack: warning: image 'image.bin' is empty\n"},
      {"two bytes", "ab", 0x6261, "program checksum 0x6261\n"},
      {"odd length is completed with 0xff", "abc", 0x61c4, "program checksum 0x61c4\n"},
      {"one chunk exactly, no fill byte", std::string(512, '\x01'), 0x0100, "program checksum 0x0100\n"},
      {"one byte past a chunk", std::string(513, '\0'), 0xff00, "program checksum 0xff00\n"},
      {"three chunks, odd", ramp, 0xfd00, "program checksum 0xfd00\n"},
      {"one byte past a 128 KiB read", chunk_numbers, 0x7f00, "program checksum 0x7f00\n"},
      {"bytes that look like line ends", "\r\n\n\x1a\0"s, 0x2317, "program checksum 0x2317\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("image.bin", c.image);
    // Takes away the previous row's result, so that a run that writes nothing cannot pass with an
    // old file. On the first pass there is nothing to remove, which is no error.
    std::filesystem::remove(Path("ovpack.bin"));
    const RunResult r = Run({"image.bin"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
    const std::string data = ReadFile("ovpack.bin");
    // The image is stored as it is: the 0xff that completes an odd length counts in the checksum
    // but is not written, so "abc" gives 87 bytes and not 88.
    EXPECT_EQ(data.size(), 84 + c.image.size());
    EXPECT_EQ(hex_dump(data.substr(0, 84)),
              hex_dump(header_bytes({.program_size = static_cast<std::uint32_t>(c.image.size()),
                                     .program_checksum = c.program_checksum})));
    // EXPECT_TRUE on the comparison prints this short message on failure, where EXPECT_EQ would
    // print both images, up to 128 KiB each.
    EXPECT_TRUE(data.substr(84) == c.image) << "image bytes after the header";
    ExpectEntries({"image.bin", "ovpack.bin"});
  }
}

// The old file of 300 bytes is longer than the new one of 86. If the tool wrote over it without
// cutting it off, a tail of 'Q' would remain and the dump would differ.
TEST_F(OvpackTest, ReplacesAnExistingDataFileWhole) {
  WriteFile("ovpack.bin", std::string(300, 'Q'));
  WriteFile("app.bin", "ab");
  const RunResult r = Run({"app.bin"});
  EXPECT_EQ(r.out, "program checksum 0x6261\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")),
            hex_dump(header_bytes({.program_size = 2, .program_checksum = 0x6261}) + "ab"));
  ExpectEntries({"app.bin", "ovpack.bin"});
}

// Input and output are the same file here, so the image has to be read completely before the file
// is replaced. Opening the output for writing first would truncate the input and pack 0 bytes. The
// sum is 0x7978 + 0xff7a = 0x178f2, stored as 0x78f2.
TEST_F(OvpackTest, DataFileAsItsOwnImageIsWrappedWhole) {
  WriteFile("ovpack.bin", "xyz");
  const RunResult r = Run({"ovpack.bin"});
  EXPECT_EQ(r.out, "program checksum 0x78f2\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")),
            hex_dump(header_bytes({.program_size = 3, .program_checksum = 0x78f2}) + "xyz"));
  ExpectEntries({"ovpack.bin"});
}

// The expected mode is 0666 without the bits of the mask, as for a file made by a plain open: with
// 027, 0666 becomes 0640. A tool that writes a temporary file with narrow permissions and renames
// it has to widen them to get there.
TEST_F(OvpackTest, NewDataFileModeFollowsTheUmask) {
  if (is_windows_program())
    GTEST_SKIP() << "Windows files have no permission bits for the umask to clear";
  const std::vector<std::pair<mode_t, mode_t>> cases = {{022, 0644}, {077, 0600}, {027, 0640}, {0, 0666}};
  WriteFile("app.bin", "abc");
  for (const auto& [mask, mode] : cases) {
    // The mask is printed in decimal, so the row for 022 is labelled "umask 18".
    SCOPED_TRACE("umask " + std::to_string(mask));
    // The file has to be new in each round, because the test is about the mode of a fresh data
    // file and not about one that replaces an older file.
    std::filesystem::remove(Path("ovpack.bin"));
    const RunResult r = Run({"app.bin"}, {.umask_value = mask});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    struct stat st;
    // Stops here if the file is missing, since st would then hold no defined values to compare.
    ASSERT_EQ(stat(Path("ovpack.bin").c_str(), &st), 0);
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file type
    // that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

// ---------------------------------------------------------------------------
// Settings from the command line and from option files reach the header.

struct SettingsCase {
  // Label of the row in failure messages.
  const char* name;
  // Name and content of the files made before the run: option files, images, or both.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
  // A row names just the fields that its options change; the others keep the defaults of Header
  // and so are checked to be untouched.
  Header expected;
  // Empty also means that the run names no image, which makes the loop expect the warning about
  // that.
  std::string image;  // bytes expected after the header
  std::string out;
  std::string err = "";  // the warnings about likely slips
};

// Each row runs the tool once in an emptied directory and compares the whole data file, so an
// option that disturbs a field it does not own fails as well. The exit status is 0 in every row:
// slips such as an out-of-range value or an unknown option in a file lead to warnings, not to a
// refusal.
TEST_F(OvpackTest, SettingsReachTheHeader) {
  // The checksum line of a run with no image bytes, shared by the rows that test settings alone.
  const std::string none = "program checksum 0x0000\n";
  // With "-t" in front this fills the 1023 bytes that are read of a line. The row that appends
  // "-v1" thus has a line of 1026 bytes, loses exactly those three, and must not turn verify on.
  const std::string long_name(1021, 'A');
  // Small numbers keep 8 bits: 256 gives 0 and -1 gives 255. Addresses too large stop at
  // 0xFFFFFFFF, but negative ones wrap: -4294967295 gives 1. A numeric serial number is stored
  // little-endian in the first four bytes, so "-i5" after "-i@ABCDEFGH" leaves "EFGH" behind it.
  // Option files are applied in their order and before the command line, wherever -f stands; that
  // is why "-v1" ahead of "-fopts.txt" still beats the "-v0" in the file.
  const std::vector<SettingsCase> cases = {
      {"verify on", {}, {"-v1"}, {.verify_select = 1}, "", none},
      {"small numbers keep their low 8 bits",
       {},
       {"-v256", "-d-1", "-b 7"},
       {.tvsrc_select = 255, .verify_select = 0, .buzzer_select = 7},
       "",
       none,
       "ovpack: warning: argument 1: '-v256' is outside 0 to 255 and stores its low 8 bits, 0; -v takes 0 or "
       "1\n"
       "ovpack: warning: argument 2: '-d-1' is outside 0 to 255 and stores its low 8 bits, 255; -d takes 0, "
       "1 "
       "or 2\n"
       "ovpack: warning: argument 3: '-b 7' stores 7, which -b does not define; -b takes 0 or 1\n"},
      {"target VCC and buzzer", {}, {"-d2", "-b1"}, {.tvsrc_select = 2, .buzzer_select = 1}, "", none},
      {"target name is cut to 10 bytes",
       {},
       {"-t123456789012"},
       {.target_name = "1234567890"},
       "",
       none,
       "ovpack: warning: argument 1: the target name in '-t123456789012' is 12 bytes, longer than its "
       "field of 10 bytes; '1234567890' is stored\n"},
      {"an empty target name clears it", {}, {"-tabc", "-t"}, {}, "", none},
      {"decimal address", {}, {"-a32768"}, {.program_address = 0x8000}, "", none},
      {"octal address", {}, {"-a010"}, {.program_address = 8}, "", none},
      {"address beyond 32 bits",
       {},
       {"-a0x1FFFFFFFF"},
       {.program_address = 0xFFFFFFFF},
       "",
       none,
       "ovpack: warning: argument 1: '-a0x1FFFFFFFF' is beyond 32 bits and stores 0xffffffff; the largest "
       "value is 0xffffffff\n"},
      {"negative address", {}, {"-a-1"}, {.program_address = 0xFFFFFFFF}, "", none},
      {"negative address wraps modulo 2^32", {}, {"-a-4294967295"}, {.program_address = 1}, "", none},
      {"serial number as a number", {}, {"-i0x09AF"}, {.id_select = 1, .id = "\xaf\x09"}, "", none},
      {"number over text keeps bytes 4 to 31",
       {},
       {"-i@ABCDEFGH", "-i5"},
       {.id_select = 1, .id = "\x05\0\0\0EFGH"s},
       "",
       none},
      {"serial number address", {}, {"-s0xe800"}, {.id_select = 1, .id_address = 0xe800}, "", none},
      {"an empty text serial number clears all 32 bytes",
       {},
       {"-i0x12345678", "-i@"},
       {.id_select = 1},
       "",
       none},
      {"password", {}, {"-pqrs864207"}, {.security_select = 1, .pass = "qrs864207"}, "", none},
      {"an empty password clears it but keeps security on",
       {},
       {"-pabc", "-p"},
       {.security_select = 1},
       "",
       none},
      {"the later image name wins",
       {{"b.bin", "ab"}},
       {"missing.bin", "b.bin"},
       {.program_size = 2, .program_checksum = 0x6261},
       "ab",
       "program checksum 0x6261\n",
       "ovpack: warning: argument 1: 'missing.bin' is not used: the last name, 'b.bin', is the image; give "
       "one "
       "name\n"},
      {"option value as a separate argument is an image name",
       {{"1", "abc"}},
       {"-v", "1"},
       {.program_size = 3, .program_checksum = 0x61c4},
       "abc",
       "program checksum 0x61c4\n",
       "ovpack: warning: argument 2: '1' is not the value of '-v' before it: '-v' has an empty value; write "
       "the value in the same argument, as in '-v1'\n"},
      {"option file before command line",
       {{"opts.txt", "-v0\n-t58213\n"}, {"app.bin", "abc"}},
       {"-v1", "-fopts.txt", "app.bin"},
       {.target_name = "58213", .verify_select = 1, .program_size = 3, .program_checksum = 0x61c4},
       "abc",
       "program checksum 0x61c4\n"},
      {"option files in their order",
       {{"a.txt", "-v1\n-t11\n"}, {"b.txt", "-v2\n"}},
       {"-fa.txt", "-fb.txt"},
       {.target_name = "11", .verify_select = 2},
       "",
       none,
       "ovpack: warning: option file 'b.txt' line 1: '-v2' stores 2, which -v does not define; -v takes 0 or "
       "1\n"},
      {"words after the option are ignored; after a text value they are warned of",
       {{"opts.txt", "   -t58213   more words\n\t-b1\tbuzzer on\n"}},
       {"-fopts.txt"},
       {.target_name = "58213", .buzzer_select = 1},
       "",
       none,
       "ovpack: warning: option file 'opts.txt' line 1: the target name in '-t58213' ends at the first "
       "blank: "
       "'58213' is stored and 'more words' is dropped; a value cannot hold spaces or tabs (words after '#' "
       "are "
       "a comment)\n"},
      {"CRLF line ends",
       {{"opts.txt", "-t58213\r\n-a0x8000\r\n-pqrs\r\n-v1\r\n"}},
       {"-fopts.txt"},
       {.target_name = "58213",
        .verify_select = 1,
        .security_select = 1,
        .program_address = 0x8000,
        .pass = "qrs"},
       "",
       none},
      {"comments and blank lines",
       {{"opts.txt", "# settings\n\n; -v1 is not an option here\n-d1\n"}},
       {"-fopts.txt"},
       {.tvsrc_select = 1},
       "",
       none},
      {"last line without a line end",
       {{"opts.txt", "-v1\n-b1"}},
       {"-fopts.txt"},
       {.verify_select = 1, .buzzer_select = 1},
       "",
       none},
      {"unknown option in a file is reported and skipped",
       {{"opts.txt", "-x\n-v1\n"}},
       {"-fopts.txt"},
       {.verify_select = 1},
       "",
       unknown_option("-x") + none,
       "ovpack: warning: option file 'opts.txt' line 1: unknown option '-x' is skipped\n"},
      {"unknown option in a CRLF file is cut at the carriage return",
       {{"opts.txt", "-X\r\n-v1\r\n"}},
       {"-fopts.txt"},
       {.verify_select = 1},
       "",
       unknown_option("-X") + none,
       "ovpack: warning: option file 'opts.txt' line 1: unknown option '-X' is skipped\n"},
      {"option files do not nest",
       {{"opts.txt", "-fother.txt\n"}, {"other.txt", "-v1\n"}},
       {"-fopts.txt"},
       {},
       "",
       none,
       "ovpack: warning: option file 'opts.txt' line 1: '-fother.txt' is ignored: option files do not nest; "
       "give the file with an -f of its own on the command line\n"},
      {"a long line is one line",
       {{"opts.txt", "-t" + long_name + "-v1\n-b1\n"}},
       {"-fopts.txt"},
       {.target_name = "AAAAAAAAAA", .buzzer_select = 1},
       "",
       none,
       "ovpack: warning: option file 'opts.txt' line 1: the line is 1026 bytes long: only its first 1023 are "
       "read and the other 3 are dropped; shorten the line, or put its comment on a line of its own\n"
       "ovpack: warning: option file 'opts.txt' line 1: the target name in '-t" +
           std::string(30, 'A') +
           "'... is 1021 bytes, longer than its field of 10 bytes; 'AAAAAAAAAA' is stored\n"},
      {"a long comment line is one line",
       {{"opts.txt", "#" + std::string(1022, 'x') + "-v1\n-d2\n"}},
       {"-fopts.txt"},
       {.tvsrc_select = 2},
       "",
       none},
      {"the 1023rd character of a line is read",
       {{"opts.txt", "-v" + std::string(1020, '0') + "1\n"}},
       {"-fopts.txt"},
       {.verify_select = 1},
       "",
       none},
      {"an option file of exactly 1 MiB",
       {{"opts.txt", "-v1\n" + std::string((1 << 20) - 4, '#')}},
       {"-fopts.txt"},
       {.verify_select = 1},
       "",
       none},
      {"a line of 1023 characters then its line end",
       {{"opts.txt", "-t" + std::string(1021, 'B') + "\n-v1\n"}},
       {"-fopts.txt"},
       {.target_name = "BBBBBBBBBB", .verify_select = 1},
       "",
       none,
       "ovpack: warning: option file 'opts.txt' line 1: the target name in '-t" + std::string(30, 'B') +
           "'... is 1021 bytes, longer than its field of 10 bytes; 'BBBBBBBBBB' is stored\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the files of the previous row, including its "ovpack.bin". An option file or image
    // left over could otherwise satisfy a row that should not find it.
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    // Collects the names that may exist after the run: the data file and the inputs written below.
    std::vector<std::string> names = {"ovpack.bin"};
    for (const auto& [name, bytes] : c.files) {
      WriteFile(name, bytes);
      names.push_back(name);
    }
    const RunResult r = Run(c.args);
    // Unknown options found in an option file are reported on standard output ahead of the
    // checksum line, while the warning that they are skipped goes to standard error.
    EXPECT_EQ(r.out, c.out);
    // A row without image bytes names no image, which is warned about last.
    EXPECT_EQ(r.err, c.image.empty() ? c.err + kNoImageWarning : c.err);
    EXPECT_EQ(r.status, 0);
    // Compares header and image in one piece, so the length of the file is checked along with its
    // content.
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(header_bytes(c.expected) + c.image));
    ExpectEntries(names);
  }
}

// ---------------------------------------------------------------------------
// Wildcard patterns. A Unix shell expands them before the tool starts; on
// Windows the tool's own start-up code does, into the matching names in
// order, so that "ovpack *.bin" means the same on both. The tests start the
// tool without a shell, so here only the Windows executable expands them.

struct PatternCase {
  // Label of the row in failure messages.
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // in the order they are made
  std::vector<std::string> args;
  // The header for the image that the expansion should select, which is the last name in sorted
  // order.
  Header expected;
  std::string image;  // bytes expected after the header
  std::string out;
  std::string err;  // the warning about the names that are not used
};

// The selected image shows which names a pattern produced and in what order: the last name is
// packed, and the names before it appear in the warnings. A row with an empty err therefore proves
// that the pattern matched a single file.
TEST_F(OvpackTest, WildcardPatternsExpandToTheMatchingNames) {
  if (!is_windows_program())
    GTEST_SKIP() << "without a shell nothing expands patterns for the native tool";
  // The header and, below it, the report line for an image holding "abc", which several rows
  // share.
  const Header abc = {.program_size = 3, .program_checksum = 0x61c4};
  const std::string abc_line = "program checksum 0x61c4\n";
  auto backslashed = [](std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  };
  // Files are made in an order that differs from the sorted one, as in the first row, so the order
  // of creation cannot pass for sorting. By byte values 'B' comes before 'a', which would make
  // a.bin the image; with case ignored it is B.BIN. In the last row app.hex decodes to "abc". Had
  // notes.hexdump matched as well, it would sort later and become the image, so its absence shows
  // in both the data file and the warnings.
  const std::vector<PatternCase> cases = {
      {"the later match is the image",
       {{"b.bin", "abc"}, {"a.bin", "ab"}},
       {"*.bin"},
       {.program_size = 3, .program_checksum = 0x61c4},
       "abc",
       "program checksum 0x61c4\n",
       "ovpack: warning: argument 1: 'a.bin' is not used: the last name, 'b.bin', is the image; give one "
       "name\n"},
      {"a question mark matches one character",
       {{"a.bin", "abc"}, {"b.bin", "ab"}, {"long.bin", "xyz"}},
       {"?.bin"},
       {.program_size = 2, .program_checksum = 0x6261},
       "ab",
       "program checksum 0x6261\n",
       "ovpack: warning: argument 1: 'a.bin' is not used: the last name, 'b.bin', is the image; give one "
       "name\n"},
      {"a pattern below a directory, with an option",
       {{"img/a.bin", "ab"}, {"img/b.bin", "abc"}, {"c.bin", "xyz"}},
       {"img/*.bin", "-v1"},
       {.verify_select = 1, .program_size = 3, .program_checksum = 0x61c4},
       "abc",
       "program checksum 0x61c4\n",
       "ovpack: warning: argument 1: 'img/a.bin' is not used: the last name, 'img/b.bin', is the image; give "
       "one name\n"},
      // From the wide command line: names beyond ASCII match, in name order
      // with case ignored (ASCII first), and a pattern in a folder whose
      // name holds a space, which cmd users quote, is expanded too. The
      // quotes here are Wine's, which quotes such an argument on the
      // command line it makes; the tool expands a pattern with or without
      // them, so Windows and Wine answer alike whatever their C runtimes
      // would have done with a quoted pattern.
      {"a name beyond ASCII",
       {{"固件.bin", "abc"}, {"été.bin", "ab"}},
       {"固*.bin"},
       abc,
       "abc",
       abc_line,
       ""},
      {"name order with case ignored",
       {{"B.BIN", "abc"}, {"a.bin", "ab"}},
       {"*.bin"},
       abc,
       "abc",
       abc_line,
       "ovpack: warning: argument 1: 'a.bin' is not used: the last name, 'B.BIN', is the image; give one "
       "name\n"},
      {"names beyond ASCII after ASCII",
       {{"固件.bin", "abc"}, {"été.bin", "ab"}, {"z.bin", "a"}},
       {"*.bin"},
       abc,
       "abc",
       abc_line,
       "ovpack: warning: argument 1: 'z.bin' is not used: the last name, '固件.bin', is the image; give one "
       "name\n"
       "ovpack: warning: argument 2: 'été.bin' is not used: the last name, '固件.bin', is the image; give "
       "one "
       "name\n"},
      {"a folder with a space", {{"my fw/app.bin", "abc"}}, {"my fw/*.bin"}, abc, "abc", abc_line, ""},
      // Wine shows the Unix root as drive Z:. The '?' of the long form is
      // no wildcard.
      {"a long path's form",
       {{"app.bin", "abc"}},
       {"\\\\?\\Z:" + backslashed(dir_) + "\\*.bin"},
       abc,
       "abc",
       abc_line,
       ""},
      // The system's own matching also takes the short 8.3 name NOTES~1.HEX.
      {"a long name that only its short name would match",
       {{"notes.hexdump", "x"}, {"app.hex", ":03000000616263D7\n:00000001FF\n"}},
       {"*.hex"},
       abc,
       "abc",
       abc_line,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    for (const auto& [name, bytes] : c.files) {
      // Makes folders for names such as "img/a.bin". For a plain name the parent is the working
      // directory itself, which exists, and the call does nothing.
      std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
      WriteFile(name, bytes);
    }
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
    // The image bytes differ between the files of a row, so packing the wrong match shows here
    // even if the warning text were right.
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(header_bytes(c.expected) + c.image));
  }
}

// ---------------------------------------------------------------------------
// Modes chosen by option files, and the checksum report.

TEST_F(OvpackTest, ModesFromOptionFilesAndChecksumReport) {
  // A data file that does not fit together on purpose: with 0x0001 as its checksum the header
  // words do not add up to 0xFFFF. The rows that read it expect 0xbeef and no warning, so -c
  // prints the stored value without checking the header sum.
  const std::string other = header_bytes({.checksum = 0x0001, .program_checksum = 0xbeef}) + "tail";
  // The outputs tell which file was read: 0x1357 comes from "ovpack.bin" and 0xbeef from the named
  // file. In the text.bin row the checksum field at offset 32 holds "XY", bytes 0x58 and 0x59,
  // printed as 0x5958; the size field holds "aa", which is 0x6161 or 24929. An option file that
  // sets nothing leaves the mode of an earlier file in place, but alone it chooses nothing and
  // leads to the short usage with status 2.
  const std::vector<ModeCase> cases = {
      {"checksum of ovpack.bin", {}, {"-c"}, "program checksum 0x1357\n", 0},
      {"a name glued to -c is refused: it would report on ovpack.bin",
       {},
       {"-cignored"},
       kShortUsage,
       2,
       "ovpack: option -c takes the data file as its own argument: -c ignored (see ovpack --help)\n"},
      {"checksum of a named data file",
       {{"other.bin", other}},
       {"-c", "other.bin"},
       "program checksum 0xbeef\n",
       0},
      {"name before -c", {{"other.bin", other}}, {"other.bin", "-c"}, "program checksum 0xbeef\n", 0},
      {"a header of exactly 84 bytes",
       {{"exact.bin", header_bytes({.program_checksum = 0x00ff})}},
       {"-c", "exact.bin"},
       "program checksum 0x00ff\n",
       0},
      {"any bytes are taken as a header",
       {{"text.bin", std::string(32, 'a') + "XY" + std::string(60, 'b')}},
       {"-c", "text.bin"},
       "program checksum 0x5958\n",
       0,
       "ovpack: warning: 'text.bin' is not a data file (signature 'aaaa', size 24929; a data file has 'OV52' "
       "and 84)\n"},
      {"option file selects the checksum", {{"c.txt", "-c\n"}}, {"-fc.txt"}, "program checksum 0x1357\n", 0},
      {"option file selects the checksum of a named file",
       {{"c.txt", "-c\n"}, {"other.bin", other}},
       {"-fc.txt", "other.bin"},
       "program checksum 0xbeef\n",
       0},
      {"option file mode replaced by the command line",
       {{"c.txt", "-c\n"}},
       {"-fc.txt", "--version"},
       kBanner,
       0},
      {"option file holding --usage", {{"h.txt", "--usage\n"}}, {"-fh.txt"}, kBanner + kLongUsage, 0},
      {"an option file that sets a value keeps the incoming mode, and the value means nothing there",
       {{"c.txt", "-c\n"}, {"v.txt", "-v1\n"}},
       {"-fc.txt", "-fv.txt"},
       "program checksum 0x1357\n",
       0,
       "ovpack: warning: option file 'v.txt' line 1: '-v1' is not used by -c; it is ignored\n"},
      {"an option file of comments only keeps the incoming mode",
       {{"c.txt", "-c\n"}, {"e.txt", "# nothing\n"}, {"other.bin", other}},
       {"-fc.txt", "-fe.txt", "other.bin"},
       "program checksum 0xbeef\n",
       0},
      {"empty option file", {{"e.txt", ""}}, {"-fe.txt"}, kShortUsage, 2},
      {"option file of comments only", {{"e.txt", "# -v1\n\n  x -v1\n"}}, {"-fe.txt"}, kShortUsage, 2},
      {"option file of unknown options only",
       {{"u.txt", "-x\n  -Y1 y\n"}},
       {"-fu.txt"},
       unknown_option("-x") + unknown_option("-Y1") + kShortUsage,
       2,
       "ovpack: warning: option file 'u.txt' line 1: unknown option '-x' is skipped\n"
       "ovpack: warning: option file 'u.txt' line 2: unknown option '-Y1' is skipped\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, since the row is const and the data file has to be added to its list.
    Files files = c.files;
    // Puts a data file in place for every row, including those that name another file, so a run
    // that wrongly falls back to it prints 0x1357 and fails.
    files.insert(files.begin(), {"ovpack.bin", kPreviousDataFile});
    ExpectReadOnlyRun(files, c.args, c.out, c.status, c.err);
  }
}

// ---------------------------------------------------------------------------
// The header dump.

// A header with every field set; the dump below shows it.
Header PopulatedHeader() {
  // Four bytes of a number, 0x09af in little-endian order, and 28 counted bytes fill the 32 bytes
  // of the field. The s suffix is needed, as the string would otherwise end at the first zero
  // byte. The counted bytes differ from each other, so a dump that swaps or repeats bytes is
  // caught.
  std::string id = "\xaf\x09\x00\x00"s;
  for (int i = 1; i <= 28; ++i)
    id.push_back(static_cast<char>(i));
  // Several values do not suit a real data file: the buzzer is 255, the checksum is made up and
  // the program size does not match the image the test appends. The dump has to show them as they
  // are stored. The values are repeated in PopulatedDump, so the two must be changed together.
  return {.signature = "OV52",
          .size = 84,
          .checksum = 0x9abc,
          .version = 1,
          .target_name = "58213",
          .tvsrc_select = 2,
          .verify_select = 1,
          .buzzer_select = 255,
          .id_select = 1,
          .security_select = 1,
          .program_address = 0x00008000,
          .program_size = 0x00012345,
          .program_checksum = 0xbeef,
          .reserved = "\x5a\xa5",
          .id_address = 0xfedcba98,
          .id = id,
          .pass = "qrs864207"};
}

// Builds the dump that belongs to PopulatedHeader. The lines for signature, target name and
// password are passed in because the escape test replaces those three fields; the remaining lines
// are fixed.
std::string PopulatedDump(const std::string& signature_line, const std::string& target_line,
                          const std::string& pass_line) {
  // The reserved line reads {0,0} although PopulatedHeader stores 0x5a and 0xa5 there: the dump
  // does not show those two bytes. The serial number lines print the bytes in file order, so
  // 0x09af appears as af09 and the last counted byte, 28, as 1c.
  return kDumpDeclaration + signature_line +
         "\t84,\t\t// size\n"
         "\t0x9abc,\t\t// checksum\n"
         "\t1,\t\t// version\n" +
         target_line +
         "\t2,\t\t// target VCC\n"
         "\t1,\t\t// verify\n"
         "\t255,\t\t// buzzer\n"
         "\t1,\t\t// serial number\n"
         "\t1,\t\t// security\n"
         "\t0x00008000,\t// program address\n"
         "\t0x00012345,\t// program size\n"
         "\t0xbeef,\t\t// program checksum\n"
         "\t{0,0},\t\t// reserved\n"
         "\t0xfedcba98,\t// serial number address\n"
         "\taf090000\n"
         "\t01020304\n"
         "\t05060708\n"
         "\t090a0b0c\n"
         "\t0d0e0f10\n"
         "\t11121314\n"
         "\t15161718\n"
         "\t191a1b1c,\t// initial serial number\n" +
         pass_line + "}\n";
}

TEST_F(OvpackTest, DumpOfAPopulatedHeader) {
  // The plain case, in which none of the three text fields needs an escape.
  const std::string expected =
      PopulatedDump("\t{'O', 'V', '5', '2'},\t// signature\n", "\t\"58213\",\t// target name\n",
                    "\t\"qrs864207\",\t// password\n");
  // The 11 bytes after the header are far fewer than the stored size of 0x12345. The dump must not
  // complain, since standard error is expected to be empty.
  WriteFile("data.bin", header_bytes(PopulatedHeader()) + "image bytes");
  // The file name may stand before or after the option, and the option is recognised from "--chec"
  // on, with any further letters as in "--checksum".
  const std::vector<std::vector<std::string>> arg_lists = {
      {"--check", "data.bin"},
      {"data.bin", "--check"},
      {"--chec", "data.bin"},
      {"--checksum", "data.bin"},
  };
  for (const auto& args : arg_lists) {
    // Both words are needed in the label, because in one row the first argument is the file name.
    SCOPED_TRACE(args[0] + " " + args[1]);
    const RunResult r = Run(args);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    ExpectEntries({"data.bin"});
  }
  // The same header read by the other report: it prints the stored 0xbeef and, like the dump, does
  // not compare it with the image.
  const RunResult sum = Run({"-c", "data.bin"});
  EXPECT_EQ(sum.out, "program checksum 0xbeef\n");
  EXPECT_EQ(sum.err, "");
  EXPECT_EQ(sum.status, 0);
}

// One row gives the raw bytes of the three text fields and, for each, the line that the dump
// should print for it.
struct EscapeCase {
  const char* name;
  std::string signature;
  std::string target_name;
  std::string pass;
  std::string signature_line;
  std::string target_line;
  std::string pass_line;
  // The dump still succeeds on a strange signature; it only warns, and the warning shows the
  // signature with escapes too.
  std::string err = "";  // the warning about a signature other than "OV52"
};

// The dump is meant to be read as C source, so bytes that would end a literal or cannot be printed
// have to appear as escapes. The signature is an array of characters and always shows its four
// bytes, while target name and password are strings and stop at the first zero byte or at the full
// width of the field.
TEST_F(OvpackTest, DumpEscapesTextFields) {
  // A double quote is escaped in strings but not in character constants, and a single quote the
  // other way round. Octal escapes have three digits, the most C reads, so byte 1 followed by '7'
  // can be printed as \0017. The inputs are split into adjacent literals for a related reason:
  // "\x017" would be read as one hex escape, and "\052" as the single character '*'. The raw
  // strings hold the backslashes exactly as the tool prints them.
  const std::vector<EscapeCase> cases = {
      {"full width fields have no terminator", "OV52", "ABCDEFGHIJ", "123456789012",
       "\t{'O', 'V', '5', '2'},\t// signature\n", "\t\"ABCDEFGHIJ\",\t// target name\n",
       "\t\"123456789012\",\t// password\n"},
      {"quotes and backslashes", "'\"\\ ", "a'b\"c\\d", "\"'\\~",
       "\t"
       R"({'\'', '"', '\\', ' '})"
       ",\t// signature\n",
       "\t"
       R"("a'b\"c\\d")"
       ",\t// target name\n",
       "\t"
       R"("\"'\\~")"
       ",\t// password\n",
       "ovpack: warning: 'data.bin' is not a data file (signature '"
       R"(\'"\\ )"
       "', size 84; a data file has 'OV52' and 84)\n"},
      {"control and high bytes in octal", "\x00\x1b\x7f\xff"s, "\x01\t\n\r~ \x1f", "\x80\xe9\x7f",
       "\t"
       R"({'\000', '\033', '\177', '\377'})"
       ",\t// signature\n",
       "\t"
       R"("\001\011\012\015~ \037")"
       ",\t// target name\n",
       "\t"
       R"("\200\351\177")"
       ",\t// password\n",
       "ovpack: warning: 'data.bin' is not a data file (signature '"
       R"(\000\033\177\377)"
       "', size 84; a data file has 'OV52' and 84)\n"},
      {"names stop at the first zero byte",
       "O\0"
       "52"s,
       "ab\0cd"s, "\0xyz"s,
       "\t"
       R"({'O', '\000', '5', '2'})"
       ",\t// signature\n",
       "\t\"ab\",\t// target name\n", "\t\"\",\t// password\n",
       "ovpack: warning: 'data.bin' is not a data file (signature '"
       R"(O\00052)"
       "', size 84; a data file has 'OV52' and 84)\n"},
      {"a digit after an octal escape stays plain", "OV52",
       "\x01"
       "7",
       "\x02"
       "9",
       "\t{'O', 'V', '5', '2'},\t// signature\n",
       "\t"
       R"("\0017")"
       ",\t// target name\n",
       "\t"
       R"("\0029")"
       ",\t// password\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts again from the full header in each row, so a text field changed by one row does not
    // carry over into the next.
    Header h = PopulatedHeader();
    h.signature = c.signature;
    h.target_name = c.target_name;
    h.pass = c.pass;
    WriteFile("data.bin", header_bytes(h));
    const RunResult r = Run({"--check", "data.bin"});
    // Checking the whole dump also shows that a strange text field does not disturb the lines
    // around it.
    EXPECT_EQ(r.out, PopulatedDump(c.signature_line, c.target_line, c.pass_line));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
  }
}

// ---------------------------------------------------------------------------
// Failures: one error line, exit 1, and an existing data file untouched.

struct FailureCase {
  // Rows fill this struct by position. A new field therefore belongs at the end, with a default,
  // or the values of the existing rows move into the wrong members.
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  // Directories made under names where the tool expects a file.
  std::vector<std::string> dirs;
  std::string huge_file;  // a sparse file of 4294967296 bytes
  std::vector<std::string> args;
  // Standard output of the run; empty in the rows below except for the unknown option, whose
  // report and usage go there.
  std::string out;
  std::string err_head;  // empty: nothing on standard error
  // The system's reason after the head of the line; empty where the tool itself sets the limit, as
  // for a file that is too large or too short.
  std::string reason;
  // 1 when a file could not be used, 2 for a usage error.
  int status;
  // Passed on to the run; without a value no limit is set.
  std::optional<rlim_t> file_size_limit = std::nullopt;
  bool with_previous_data_file = true;  // also run with "ovpack.bin" present
  std::string warnings = "";            // printed before the error line
};

class OvpackFailureTest : public OvpackTest {
 protected:
  // Runs the case in a fresh directory, without and then with an earlier
  // "ovpack.bin", and checks that nothing but the error line came of it.
  void ExpectFailure(const FailureCase& c) {
    for (const bool previous : {false, true}) {
      // Skips the second round for rows that depend on "ovpack.bin" being absent or that bring one
      // of their own, which kPreviousDataFile would overwrite.
      if (previous && !c.with_previous_data_file)
        continue;
      SCOPED_TRACE(std::string(c.name) + (previous ? " (ovpack.bin present)" : " (no ovpack.bin)"));
      // Both rounds start from nothing, so a file left by the first round cannot appear as a
      // leftover of the second.
      std::filesystem::remove_all(dir_);
      ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
      std::vector<std::string> names;
      for (const auto& [name, bytes] : c.files) {
        WriteFile(name, bytes);
        names.push_back(name);
      }
      for (const auto& name : c.dirs) {
        MakeDir(name);
        names.push_back(name);
      }
      if (!c.huge_file.empty()) {
        // One byte more than the largest size a 32-bit field can hold, 4294967295. Being sparse,
        // it takes next to no space on disk.
        MakeHugeFile(c.huge_file);
        names.push_back(c.huge_file);
      }
      if (previous) {
        WriteFile("ovpack.bin", kPreviousDataFile);
        names.push_back("ovpack.bin");
      }
      // Holds the bytes of "ovpack.bin" before the run, whether it is the previous data file or
      // one the row made itself, such as the one of 50 bytes.
      const std::string before =
          std::find(names.begin(), names.end(), "ovpack.bin") != names.end() ? ReadFile("ovpack.bin") : "";
      const RunResult r = Run(c.args, {.file_size_limit = c.file_size_limit});
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err.substr(0, c.warnings.size()), c.warnings);
      // The min keeps the start within the string: if the run printed less than the expected
      // warnings, substr would throw instead of letting the check above report the difference.
      const std::string error_line = r.err.substr(std::min(c.warnings.size(), r.err.size()));
      if (c.err_head.empty()) {
        EXPECT_EQ(error_line, "");
      } else {
        ExpectErrorLine(error_line, c.err_head, c.reason);
      }
      EXPECT_EQ(r.status, c.status);
      // A temporary file left by a failed write, or a new "ovpack.bin" in the first round, would
      // be an extra entry and fail here.
      ExpectEntries(names);
      // Without an earlier file there is nothing to compare, and reading "ovpack.bin" would make
      // no sense.
      if (!before.empty() || previous) {
        EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(before));
      }
    }
  }
};

// Covers failures on the way in: images, option files and data files that are missing, unreadable,
// too large or too short. No row may create or change a data file, even when a good image is given
// along with the bad option file.
TEST_F(OvpackFailureTest, FailuresLeaveTheDataFileAlone) {
  // The system's text for ENOENT, shared by the rows in which a file does not exist.
  const std::string enoent = "No such file or directory";
  // Sizes lie just across the limit: 4 + 1048576 - 3 makes an option file one byte longer than 1
  // MiB, whereas the settings test accepts exactly 1 MiB, and 83 bytes are one short of a header.
  // A missing option file ends the run whether it comes before or after a good one, and even when
  // an earlier file has already chosen -c.
  const std::vector<FailureCase> cases = {
      {"option file longer than 1 MiB",
       {{"big.txt", "-v1\n" + std::string((1 << 20) - 3, '#')}, {"app.bin", "abc"}},
       {},
       "",
       {"-fbig.txt", "app.bin"},
       "",
       "ovpack: option file 'big.txt' is larger than 1 MiB",
       "",
       1},
      {"missing image",
       {},
       {},
       "",
       {"missing.bin"},
       "",
       "ovpack: cannot open image 'missing.bin'",
       enoent,
       1},
      {"missing image with settings",
       {},
       {},
       "",
       {"-t58213", "missing.bin", "-v1"},
       "",
       "ovpack: cannot open image 'missing.bin'",
       enoent,
       1},
      {"option and value as two arguments",
       {},
       {},
       "",
       {"-v", "1"},
       "",
       "ovpack: cannot open image '1'",
       enoent,
       1,
       std::nullopt,
       true,
       "ovpack: warning: argument 2: '1' is not the value of '-v' before it: '-v' has an empty value; write "
       "the value in the same argument, as in '-v1'\n"},
      {"image is a directory",
       {},
       {"imgdir"},
       "",
       {"imgdir"},
       "",
       "ovpack: cannot read image 'imgdir'",
       "Is a directory",
       1},
      {"image larger than a header can describe",
       {},
       {},
       "big.bin",
       {"big.bin"},
       "",
       "ovpack: image 'big.bin' is larger than 4294967295 bytes",
       "",
       1},
      {"missing option file",
       {{"app.bin", "abc"}},
       {},
       "",
       {"app.bin", "-fnone.txt"},
       "",
       "ovpack: cannot open option file 'none.txt'",
       enoent,
       1},
      {"missing option file alone",
       {},
       {},
       "",
       {"-fnone.txt"},
       "",
       "ovpack: cannot open option file 'none.txt'",
       enoent,
       1},
      {"option file is a directory",
       {{"app.bin", "abc"}},
       {"conf"},
       "",
       {"-fconf", "app.bin"},
       "",
       "ovpack: cannot read option file 'conf'",
       "Is a directory",
       1},
      {"second option file missing after one choosing -c",
       {{"c.txt", "-c\n"}},
       {},
       "",
       {"-fc.txt", "-fnone.txt"},
       "",
       "ovpack: cannot open option file 'none.txt'",
       enoent,
       1},
      {"option file missing before a good one",
       {{"v.txt", "-v1\n"}, {"app.bin", "abc"}},
       {},
       "",
       {"-fnone.txt", "-fv.txt", "app.bin"},
       "",
       "ovpack: cannot open option file 'none.txt'",
       enoent,
       1},
      {"unknown option after an image",
       {{"app.bin", "abc"}},
       {},
       "",
       {"app.bin", "-x"},
       unknown_option("-x") + kShortUsage,
       "",
       "",
       2},
      {"data file for the checksum is shorter than a header",
       {{"short.bin", std::string(83, '\0')}},
       {},
       "",
       {"-c", "short.bin"},
       "",
       "ovpack: data file 'short.bin' is shorter than 84 bytes",
       "",
       1},
      {"data file for the dump is empty",
       {{"empty.bin", ""}},
       {},
       "",
       {"--check", "empty.bin"},
       "",
       "ovpack: data file 'empty.bin' is shorter than 84 bytes",
       "",
       1},
      {"data file for the dump is missing",
       {},
       {},
       "",
       {"--check", "none.bin"},
       "",
       "ovpack: cannot open data file 'none.bin'",
       enoent,
       1},
      {"data file is a directory",
       {},
       {"d"},
       "",
       {"-c", "d"},
       "",
       "ovpack: cannot read data file 'd'",
       "Is a directory",
       1},
      {"no ovpack.bin for the checksum",
       {},
       {},
       "",
       {"-c"},
       "",
       "ovpack: cannot open data file 'ovpack.bin'",
       enoent,
       1,
       std::nullopt,
       false},
      {"no ovpack.bin for the dump",
       {},
       {},
       "",
       {"--check"},
       "",
       "ovpack: cannot open data file 'ovpack.bin'",
       enoent,
       1,
       std::nullopt,
       false},
      {"short ovpack.bin",
       {{"ovpack.bin", std::string(50, 'x')}},
       {},
       "",
       {"-c"},
       "",
       "ovpack: data file 'ovpack.bin' is shorter than 84 bytes",
       "",
       1,
       std::nullopt,
       false},
  };
  for (const auto& c : cases)
    ExpectFailure(c);
}

// A file size limit makes the write fail part-way, like a disk that fills
// up. Windows has no such limit, and under Wine the limit would also bind
// the Wine server if this run happened to start it.
TEST_F(OvpackFailureTest, WriteFailureLeavesTheDataFileAlone) {
  if (is_windows_program())
    GTEST_SKIP() << "RLIMIT_FSIZE does not apply to a Windows program";
  // The data file would need 84 + 300 = 384 bytes, so a limit of 100 lets the header through and
  // stops the write within the image. The system also sends SIGXFSZ at that point, which by
  // default ends a process, so the message and status 1 can only appear if the signal does not do
  // so. The last two fields keep their defaults, which includes the round with an earlier data
  // file.
  ExpectFailure({"writing the data file fails",
                 {{"app.bin", std::string(300, 'a')}},
                 {},
                 "",
                 {"app.bin"},
                 "",
                 "ovpack: cannot write 'ovpack.bin'",
                 "File too large",
                 1,
                 100});
}

// The name of the data file cannot be replaced while a directory holds it. The rows reach that
// point with an image, without one and with a setting, and the failure must be the same.
TEST_F(OvpackTest, DataFileNameTakenByADirectory) {
  WriteFile("app.bin", "abc");
  const std::vector<std::vector<std::string>> arg_lists = {{"app.bin"}, {"-v1"}, {"app.bin", "-t58213"}};
  for (const auto& args : arg_lists) {
    SCOPED_TRACE(args[0]);
    // The row before left its directory in place, and MakeDir needs the name to be free.
    std::filesystem::remove_all(Path("ovpack.bin"));
    MakeDir("ovpack.bin");
    const RunResult r = Run(args);
    // No checksum line may appear, so the directory has to be noticed before the report is
    // printed, not only when the file is put in place.
    EXPECT_EQ(r.out, "");
    // The "-v1" row packs without an image, so the warning about that comes before the error line.
    const bool no_image = args[0] == "-v1";
    ExpectErrorLine(r.err, "ovpack: cannot replace 'ovpack.bin'", "Is a directory",
                    no_image ? kNoImageWarning : "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(IsDirectory("ovpack.bin"));
    // Nothing may have been written into the directory either, as could happen if a file were
    // moved to that name as into a folder.
    EXPECT_EQ(Entries("ovpack.bin"), std::vector<std::string>{});
    ExpectEntries({"app.bin", "ovpack.bin"});
  }
}

TEST_F(OvpackTest, StandardOutputWriteFailure) {
  // A create run prints its checksum line before it replaces the data file,
  // so one that cannot print keeps the previous file; a usage error keeps
  // its own status.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"--version"}, 1}, {{"--help"}, 1}, {{"-c"}, 1}, {{"--check"}, 1},
      {{"app.bin"}, 1},   {{"-v1"}, 1},    {{"-X"}, 2}, {{}, 2},
  };
  // Serves as the input of -c and --check and as the file that the create runs must not replace.
  WriteFile("ovpack.bin", kPreviousDataFile);
  WriteFile("app.bin", "abc");
  for (const auto& [args, status] : cases) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    // On Linux a write to /dev/full fails with ENOSPC, which gives the reason expected below.
    // Output is usually buffered, so the failure may not show until the buffer is flushed at the
    // end of the run.
    const RunResult r = Run(args, {.stdout_path = "/dev/full"});
    // Compares the whole list and not args[0], because the last row has no arguments at all.
    const bool no_image = args == std::vector<std::string>{"-v1"};
    ExpectErrorLine(r.err, "ovpack: cannot write standard output", "No space left on device",
                    no_image ? kNoImageWarning : "");
    EXPECT_EQ(r.status, status);
    // For the create runs this shows that the old data file stays when the report could not be
    // printed.
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(kPreviousDataFile));
    ExpectEntries({"app.bin", "ovpack.bin"});
  }
}

// The line names the reason of the write that failed, wherever in the run
// it failed: a report larger than stdio's buffer fails in the middle of
// it, and lines flushed ahead of a warning fail long before the run ends,
// after which the run looks for files that are not there.
TEST_F(OvpackTest, StandardOutputWriteFailureNamesItsReason) {
  // Naming the same file 60 times makes the report long enough to pass the buffer without 60 files
  // on disk. The repeated name is accepted and reported each time.
  std::vector<std::string> many_files = {"--verify"};
  for (int i = 0; i < 60; ++i)
    many_files.push_back("ovpack.bin");
  // Copied after the names are in place, so the JSON run reports on the same 60 files.
  std::vector<std::string> many_json = many_files;
  many_json.push_back("--json");
  // Goes to standard error between the report on standard output and the error line. Printing it
  // makes the tool flush standard output first, and that early flush is the write that fails.
  const std::string unknown_in_file =
      "ovpack: warning: option file 'opts.txt' line 1: unknown option '-zz' is skipped\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Lines the run prints before it reports the failed write; they are still expected, in front
    // of the error line.
    std::string before;  // the lines on standard error ahead of the error
    int status;
  } cases[] = {
      {"a report that fits in the buffer", {"--check"}, "", 1},
      {"a JSON report that fits in the buffer", {"--check", "--json"}, "", 1},
      {"a report larger than the buffer", many_files, "", 1},
      {"a JSON report larger than the buffer", many_json, "", 1},
      {"a line flushed ahead of a warning, the run quiet after it",
       {"-fopts.txt", "-q", "app.bin", "--output=new.bin"},
       unknown_in_file,
       1},
      {"the same with the checksum line after it",
       {"-fopts.txt", "app.bin", "--output=new.bin"},
       unknown_in_file,
       1},
      {"a report, then a data file that cannot be read",
       {"--verify", "ovpack.bin", "missing.bin"},
       "ovpack: cannot open data file 'missing.bin': No such file or directory\n",
       1},
  };
  WriteFile("ovpack.bin", kPreviousDataFile);
  WriteFile("app.bin", "abc");
  // An unknown option in a file does not stop the run, which goes on to pack app.bin and so
  // reaches the point where new.bin would be made.
  WriteFile("opts.txt", "-zz\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Run(c.args, {.stdout_path = "/dev/full"});
    ExpectErrorLine(r.err, "ovpack: cannot write standard output", "No space left on device", c.before);
    EXPECT_EQ(r.status, c.status);
    // The runs with --output name another file, so here the old data file must be unchanged
    // because nothing was aimed at it, and in the other rows because they only read it.
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(kPreviousDataFile));
    // No data file for a report that was not printed.
    ExpectEntries({"app.bin", "opts.txt", "ovpack.bin"});
  }
}

}  // namespace
