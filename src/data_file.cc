#include "data_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "input_file.h"
#include "output_file.h"

const char kDataFileName[] = "ovpack.bin";

namespace {

// The one chunk buffer shared by the scan and the copy of the image.
unsigned char buffer[512];

struct image_totals {
  uint64_t size = 0;
  uint16_t checksum = 0;
};

// Reads the next chunk of the image into buffer and adds it to the totals.
// A short chunk is the last one; its fill byte completes an odd length.
size_t read_chunk(FILE* image, image_totals* totals) {
  size_t n = fread(buffer, 1, sizeof buffer, image);
  if (n < sizeof buffer)
    buffer[n] = 0xFF;
  totals->checksum = checksum16(totals->checksum, buffer, n);
  totals->size += n;
  return n;
}

constexpr uint64_t kMaxProgramSize = 0xFFFFFFFF;

std::string image_error(const char* what, const char* name, int error) {
  return std::string("cannot ") + what + " image " + quoted_name(name) + ": " + strerror(error);
}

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

FILE* open_image(const char* name, std::string* err) {
  std::string reason;
  FILE* image = open_input(name, &reason);
  if (!image)
    *err = "cannot open image " + quoted_name(name) + ": " + reason;
  return image;
}

enum class copy_status { ok, read_error, write_error };

copy_status program_copy(output_file* destination, FILE* source, image_totals* totals) {
  while (size_t n = read_chunk(source, totals)) {
    destination->write(buffer, n);
    if (totals->size > kMaxProgramSize)
      break;
  }
  return ferror(source) ? copy_status::read_error : copy_status::ok;
}

void print_char(FILE* out, unsigned char c, char quote) {
  if (c == '\\' || c == static_cast<unsigned char>(quote))
    fprintf(out, "\\%c", c);
  else if (c >= 0x20 && c <= 0x7E)
    fputc(c, out);
  else
    fprintf(out, "\\%03o", c);
}

// The text up to its first zero byte, at most width bytes.
void print_text(FILE* out, const char* text, size_t width) {
  for (size_t i = 0; i < width && text[i] != '\0'; ++i)
    print_char(out, static_cast<unsigned char>(text[i]), '"');
}

}  // namespace

void ov52_header_initialize(ov52_header* header) {
  memset(header, 0, sizeof *header);
  memcpy(header->signature, "OV52", 4);
  header->size.set(kHeaderSize);
  header->version = 1;
}

uint16_t checksum16(uint16_t initial, const unsigned char* bytes, size_t count) {
  // Summing in 32 bits and folding once lets the compiler vectorise the loop;
  // the low 16 bits are the same as those of a 16-bit running sum.
  uint32_t sum = initial;
  size_t i = 0;
  for (; i + 1 < count; i += 2)
    sum += static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8;
  if (i < count)
    sum += static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8;
  return static_cast<uint16_t>(sum);
}

uint16_t ov52_header_checksum(const ov52_header* header) {
  return checksum16(0, reinterpret_cast<const unsigned char*>(header), sizeof *header);
}

image_status program_property(FILE* image, ov52_header* header) {
  image_totals totals;
  while (read_chunk(image, &totals) != 0) {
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
    FILE* image = open_image(image_name, err);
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
      *err = image_error("read", image_name, error);
      return false;
    }
  }

  header->checksum.set(0);
  header->checksum.set(static_cast<uint16_t>(~ov52_header_checksum(header)));

  output_file out;
  if (!out.open(kDataFileName, err))
    return false;
  out.write(header, sizeof *header);
  if (image_name) {
    // The image is read a second time for the copy, so it must still be the
    // file that was measured: the header already promises its size and sum.
    FILE* image = open_image(image_name, err);
    if (!image)
      return false;
    image_totals copied;
    copy_status status = program_copy(&out, image, &copied);
    int error = errno;
    fclose(image);
    if (status == copy_status::read_error) {
      *err = image_error("read", image_name, error);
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
  if (!name)
    name = kDataFileName;
  std::string reason;
  FILE* file = open_input(name, &reason);
  if (!file) {
    *err = "cannot open data file " + quoted_name(name) + ": " + reason;
    return false;
  }
  size_t n = fread(header, 1, sizeof *header, file);
  int error = errno;
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) {
    *err = "cannot read data file " + quoted_name(name) + ": " + strerror(error);
    return false;
  }
  if (n != sizeof *header) {
    *err = "data file " + quoted_name(name) + " is shorter than 84 bytes";
    return false;
  }
  return true;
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
