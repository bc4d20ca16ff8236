#include "data_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>

#include "input_file.h"
#include "output_file.h"

const char kDataFileName[] = "ovpack.bin";

namespace {

// The one chunk buffer shared by the scan and the copy of the image.
unsigned char buffer[512];

// The image is read from its file a block at a time and handed to the scan
// and the copy a chunk at a time: one call into the C library per 128 KiB,
// not one per chunk. The scan is done with its file before the copy opens
// it again, so the two never share the block.
unsigned char block[1 << 17];
static_assert(sizeof block % sizeof buffer == 0, "a block holds whole chunks");

struct image_stream {
  FILE* file;
  size_t next = 0;  // the first byte of block not handed out yet
  size_t end = 0;   // the bytes of block read from the file
};

// block is the buffer; the library's own would only add a copy.
FILE* open_image(const char* what, const char* name, std::string* err) {
  return open_input(what, name, input_buffering::none, err);
}

struct image_totals {
  uint64_t size = 0;
  uint16_t checksum = 0;
};

// Reads the next chunk of the image into buffer and adds it to the totals.
// A short chunk is the last one; its fill byte completes an odd length.
size_t read_chunk(image_stream* image, image_totals* totals) {
  if (image->next == image->end) {
    image->end = fread(block, 1, sizeof block, image->file);
    image->next = 0;
  }
  size_t n = std::min(sizeof buffer, image->end - image->next);
  memcpy(buffer, block + image->next, n);
  image->next += n;
  if (n < sizeof buffer)
    buffer[n] = 0xFF;
  totals->checksum = checksum16(totals->checksum, buffer, n);
  totals->size += n;
  return n;
}

// The little-endian word at p, as one load on a little-endian host.
uint16_t load_le16(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t word;
    memcpy(&word, p, sizeof word);
    return word;
  } else {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
}

constexpr uint64_t kMaxProgramSize = 0xFFFFFFFF;

std::string too_long_error(const char* name) {
  return "image " + quoted_name(name) + " is larger than 4294967295 bytes";
}

// Refuses an oversized regular file before spending minutes reading it;
// the scan still counts, for anything whose size is not known up front.
bool known_too_long(const char* name) {
  std::error_code ec;
  std::filesystem::path path(name);
  return std::filesystem::is_regular_file(path, ec) &&
         std::filesystem::file_size(path, ec) > kMaxProgramSize && !ec;
}

// Write failures are kept by the output file and reported when it commits.
enum class copy_status { ok, read_error };

copy_status program_copy(output_file* destination, FILE* source, image_totals* totals) {
  image_stream stream{source};
  while (size_t n = read_chunk(&stream, totals)) {
    destination->write(buffer, n);
    if (totals->size > kMaxProgramSize)
      break;
  }
  return ferror(source) ? copy_status::read_error : copy_status::ok;
}

// The byte as it stands in a C literal quoted with quote.
std::string escaped(unsigned char c, char quote) {
  char text[5];
  if (c == '\\' || c == static_cast<unsigned char>(quote))
    snprintf(text, sizeof text, "\\%c", c);
  else if (c >= 0x20 && c <= 0x7E)
    snprintf(text, sizeof text, "%c", c);
  else
    snprintf(text, sizeof text, "\\%03o", c);
  return text;
}

void print_char(FILE* out, unsigned char c, char quote) {
  fputs(escaped(c, quote).c_str(), out);
}

// The text up to its first zero byte, at most width bytes.
void print_text(FILE* out, const char* text, size_t width) {
  for (size_t i = 0; i < width && text[i] != '\0'; ++i)
    print_char(out, static_cast<unsigned char>(text[i]), '"');
}

// Opens a data file and reads its header, leaving the stream at the first
// image byte.
FILE* open_data_file(const char* name, ov52_header* header, std::string* err) {
  FILE* file = open_image("data file", name, err);
  if (!file)
    return nullptr;
  size_t n = fread(header, 1, sizeof *header, file);
  int error = errno;
  if (ferror(file)) {
    fclose(file);
    *err = read_error("data file", name, error);
    return nullptr;
  }
  if (n != sizeof *header) {
    fclose(file);
    *err = "data file " + quoted_name(name) + " is shorter than 84 bytes";
    return nullptr;
  }
  return file;
}

// The checksum the writer stores: the complement of the sum of the other 41
// words, so that all 42 add up to 0xFFFF.
uint16_t sealed_checksum(const ov52_header* header) {
  return static_cast<uint16_t>(~(ov52_header_checksum(header) - header->checksum.get()));
}

std::string decimal(uint64_t value) {
  return std::to_string(value);
}

std::string hex(uint64_t value, int digits) {
  char text[24];
  snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
  return text;
}

// The signature's four bytes escaped as the dump escapes them, unquoted.
std::string signature_text(const char* signature) {
  std::string text;
  for (int i = 0; i < 4; ++i)
    text += escaped(static_cast<unsigned char>(signature[i]), '\'');
  return text;
}

}  // namespace

void ov52_header_initialize(ov52_header* header) {
  memset(header, 0, sizeof *header);
  memcpy(header->signature, "OV52", 4);
  header->size.set(kHeaderSize);
  header->version = 1;
}

uint16_t checksum16(uint16_t initial, const unsigned char* bytes, size_t count) {
  // Wrapping 16-bit adds give the sum modulo 65536 directly, and a word that
  // is one plain load lets the compiler add eight or more words per vector
  // instruction; widening bytes into 32-bit lanes costs several times that.
  // Testing the count's low bit, rather than where the loop stopped, lets a
  // caller with an even constant count drop the odd tail altogether.
  uint16_t sum = initial;
  size_t even = count & ~size_t{1};
  // Unrolled, the vector loop spends its instructions on adds, not on
  // counting.
#pragma GCC unroll 4
  for (size_t i = 0; i < even; i += 2)
    sum = static_cast<uint16_t>(sum + load_le16(bytes + i));
  if (count & 1)
    sum = static_cast<uint16_t>(sum + load_le16(bytes + even));
  return sum;
}

uint16_t ov52_header_checksum(const ov52_header* header) {
  return checksum16(0, reinterpret_cast<const unsigned char*>(header), sizeof *header);
}

image_status program_property(FILE* image, ov52_header* header) {
  image_totals totals;
  image_stream stream{image};
  while (read_chunk(&stream, &totals) != 0) {
    if (totals.size > kMaxProgramSize)
      return image_status::too_long;
  }
  if (ferror(image))
    return image_status::read_error;
  header->program_size.set(static_cast<uint32_t>(totals.size));
  header->program_checksum.set(totals.checksum);
  return image_status::ok;
}

bool create_ovpack(const char* image_name, ov52_header* header, std::string* err) {
  if (image_name) {
    if (known_too_long(image_name)) {
      *err = too_long_error(image_name);
      return false;
    }
    FILE* image = open_image("image", image_name, err);
    if (!image)
      return false;
    image_status status = program_property(image, header);
    int error = errno;
    fclose(image);
    if (status == image_status::too_long) {
      *err = too_long_error(image_name);
      return false;
    }
    if (status == image_status::read_error) {
      *err = read_error("image", image_name, error);
      return false;
    }
  }

  header->checksum.set(sealed_checksum(header));

  output_file out;
  if (!out.open(kDataFileName, err))
    return false;
  out.write(header, sizeof *header);
  if (image_name) {
    // The image is read a second time for the copy, so it must still be the
    // file that was measured: the header already promises its size and sum.
    FILE* image = open_image("image", image_name, err);
    if (!image)
      return false;
    image_totals copied;
    copy_status status = program_copy(&out, image, &copied);
    int error = errno;
    fclose(image);
    if (status == copy_status::read_error) {
      *err = read_error("image", image_name, error);
      return false;
    }
    if (copied.size != header->program_size.get() || copied.checksum != header->program_checksum.get()) {
      *err = "image " + quoted_name(image_name) + " changed while it was being copied";
      return false;
    }
  }
  return out.commit(err);
}

bool load_header(const char* name, ov52_header* header, std::string* err) {
  FILE* file = open_data_file(name ? name : kDataFileName, header, err);
  if (!file)
    return false;
  fclose(file);
  return true;
}

verify_status verify_data_file(const char* name, FILE* out, std::string* err) {
  if (!name)
    name = kDataFileName;
  ov52_header header;
  FILE* file = open_data_file(name, &header, err);
  if (!file)
    return verify_status::unreadable;
  // The image is summed exactly as the writer sums it, fill byte included.
  image_totals image;
  image_stream stream{file};
  while (read_chunk(&stream, &image) != 0) {
  }
  int error = errno;
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) {
    *err = read_error("data file", name, error);
    return verify_status::unreadable;
  }

  bool damaged = false;
  auto check = [&](const char* field, const std::string& stored, const std::string& expected) {
    if (stored == expected)
      return;
    fprintf(out, "%s: %s: stored %s, expected %s\n", name, field, stored.c_str(), expected.c_str());
    damaged = true;
  };
  check("signature", signature_text(header.signature), signature_text("OV52"));
  check("size", decimal(header.size.get()), decimal(kHeaderSize));
  check("checksum", hex(header.checksum.get(), 4), hex(sealed_checksum(&header), 4));
  check("version", decimal(header.version), decimal(1));
  check("program_size", hex(header.program_size.get(), 8), hex(image.size, 8));
  check("program_checksum", hex(header.program_checksum.get(), 4), hex(image.checksum, 4));
  if (damaged)
    return verify_status::damaged;
  fprintf(out, "%s: ok, program size %u, program checksum 0x%04x\n", name, header.program_size.get(),
          header.program_checksum.get());
  return verify_status::ok;
}

void display_checksum(const ov52_header* header, FILE* out) {
  fprintf(out, "program checksum 0x%04x\n", header->program_checksum.get());
}

void ov52_header_output(const ov52_header* header, FILE* out) {
  fputs(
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
      "} user = {\n",
      out);

  fputs("\t{", out);
  for (int i = 0; i < 4; ++i) {
    fputs(i == 0 ? "'" : ", '", out);
    print_char(out, static_cast<unsigned char>(header->signature[i]), '\'');
    fputc('\'', out);
  }
  fputs("},\t// signature\n", out);

  fprintf(out, "\t%u,\t\t// size\n", header->size.get());
  fprintf(out, "\t0x%04x,\t\t// checksum\n", header->checksum.get());
  fprintf(out, "\t%u,\t\t// version\n", header->version);
  fputs("\t\"", out);
  print_text(out, header->target_name, sizeof header->target_name);
  fputs("\",\t// target name\n", out);
  fprintf(out, "\t%u,\t\t// target VCC\n", header->tvsrc_select);
  fprintf(out, "\t%u,\t\t// verify\n", header->verify_select);
  fprintf(out, "\t%u,\t\t// buzzer\n", header->buzzer_select);
  fprintf(out, "\t%u,\t\t// serial number\n", header->id_select);
  fprintf(out, "\t%u,\t\t// security\n", header->security_select);
  fprintf(out, "\t0x%08x,\t// program address\n", header->program_address.get());
  fprintf(out, "\t0x%08x,\t// program size\n", header->program_size.get());
  fprintf(out, "\t0x%04x,\t\t// program checksum\n", header->program_checksum.get());
  // The reserved bytes are always shown as zero, whatever the file holds.
  fputs("\t{0,0},\t\t// reserved\n", out);
  fprintf(out, "\t0x%08x,\t// serial number address", header->id_address.get());
  for (size_t i = 0; i < sizeof header->id; ++i) {
    if (i % 4 == 0)
      fputs("\n\t", out);
    fprintf(out, "%02x", header->id[i]);
  }
  fputs(",\t// initial serial number\n", out);
  fputs("\t\"", out);
  print_text(out, header->pass, sizeof header->pass);
  fputs("\",\t// password\n", out);
  fputs("}\n", out);
}
