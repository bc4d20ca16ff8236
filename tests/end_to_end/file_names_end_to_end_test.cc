// End-to-end tests of file names as Windows users have them: names beyond
// ASCII typed on the command line or read from option files in each
// encoding Notepad saves, paths longer than 260 characters, a data file
// packed over its own image, and the names Windows keeps for devices. The rows that hold on every system run
// against both tools; on Linux they show that the Windows tool now behaves as the Linux one does.

#include <iconv.h>

#include "end_to_end_support.h"

namespace {

class FileNamesTest : public OvpackTest {};

const std::string kAbcImage = "abc";
const std::string kAbcLine = "program checksum 0x61c4\n";

// The text in another encoding, by the C library's iconv: the reference for
// what Notepad writes.
std::string Encoded(const std::string& utf8, const char* encoding) {
  iconv_t convert = iconv_open(encoding, "UTF-8");
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string in = utf8;
  std::string out(in.size() * 4 + 4, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size();
  size_t room = out.size();
  EXPECT_NE(iconv(convert, &from, &left, &to, &room), static_cast<size_t>(-1)) << utf8;
  iconv_close(convert);
  out.resize(out.size() - room);
  return out;
}

struct NameCase {
  const char* name;
  Files files;  // besides the image 固件.bin and an old été.ovp
  std::vector<std::string> args;
};

// The same target name and output, typed or read from a file in any
// encoding, give the same bytes in the same file; the old file of that
// name is replaced, and nothing is written under another name.
TEST_F(FileNamesTest, NamesBeyondAsciiGiveTheSameFileWhereverTheyAreTyped) {
  const std::string lines = "--output=été.ovp\n-tCafé\n";
  const std::string crlf = "--output=été.ovp\r\n-tCafé\r\n";
  const std::vector<NameCase> cases = {
      {"on the command line", {}, {"固件.bin", "--output=été.ovp", "-tCafé"}},
      {"an option file in UTF-8", {{"opts.txt", lines}}, {"固件.bin", "-fopts.txt"}},
      {"UTF-8 with its mark, CR LF", {{"opts.txt", "\xef\xbb\xbf" + crlf}}, {"固件.bin", "-fopts.txt"}},
      {"UTF-16LE with its mark",
       {{"opts.txt", Encoded("\ufeff" + crlf, "UTF-16LE")}},
       {"固件.bin", "-fopts.txt"}},
      {"UTF-16BE with its mark",
       {{"opts.txt", Encoded("\ufeff" + crlf, "UTF-16BE")}},
       {"固件.bin", "-fopts.txt"}},
      {"an option file named beyond ASCII",
       {{"réglages 設定.txt", lines}},
       {"固件.bin", "-fréglages 設定.txt"}},
      {"the image named in an option file",
       {{"opts.txt", Encoded("\ufeff--add=\"固件.bin\"@0\r\n" + crlf, "UTF-16LE")}},
       {"-fopts.txt"}},
  };
  const std::string packed =
      header_bytes({.target_name = "Caf\xc3\xa9", .program_size = 3, .program_checksum = 0x61c4}) + kAbcImage;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("固件.bin", kAbcImage);
    WriteFile("été.ovp", "old");
    std::vector<std::string> names = {"固件.bin", "été.ovp"};
    for (const auto& [name, bytes] : c.files) {
      WriteFile(name, bytes);
      names.push_back(name);
    }
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, "été.ovp: " + kAbcLine);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hex_dump(ReadFile("été.ovp")), hex_dump(packed));
    ExpectEntries(names);
  }
}

// An option file saved as "ANSI" holds the bytes of the system's code page
// (1252 here): its lines are read in that code page, so its names and its
// text values are what the same words typed on the command line give.
TEST_F(FileNamesTest, AnsiOptionFilesNameTheirFilesInTheirCodePage) {
  if (!is_windows_program())
    GTEST_SKIP() << "a Unix system takes a name's bytes as they are";
  WriteFile("app.bin", kAbcImage);
  WriteFile("opts.txt", "--output=\xe9t\xe9.ovp\r\n-tCaf\xe9\r\n");
  const RunResult r = Run({"app.bin", "-fopts.txt"});
  EXPECT_EQ(r.out, "été.ovp: " + kAbcLine);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      hex_dump(ReadFile("été.ovp")),
      hex_dump(header_bytes({.target_name = "Caf\xc3\xa9", .program_size = 3, .program_checksum = 0x61c4}) +
               kAbcImage));
  ExpectEntries({"app.bin", "opts.txt", "été.ovp"});
}

// The names read back: --verify and -c of a data file named beyond ASCII,
// and --extract to such a name.
TEST_F(FileNamesTest, DataFilesNamedBeyondAsciiReadBack) {
  WriteFile("€uro.ovp", header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + kAbcImage);
  RunResult r = Run({"-c", "€uro.ovp"});
  EXPECT_EQ(r.out, kAbcLine);
  EXPECT_EQ(r.status, 0);
  r = Run({"--extract", "€uro.ovp", "--output=固件.bin", "-q"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("固件.bin"), kAbcImage);
  r = Run({"--verify", "€uro.ovp"});
  EXPECT_EQ(r.out, "€uro.ovp: ok, program size 3, program checksum 0x61c4, image SHA-256 " +
                       Sha256Sum("固件.bin") + "\n");
  EXPECT_EQ(r.status, 0);
}

// Past the old limit of 260 characters: the image, an option file and the
// output in a folder whose path alone is longer, and the data file read
// back from there. Wine takes long paths in most calls even without the
// "\\?\" form (the rename was what failed); on Windows every call needs
// it, so here the long form is shown to work, not the short one to fail.
TEST_F(FileNamesTest, PathsLongerThan260Characters) {
  std::string accented;
  for (int i = 0; i < 120; ++i)
    accented += "é";
  const std::string folder = std::string(120, 'd') + "/" + accented;
  std::filesystem::create_directories(Path(folder));
  const std::string output = folder + "/" + std::string(60, 'o') + ".ovp";
  ASSERT_GT(Path(output).size(), 300u);
  WriteFile(folder + "/app.bin", kAbcImage);
  WriteFile(folder + "/opts.txt", "-v1\n");
  RunResult r = Run({folder + "/app.bin", "-f" + folder + "/opts.txt", "--output=" + output});
  EXPECT_EQ(r.out, output + ": " + kAbcLine);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex_dump(ReadFile(output)),
            hex_dump(header_bytes({.verify_select = 1, .program_size = 3, .program_checksum = 0x61c4}) +
                     kAbcImage));
  r = Run({"-c", output});
  EXPECT_EQ(r.out, kAbcLine);
  EXPECT_EQ(r.status, 0);
  // Only the new file and the inputs: no temporary left behind.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(Path(folder)))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"app.bin", std::string(60, 'o') + ".ovp", "opts.txt"}));
}

// A data file packed over its own raw image wraps the image it read: on
// Windows the image is closed before the rename, which no open file allows.
// A text image would be lost (the data file holds its bytes, not its
// text): refused, the file as it was.
TEST_F(FileNamesTest, PackingAnImageOverItself) {
  const std::string hex = ":03000000616263D7\r\n:00000001FF\r\n";
  const std::string srec = "S1060000616263D3\nS9030000FC\n";
  const std::string wrapped = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + kAbcImage;
  for (const auto& [name, bytes, raw] :
       std::vector<std::tuple<std::string, std::string, bool>>{{"self.hex", hex, false},
                                                               {"self.s19", srec, false},
                                                               {"固件.hex", hex, false},
                                                               {"self.bin", kAbcImage, true},
                                                               {"固件.bin", kAbcImage, true}}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile(name, bytes);
    const RunResult r = Run({name, "--output=" + name});
    EXPECT_EQ(r.out, raw ? name + ": " + kAbcLine : "");
    EXPECT_EQ(r.err,
              raw ? ""
                  : "ovpack: cannot write '" + name + "' over the image it reads: '" + name +
                        "' is the same file; write the data file to another name with --output=FILE\n");
    EXPECT_EQ(r.status, raw ? 0 : 1);
    EXPECT_EQ(hex_dump(ReadFile(name)), hex_dump(raw ? wrapped : bytes));
    ExpectEntries({name});
  }
}

// The names Windows keeps for devices, in any case and with any extension,
// are refused by name as the output, the image, an option file and a data
// file: nothing is opened, nothing is written. Wine takes fewer of them for
// devices than Windows does (an AUX output failed with "File exists"); the
// tool answers by the name alone, so both answer alike.
TEST_F(FileNamesTest, WindowsDeviceNamesAreRefused) {
  if (!is_windows_program())
    GTEST_SKIP() << "only Windows keeps these names for devices";
  const std::string kept =
      ", not a file (Windows keeps CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 for devices, with any "
      "extension)";
  const std::vector<std::tuple<std::vector<std::string>, std::string>> cases = {
      {{"app.bin", "--output=NUL"}, "'NUL' names the device NUL" + kept + ": give a file name"},
      {{"app.bin", "--output=con"}, "'con' names the device CON" + kept + ": give a file name"},
      {{"app.bin", "--output=Aux.ovp"}, "'Aux.ovp' names the device AUX" + kept + ": give a file name"},
      {{"app.bin", "--output=out\\COM1"}, "'out\\COM1' names the device COM1" + kept + ": give a file name"},
      {{"app.bin", "--output=out\\com1.bin"},
       "'out\\com1.bin' names the device COM1" + kept + ": give a file name"},
      {{"app.bin", "-oLPT9.txt"}, "'LPT9.txt' names the device LPT9" + kept + ": give a file name"},
      {{"--extract", "app.ovp", "--output=prn.hex"},
       "'prn.hex' names the device PRN" + kept + ": give a file name"},
      {{"nul.hex"}, "cannot open image 'nul.hex': it names the device NUL" + kept},
      {{"app.bin", "--add=COM3@0x100"}, "cannot open image 'COM3': it names the device COM3" + kept},
      {{"-fCON", "app.bin"}, "cannot open option file 'CON': it names the device CON" + kept},
      {{"--verify", "aux"}, "cannot open data file 'aux': it names the device AUX" + kept},
  };
  for (const auto& [args, line] : cases) {
    SCOPED_TRACE(args.back());
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", kAbcImage);
    WriteFile("app.ovp", header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + kAbcImage);
    MakeDir("out");
    const RunResult r = Run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ovpack: " + line + "\n");
    EXPECT_EQ(r.status, 1);
    ExpectEntries({"app.bin", "app.ovp", "out"});
    EXPECT_EQ(Entries("out"), std::vector<std::string>{});
  }
}

}  // namespace
