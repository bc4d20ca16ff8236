// Hostile option values and argument vectors on the real binary: empty and
// very long values, binary bytes, numbers of 100 digits, lone dashes, ten
// thousand arguments. The tool must finish normally with the settings the
// value rules give; in the sanitizer build any read past a buffer aborts it.

#include "end_to_end_support.h"

namespace {

struct ValueKind {
  const char* name;
  std::string value;
  std::uint8_t small;    // as -v, -d, -b store it
  std::uint32_t number;  // as -a, -s, -i store it
};

std::string Bytes(int from, int to) {
  std::string out;
  for (int c = from; c != to; c += from < to ? 1 : -1)
    out += static_cast<char>(c);
  return out;
}

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += part;
  return out;
}

// The small numbers are the values modulo 256, which only the last eight
// digits decide (10^8 is a multiple of 256): 99999999 % 256 = 255,
// 34567890 % 256 = 210, 11111111 % 256 = 199 and -199 is 57.
const std::vector<ValueKind> kKinds = {
    {"empty", "", 0, 0},
    {"5000 letters", std::string(5000, 'x'), 0, 0},
    {"5000 nines", std::string(5000, '9'), 255, 0xFFFFFFFF},
    {"100 digits", Repeat("1234567890", 10), 210, 0xFFFFFFFF},
    {"100 hex digits", "0x" + std::string(100, 'f'), 0, 0xFFFFFFFF},
    {"minus 100 ones", "-" + std::string(100, '1'), 57, 0xFFFFFFFF},
    {"bytes 1 to 255", Bytes(1, 256), 0, 0},
    {"bytes 255 to 1", Bytes(255, 0), 0, 0},
};

// The header an option with this value leaves, laid out from the rules.
Header Expected(char letter, const ValueKind& kind) {
  Header h;
  switch (letter) {
    case 'v':
      h.verify_select = kind.small;
      break;
    case 'd':
      h.tvsrc_select = kind.small;
      break;
    case 'b':
      h.buzzer_select = kind.small;
      break;
    case 'a':
      h.program_address = kind.number;
      break;
    case 's':
      h.id_select = 1;
      h.id_address = kind.number;
      break;
    case 'i':
      h.id_select = 1;
      put_le(h.id, kind.number, 4);
      break;
    case '@':
      h.id_select = 1;
      h.id = kind.value.substr(0, 32);
      break;
    case 't':
      h.target_name = kind.value.substr(0, 10);
      break;
    case 'p':
      h.security_select = 1;
      h.pass = kind.value.substr(0, 12);
      break;
  }
  return h;
}

std::string Argument(char letter, const ValueKind& kind) {
  return letter == '@' ? "-i@" + kind.value : std::string("-") + letter + kind.value;
}

// Lines of a text, such as standard output: "unknown option: ", the
// argument, then the twelve lines of the short usage.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(OvpackTest, HostileValuesOfEverySetting) {
  for (const char letter : std::string("vdbasi@tp")) {
    for (const auto& kind : kKinds) {
      SCOPED_TRACE(Argument(letter, {}) + " with " + kind.name);
      std::filesystem::remove(Path("ovpack.bin"));
      const RunResult r = Run({Argument(letter, kind)});
      EXPECT_EQ(r.out, "program checksum 0x0000\n");
      // The run names no image, which is warned about last.
      const std::size_t before = r.err.size() - std::min(r.err.size(), kNoImageWarning.size());
      EXPECT_EQ(r.err.substr(before), kNoImageWarning) << r.err;
      const std::string slips = r.err.substr(0, before);
      // Every value but the empty one stores something else than it says:
      // one warning line, control bytes escaped, the password not shown.
      if (kind.value.empty()) {
        EXPECT_EQ(slips, "");
      } else {
        EXPECT_EQ(slips.rfind("ovpack: warning: argument 1: ", 0), 0u) << slips;
        EXPECT_EQ(Lines(slips), 1u) << slips;
        EXPECT_EQ(std::count_if(slips.begin(), slips.end(), [](char c) { return c > 0 && c < ' '; }), 1);
        EXPECT_LT(slips.size(), 400u) << slips;
        if (letter == 'p') {
          EXPECT_EQ(r.err.find(kind.value.substr(0, 4)), std::string::npos) << r.err;
        }
      }
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(header_bytes(Expected(letter, kind))));
      ExpectEntries({"ovpack.bin"});
    }
  }
}

TEST_F(OvpackTest, HostileValuesOfModesAndFiles) {
  const std::string previous = header_bytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    WriteFile("ovpack.bin", previous);
    // A name glued to -c is refused on one line, whatever its bytes.
    RunResult r = Run({"-c" + kind.value});
    if (kind.value.empty()) {
      EXPECT_EQ(r.out, "program checksum 0x1357\n");
      EXPECT_EQ(r.status, 0);
    } else {
      EXPECT_EQ(r.out, kShortUsage);
      EXPECT_EQ(r.err.rfind("ovpack: option -c takes the data file as its own argument: -c ", 0), 0u)
          << r.err;
      EXPECT_EQ(Lines(r.err), 1u);
      EXPECT_EQ(r.status, 2);
    }

    // A long word after two dashes; none of the values starts with one.
    r = Run({"--" + kind.value});
    const std::string unknown = "unknown option: \n--" + kind.value + "\n";
    EXPECT_EQ(r.out.substr(0, unknown.size()), unknown);
    EXPECT_EQ(Lines(r.out), Lines(unknown) + 12);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 2);

    // An option file by that name does not exist (or cannot exist); -f
    // with no name at all is a usage error of its own.
    if (kind.value.empty())
      continue;
    r = Run({"-f" + kind.value, "-v1"});
    EXPECT_EQ(r.out, "");
    // One line, whatever bytes the name holds; control bytes are escaped.
    EXPECT_EQ(r.err.rfind("ovpack: cannot open option file '", 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err), 1u);
    EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(), [](char c) { return c > 0 && c < ' '; }), 1) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(previous));
    ExpectEntries({"ovpack.bin"});
  }
}

TEST_F(OvpackTest, TenThousandArguments) {
  const std::string digits = Repeat("1234567890", 10);
  std::vector<std::string> mixed;
  for (int i = 0; i < 10000; ++i)
    mixed.push_back(std::string("-") + "vdbasitp"[i % 8] + digits);
  Header all = {.target_name = "1234567890",
                .tvsrc_select = 210,
                .verify_select = 210,
                .buzzer_select = 210,
                .id_select = 1,
                .security_select = 1,
                .program_address = 0xFFFFFFFF,
                .id_address = 0xFFFFFFFF,
                .id = "\xff\xff\xff\xff",
                .pass = "123456789012"};
  WriteFile("opts.txt", "-v1\n");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string header;  // empty: no data file is written
    std::string out_start;
    std::size_t out_lines;
    std::string err;
    int status;
    std::size_t warnings = 0;  // lines before err, one per argument
  };
  const std::vector<Case> cases = {
      {"-v1", std::vector<std::string>(10000, "-v1"), header_bytes({.verify_select = 1}),
       "program checksum 0x0000\n", 1, kNoImageWarning, 0},
      {"every setting", mixed, header_bytes(all), "program checksum 0x0000\n", 1, kNoImageWarning, 0, 10000},
      {"option files", std::vector<std::string>(10000, "-fopts.txt"), header_bytes({.verify_select = 1}),
       "program checksum 0x0000\n", 1, kNoImageWarning, 0},
      {"unknown options", std::vector<std::string>(10000, "-x"), "", "unknown option: \n-x\n", 14, "", 2},
      // One name, given again and again: the image on standard input, empty.
      {"dashes", std::vector<std::string>(10000, "-"), kDefaultHeader, "program checksum 0x0000\n", 1,
       "ovpack: warning: image '-' is empty\n", 0},
      {"double dashes", std::vector<std::string>(10000, "--"), "", "unknown option: \n--\n", 14, "", 2},
      {"empty arguments", std::vector<std::string>(10000, ""), "", "ovpack binary_file", 12, "", 2},
      {"image names", std::vector<std::string>(10000, "img"), "", "", 0,
       "ovpack: cannot open image 'img': No such file or directory\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("ovpack.bin"));
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start);
    EXPECT_EQ(Lines(r.out), c.out_lines);
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.warnings; ++i) {
      const std::string place = "ovpack: warning: argument " + std::to_string(i + 1) + ": ";
      ASSERT_EQ(r.err.compare(at, place.size(), place), 0) << r.err.substr(at, 200);
      at = r.err.find('\n', at) + 1;
    }
    EXPECT_EQ(r.err.substr(at), c.err);
    EXPECT_EQ(r.status, c.status);
    if (c.header.empty()) {
      ExpectEntries({"opts.txt"});
    } else {
      EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(c.header));
      ExpectEntries({"opts.txt", "ovpack.bin"});
    }
  }
}

}  // namespace
