// The tool against objcopy and srec_cat on Intel HEX and S-record files
// made here at random from a fixed seed: data scattered over a window of
// up to 192 KiB (far within the default fill limit), records in random
// order, Intel HEX under type 04 or type 02 bases (never both in a file),
// S1, S2 and S3 records mixed. Each file's data file must hold the image
// the pieces make (their bytes at their addresses from the lowest on, gaps
// 0xFF) and the image each reference tool makes of the file. Identical
// overlapping records, which objcopy is not relied on to merge, go only to
// srec_cat.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

// A fixed sequence, the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }

 private:
  std::uint64_t state_;
};

struct Piece {
  std::uint32_t address;
  std::string bytes;
};

enum class Kind { hex_linear, hex_segment, srec };

struct Generated {
  std::string name;
  std::string text;
  std::map<std::uint32_t, char> bytes;  // the image, by address
  bool objcopy;                         // objcopy is compared too
};

// Pieces of 1 to 60 bytes in [base, base + span), none overlapping; with
// overlaps, copies of parts of them follow, with the same bytes.
std::vector<Piece> Scatter(Random& random, std::uint32_t base, std::uint32_t span, bool overlaps,
                           std::map<std::uint32_t, char>* image) {
  std::vector<Piece> pieces;
  const std::uint32_t count = 3 + random.Below(20);
  for (std::uint32_t tries = 0; pieces.size() < count && tries < 1000; ++tries) {
    std::uint32_t length = 1 + random.Below(60);
    std::uint32_t address = base + random.Below(span - length);
    bool free = true;
    for (std::uint32_t i = 0; i < length && free; ++i)
      free = image->count(address + i) == 0;
    if (!free)
      continue;
    Piece p{address, ""};
    for (std::uint32_t i = 0; i < length; ++i) {
      p.bytes += static_cast<char>(random.Next() >> 7);
      (*image)[address + i] = p.bytes.back();
    }
    pieces.push_back(p);
  }
  if (overlaps) {
    for (std::size_t i = 0, n = pieces.size(); i < n; ++i) {
      const Piece& p = pieces[i];
      std::uint32_t from = random.Below(static_cast<std::uint32_t>(p.bytes.size()));
      std::uint32_t length = 1 + random.Below(static_cast<std::uint32_t>(p.bytes.size()) - from);
      pieces.push_back({p.address + from, p.bytes.substr(from, length)});
    }
  }
  return pieces;
}

// The pieces cut into records of 1 to 32 bytes, now and then up to 255,
// none across a 64 KiB boundary, in random order.
std::vector<Piece> Records(Random& random, const std::vector<Piece>& pieces) {
  std::vector<Piece> records;
  for (const Piece& p : pieces) {
    for (std::size_t at = 0; at < p.bytes.size();) {
      std::uint32_t address = p.address + static_cast<std::uint32_t>(at);
      std::size_t length = 1 + random.Below(random.OneIn(8) ? 255 : 32);
      length = std::min({length, p.bytes.size() - at, std::size_t{0x10000} - (address & 0xFFFF)});
      records.push_back({address, p.bytes.substr(at, length)});
      at += length;
    }
  }
  for (std::size_t i = records.size(); i > 1; --i)
    std::swap(records[i - 1], records[random.Below(static_cast<std::uint32_t>(i))]);
  return records;
}

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  return text;
}

std::string IntelHex(Random& random, const std::vector<Piece>& records, bool segmented,
                     const std::string& end) {
  const unsigned base_type = segmented ? 2 : 4;
  const std::size_t start_at =
      random.OneIn(3) ? random.Below(static_cast<std::uint32_t>(records.size())) : records.size();
  std::string text;
  std::int64_t base = -1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i == start_at)  // a start address, 05 or 03: where no byte goes
      text += ihex_line(segmented ? 3 : 5, 0, std::string("\x08\x00\x01\x23", 4), end);
    const Piece& r = records[i];
    std::uint32_t wanted;
    if (segmented) {
      // Any segment whose 64 KiB hold the record, not only the aligned one.
      std::uint32_t lowest =
          r.address + r.bytes.size() > 0x10000
              ? (r.address + static_cast<std::uint32_t>(r.bytes.size()) - 0x10000 + 15) / 16
              : 0;
      wanted = lowest + random.Below(std::min<std::uint32_t>(r.address / 16, 0xFFFF) - lowest + 1);
    } else {
      wanted = r.address >> 16;
    }
    if (wanted != base || random.OneIn(6)) {
      base = wanted;
      text += ihex_line(base_type, 0, std::string{static_cast<char>(wanted >> 8), static_cast<char>(wanted)},
                        end);
    }
    std::uint32_t offset = segmented ? r.address - wanted * 16 : r.address & 0xFFFF;
    text += ihex_line(0, offset, r.bytes, end);
  }
  return text + ":00000001FF" + end;
}

std::string SRecords(Random& random, const std::vector<Piece>& records, const std::string& end) {
  std::string text = random.OneIn(2) ? srec_line(0, 2, 0, "test", end) : "";
  for (const Piece& r : records) {
    std::uint32_t last = r.address + static_cast<std::uint32_t>(r.bytes.size()) - 1;
    unsigned width = last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
    width = std::min(4u, width + random.Below(2));
    text += srec_line(width - 1, width, r.address, r.bytes, end);
  }
  if (random.OneIn(3))
    text += srec_line(5, 2, static_cast<std::uint32_t>(records.size()), "", end);
  unsigned end_type = 7 + random.Below(3);
  return text + srec_line(end_type, 11 - end_type, 0, "", end);
}

Generated Generate(Random& random, Kind kind, bool overlaps, unsigned number) {
  Generated g;
  g.objcopy = !overlaps;
  const std::uint32_t span = 0x400 + random.Below(192 * 1024 - 0x400);
  // A 02 base reaches no further than 0xFFFF0 + 0xFFFF.
  const std::uint32_t top = kind == Kind::hex_segment ? 0x100000 : 0xFFFFFFFFu;
  const std::uint32_t base = random.OneIn(4) ? 0 : random.Below(top - span);
  const std::vector<Piece> records = Records(random, Scatter(random, base, span, overlaps, &g.bytes));
  const std::string end = random.OneIn(2) ? "\r\n" : "\n";
  if (kind == Kind::srec) {
    g.name = "r" + std::to_string(number) + ".s19";
    g.text = SRecords(random, records, end);
  } else {
    g.name = "r" + std::to_string(number) + ".hex";
    g.text = IntelHex(random, records, kind == Kind::hex_segment, end);
  }
  if (random.OneIn(4))
    g.text = Lower(g.text);
  return g;
}

class RecordFormatsTest : public OvpackTest {};

TEST_F(RecordFormatsTest, RandomFilesPackAsObjcopyAndSrecCatMakeThem) {
  const bool objcopy = have_tool("objcopy");
  const bool srec_cat = have_tool("srec_cat");
  if (!objcopy && !srec_cat)
    GTEST_SKIP() << "objcopy or srec_cat is needed (Debian: binutils, srecord)";
  Random random(20240611);
  std::vector<Generated> files;
  for (Kind kind : {Kind::hex_linear, Kind::hex_segment, Kind::srec}) {
    for (unsigned i = 0; i < 16; ++i) {
      bool overlaps = i >= (kind == Kind::hex_segment ? 4 : 12);
      if (kind == Kind::hex_segment && i >= 8)
        break;
      files.push_back(Generate(random, kind, overlaps, static_cast<unsigned>(files.size())));
    }
  }
  // Every reference image made in one shell, which is faster than one per file.
  std::string script = "set -e\n";
  for (const Generated& g : files) {
    WriteFile(g.name, g.text);
    const std::string type = g.name.back() == 'x' ? "ihex" : "srec";
    const std::string in = "'" + g.name + "' " + (type == "ihex" ? "-intel" : "-motorola");
    if (objcopy && g.objcopy)
      script +=
          "objcopy -I " + type + " -O binary --gap-fill 0xff '" + g.name + "' '" + g.name + ".objcopy'\n";
    if (srec_cat)
      script += "srec_cat -disable-sequence-warnings '(' " + in + " -fill 0xFF -over " + in +
                " ')' -offset - -minimum-addr " + in + " -o '" + g.name + ".srec_cat' -binary 2>/dev/null\n";
  }
  WriteFile("references.sh", script);
  ASSERT_EQ(0, std::system(("cd '" + Path("") + "' && sh references.sh").c_str()));

  for (const Generated& g : files) {
    SCOPED_TRACE(g.name);
    const std::uint32_t start = g.bytes.begin()->first;
    std::string image(g.bytes.rbegin()->first - start + 1, '\xFF');
    for (const auto& [address, byte] : g.bytes)
      image[address - start] = byte;
    const RunResult r = Run({g.name, "--output=" + g.name + ".ovp"});
    EXPECT_EQ("", r.err);
    ASSERT_EQ(0, r.status);
    const std::string packed = ReadFile(g.name + ".ovp");
    EXPECT_TRUE(packed == data_file_of(image, start)) << "the data file differs from the pieces' image";
    if (objcopy && g.objcopy) {
      EXPECT_TRUE(packed.substr(84) == ReadFile(g.name + ".objcopy")) << "differs from objcopy";
    }
    if (srec_cat) {
      EXPECT_TRUE(packed.substr(84) == ReadFile(g.name + ".srec_cat")) << "differs from srec_cat";
    }
  }
}

}  // namespace
