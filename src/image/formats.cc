/*
 * Keeps the format table and answers every lookup by walking it from the top, so the first row
 * that fits wins. Content is tested against the binary rows at byte 0, then against the text rows
 * from the first character that is not blank. A name is matched by its suffix and a --format value
 * by its whole text. What fits no row comes back as raw, except for parse_image_format, which
 * reports failure. The small functions above the table bring readers and writers with differing
 * parameters to the signatures that the rows store.
 */
#include "image/formats.h"

#include <cstring>
#include <vector>

#include "base/wording.h"
#include "image/dfuse_image.h"
#include "image/elf/elf_image.h"
#include "image/raw_image.h"
#include "image/text/intel_hex.h"
#include "image/text/record_writer.h"
#include "image/text/srecord.h"
#include "image/text/ti_txt.h"
#include "image/text/ti_txt_writer.h"
#include "image/uf2_image.h"
#include "image/word_addresses.h"

namespace ovpack {

namespace {

// A reader that needs nothing but its file.
template <std::unique_ptr<indexed_image> (*read)(FILE*, const char*, std::string*)>
std::unique_ptr<indexed_image> file_reader(FILE* file, const char* name, const layout_settings&, uint32_t,
                                           std::string* err) {
  // read is a template argument, so each instance is a plain function whose address fits
  // image_reader; the settings and the raw address are dropped here.
  return read(file, name, err);
}

// The one adapter that passes raw_address on; the others leave it unnamed and unused.
std::unique_ptr<indexed_image> raw_reader(FILE* file, const char* name, const layout_settings&,
                                          uint32_t raw_address, std::string* err) {
  return read_raw_blocks(file, name, raw_address, err);
}

// Of the settings, only the section choice reaches the ELF reader.
std::unique_ptr<indexed_image> elf_reader(FILE* file, const char* name, const layout_settings& settings,
                                          uint32_t, std::string* err) {
  return read_elf(file, name, settings.sections, err);
}

// Of the settings, only uf2_family reaches the UF2 reader.
std::unique_ptr<indexed_image> uf2_reader(FILE* file, const char* name, const layout_settings& settings,
                                          uint32_t, std::string* err) {
  return read_uf2(file, name, settings.uf2_family, err);
}

std::unique_ptr<record_writer> open_intel_hex_writer(const record_layout& layout, const std::string&) {
  return std::make_unique<intel_hex_writer>(layout);
}

// The only one of the three open functions that uses the header text; the Intel HEX and TI-TXT
// ones ignore it.
std::unique_ptr<record_writer> open_srecord_writer(const record_layout& layout, const std::string& header) {
  return std::make_unique<srecord_writer>(layout, header);
}

std::unique_ptr<record_writer> open_ti_txt_writer(const record_layout& layout, const std::string&) {
  return std::make_unique<ti_txt_writer>(layout);
}

constexpr extract_writer kRawWriter{"raw bytes", ".bin", nullptr, nullptr};
constexpr extract_writer kIntelHexWriter{"Intel HEX", ".hex", intel_hex_layout_error, open_intel_hex_writer};
constexpr extract_writer kSrecordWriter{"S-record", ".s19", srecord_layout_error, open_srecord_writer};
// No name promises TI-TXT (see its row), so none is advised for it.
constexpr extract_writer kTiTxtWriter{"TI-TXT", nullptr, ti_txt_layout_error, open_ti_txt_writer};

// Suffixes must be written in lower case with their dot: ends_with_folded folds only the file
// name's letters, so ".HEX" in a list would never match.
constexpr const char* kIntelHexSuffixes[] = {".hex", ".ihx", ".ihex"};
constexpr const char* kSrecordSuffixes[] = {".s19", ".s28", ".s37", ".srec", ".mot"};
constexpr const char* kElfSuffixes[] = {".elf", ".axf"};
constexpr const char* kUf2Suffixes[] = {".uf2"};
constexpr const char* kDfuseSuffixes[] = {".dfu"};
constexpr const char* kGblSuffixes[] = {".gbl"};
// TI's linkers name their output .out, others .abs, whether COFF or ELF.
constexpr const char* kObjectFileSuffixes[] = {".out", ".abs"};

// The first word of a GBL file's header tag, 0x03a617eb.
constexpr std::string_view kGblMagic{"\xEB\x17\xA6\x03", 4};

// A TI COFF file header: the version (0x00c1 or 0x00c2) first and the
// target ID 20 bytes in, after the section count, time stamp, symbol
// table pointer, symbol count, optional header size and flags.
template <unsigned char target_low>
bool starts_like_ti_coff(const unsigned char* head, size_t size) {
  // The size test comes first because bytes 20 and 21 are read: 22 bytes is the least that can
  // match. Both fields are little-endian, so C2 00 at the start and 9D 00 at offset 20 match the
  // instance for 0x9D. The target is a template argument so that each instance fits the
  // starts_like pointer.
  return size >= 22 && (head[0] == 0xC1 || head[0] == 0xC2) && head[1] == 0x00 && head[20] == target_low &&
         head[21] == 0x00;
}

// raw must stay the first row, since image_format_row falls back to kFormats[0]. Members a row
// leaves out take the defaults of image_format_entry, and those given must follow its declaration
// order. The object_file row has neither magic nor starts_like, so content never selects it, only
// a name does.
constexpr image_format_entry kFormats[] = {
    {
        .id = image_format::raw,
        .name = "raw",
        .title = "a raw image",
        .read = raw_reader,
        .extract = &kRawWriter,
    },
    {
        .id = image_format::intel_hex,
        .name = "ihex",
        .suffixes = kIntelHexSuffixes,
        .title = "an Intel HEX file",
        .start = "':' and hex digits",
        .starts_like = starts_like_intel_hex,
        .text = true,
        .read = file_reader<read_intel_hex>,
        .extract = &kIntelHexWriter,
    },
    {
        .id = image_format::srecord,
        .name = "srec",
        .suffixes = kSrecordSuffixes,
        .title = "an S-record file",
        .start = "'S', a digit and hex digits",
        .starts_like = starts_like_srecord,
        .text = true,
        .read = file_reader<read_srecord>,
        .misnamed = lower_case_srecord_error,
        .extract = &kSrecordWriter,
    },
    {
        // Told by its content alone: TI's tools name it .txt, as are notes
        // and logs, and a name that promises a format refuses a file that
        // does not start like it; a .txt file packs raw as it always did.
        .id = image_format::ti_txt,
        .name = "ti-txt",
        .title = "a TI-TXT file",
        .start = "'@' and a hex address",
        .starts_like = starts_like_ti_txt,
        .text = true,
        .read = file_reader<read_ti_txt>,
        .extract = &kTiTxtWriter,
    },
    {
        .id = image_format::elf,
        .name = "elf",
        .suffixes = kElfSuffixes,
        .title = "an ELF file",
        .start = "\\177ELF",
        .magic = kElfMagic,
        .read = elf_reader,
    },
    {
        .id = image_format::uf2,
        .name = "uf2",
        .suffixes = kUf2Suffixes,
        .title = "a UF2 file",
        .start = "UF2\\n and 0x9e5d5157",
        .magic = kUf2Magic,
        .read = uf2_reader,
    },
    {
        .id = image_format::dfuse,
        .name = "dfuse",
        .suffixes = kDfuseSuffixes,
        .title = "a DfuSe file",
        .start = "DfuSe and version 1",
        .magic = kDfuseMagic,
        .read = file_reader<read_dfuse>,
    },
    {
        .id = image_format::gbl,
        .name = "gbl",
        .suffixes = kGblSuffixes,
        .title = "a Silicon Labs GBL file",
        .start = "0x03a617eb",
        .magic = kGblMagic,
        .refusal =
            "it is a Gecko bootloader upgrade container (often compressed or encrypted), not the bytes of "
            "flash; pack the .s37 or .hex file of the same build (Simplicity Studio writes them beside "
            "the .gbl)",
    },
    {
        .id = image_format::ti_coff_c28x,
        .name = "coff",
        .title = "a TI COFF file for C28x",
        .starts_like = starts_like_ti_coff<0x9D>,
        .refusal = kByteAddressedHex,
    },
    {
        .id = image_format::ti_coff_msp430,
        .name = "coff",
        .title = "a TI COFF file for MSP430",
        .starts_like = starts_like_ti_coff<0xA0>,
        .refusal =
            "convert it to Intel HEX with the toolchain's hex utility (hex430) with --intel and pack that, "
            "or build an ELF file (--abi=eabi)",
    },
    {
        .id = image_format::object_file,
        .name = "object",
        .suffixes = kObjectFileSuffixes,
        .title = "an object file",
        .start = "\\177ELF, or a TI COFF header for C28x or MSP430",
        .refusal = "give --format=raw to pack it raw",
    },
};

// Spaces and tabs count too, so text_start also passes the indentation before a first record.
bool is_blank(unsigned char c) {
  return c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

// Whether name ends with suffix, folding ASCII capitals by hand and so independent of the locale.
// For "APP.HEX" and ".hex", n is 7 and m is 4, and the comparison runs from index 3.
bool ends_with_folded(const char* name, const char* suffix) {
  size_t n = strlen(name);
  size_t m = strlen(suffix);
  // Without this, n - m would wrap around for a name shorter than the suffix.
  if (n < m)
    return false;
  for (size_t i = 0; i < m; ++i) {
    unsigned char c = static_cast<unsigned char>(name[n - m + i]);
    if (c >= 'A' && c <= 'Z')
      c = static_cast<unsigned char>(c + ('a' - 'A'));
    if (c != static_cast<unsigned char>(suffix[i]))
      return false;
  }
  return true;
}

}  // namespace

// The span refers to a static table, so it and the rows' addresses stay valid for the whole run.
std::span<const image_format_entry> image_formats() {
  return kFormats;
}

const image_format_entry& image_format_row(image_format format) {
  for (const image_format_entry& f : kFormats) {
    if (f.id == format)
      return f;
  }
  // Reached for automatic, or for any id without a row.
  return kFormats[0];
}

std::string image_format_names(const char* last) {
  std::vector<std::string> names;
  for (const image_format_entry& f : kFormats) {
    // The same test as in parse_image_format, so the names listed are the ones it accepts.
    if (!f.refusal)
      names.push_back(f.name);
  }
  return listed(names, last);
}

const char* image_format_name(image_format format) {
  // automatic must be caught first, or the fallback row would name it "raw".
  return format == image_format::automatic ? "auto" : image_format_row(format).name;
}

// For automatic this gives raw's title, through the fallback row.
const char* image_format_title(image_format format) {
  return image_format_row(format).title;
}

// The match is exact, case included. When it returns false, *format is left as it was.
bool parse_image_format(const char* text, image_format* format) {
  if (strcmp(text, "auto") == 0) {
    *format = image_format::automatic;
    return true;
  }
  for (const image_format_entry& f : kFormats) {
    // A refused row's name, such as "coff", is treated like an unknown word.
    if (!f.refusal && strcmp(text, f.name) == 0) {
      *format = f.id;
      return true;
    }
  }
  return false;
}

size_t text_start(const unsigned char* head, size_t size) {
  // At most one byte-order mark is skipped, and only at the very start. EF BB BF 0D 0A 3A gives 5,
  // the index of the ':'; a head that is all blank gives size.
  size_t i = size >= 3 && memcmp(head, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (i < size && is_blank(head[i]))
    ++i;
  return i;
}

namespace {

// Binary formats are told by their magic, compared here rather than by a
// call into each format's reader: packing a text image then runs no code
// of the binary readers, and maps none of their pages.
bool starts_like(const image_format_entry& f, const unsigned char* head, size_t size) {
  // A row with a magic is decided by it alone, and a head shorter than the magic does not match.
  if (!f.magic.empty())
    return size >= f.magic.size() && memcmp(head, f.magic.data(), f.magic.size()) == 0;
  // A row with neither test, such as raw's, never matches; the null check also keeps the pointer
  // from being called.
  return f.starts_like && f.starts_like(head, size);
}

}  // namespace

image_format text_image_format(const unsigned char* head, size_t size) {
  size_t i = text_start(head, size);
  for (const image_format_entry& f : kFormats) {
    // After an all-blank head, size - i is 0, so a text format's starts_like must cope with no
    // bytes at all.
    if (f.text && starts_like(f, head + i, size - i))
      return f.id;
  }
  return image_format::raw;
}

image_format detect_image_format(const unsigned char* head, size_t size) {
  for (const image_format_entry& f : kFormats) {
    // Binary rows get the head unshifted: a blank line before "\177ELF" means the file is not
    // taken for ELF.
    if (!f.text && starts_like(f, head, size))
      return f.id;
  }
  return text_image_format(head, size);
}

// Only the end of the name counts, so "fw.s19.bak" gives raw. The result can be a refused row's
// id, as for ".gbl", so a caller has to look at that row's refusal before using its reader.
image_format named_image_format(const char* name) {
  for (const image_format_entry& f : kFormats) {
    for (const char* suffix : f.suffixes) {
      if (ends_with_folded(name, suffix))
        return f.id;
    }
  }
  return image_format::raw;
}

}  // namespace ovpack
