/*
 * Turns an already loaded header into text on a caller's stream, either as one checksum line or as
 * a C-style dump. Both reports print the stored values as they stand and compute or check nothing,
 * so a damaged header can be shown too. Text bytes pass through one escaping helper, which is told
 * which quote surrounds them.
 */
#include "data_file/header_report.h"

#include <cstring>

#include "base/quoting.h"

namespace ovpack {

namespace {

void print_char(FILE* out, unsigned char c, char quote) {
  fputs(escaped_char(c, quote).c_str(), out);
}

// The text up to its first zero byte, at most width bytes.
void print_text(FILE* out, const char* text, size_t width) {
  // The width test comes first because a full field has no zero byte: a ten-character target name
  // stops at i = 10 without reading the next field.
  for (size_t i = 0; i < width && text[i] != '\0'; ++i)
    print_char(out, static_cast<unsigned char>(text[i]), '"');
}

}  // namespace

void display_checksum(const ov52_header* header, FILE* out) {
  fprintf(out, "program checksum 0x%04x\n", header->program_checksum.get());
}

void ov52_header_output(const ov52_header* header, FILE* out) {
  // The initializer below is positional, so its values must keep the order of these members; a new
  // field needs a line in both.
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
  // All four bytes are printed, zeros included, since the signature is not a terminated string:
  // OV52 gives {'O', 'V', '5', '2'}.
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
  // The line break comes before each group of four bytes, so the first one also ends the address
  // line's comment; 32 bytes make eight rows of eight digits.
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

}  // namespace ovpack
