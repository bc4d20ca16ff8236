#include "cli/option_table.h"

#include <cstring>

#include "cli/option_effects.h"
#include "image/formats.h"

namespace ovpack {

namespace {

constexpr uint16_t kCreate = mode_bit(run_mode::create);
constexpr uint16_t kVerify = mode_bit(run_mode::verify);
constexpr uint16_t kExtract = mode_bit(run_mode::extract);
// The settings are stored by a create run and checked by --verify and
// --extract; the image options read an image for a create run and for
// --verify with --expect.
constexpr uint16_t kSettingModes = kCreate | kVerify | kExtract;
constexpr uint16_t kImageModes = kCreate | kVerifyWithImage;
constexpr uint16_t kEveryMode = 0xffff;

using v = option_value;
using g = help_group;

// In --help's order within each group. "--chec" is already the dump and
// "--checksum" is the dump too, not the checksum report; "--veri" is too
// short to mean "--verify". "--strict", "--json" and "--extract" are
// matched whole: a prefix rule would let "--stricter" pass for --strict.
// No prefix is the start of another row's name, so the order decides no
// match.
constexpr option_row kOptions[] = {
    {.letter = 'v', .value = v::select, .highest = 1, .used_in = kSettingModes, .apply = apply_verify_select},
    {.letter = 'd', .value = v::select, .highest = 2, .used_in = kSettingModes, .apply = apply_tvsrc_select},
    {.letter = 'b', .value = v::select, .highest = 1, .used_in = kSettingModes, .apply = apply_buzzer_select},
    {.letter = 't',
     .value = v::text,
     .used_in = kSettingModes,
     .text_name = "target name",
     .apply = apply_target_name},
    {.letter = 'a', .value = v::number, .used_in = kSettingModes, .apply = apply_program_address},
    {.letter = 's', .value = v::number, .used_in = kSettingModes, .apply = apply_serial_address},
    {.letter = 'p',
     .value = v::text,
     .used_in = kSettingModes,
     .text_name = "password",
     .secret = true,
     .apply = apply_password},
    {.letter = 'f',
     .value = v::file_name,
     .used_in = kEveryMode,
     .command_line_only = true,
     .apply = apply_option_file},
    {.letter = 'c',
     .chooses = run_mode::checksum,
     .used_in = mode_bit(run_mode::checksum),
     .apply = apply_mode},
    {.letter = 'o',
     .name = "output",
     .value = v::file_name,
     .metavar = "FILE",
     .used_in = kCreate | kExtract,
     .last_wins = true,
     .group = g::output,
     .help_form = "-oFILE, --output=FILE",
     .help = "write the data file as FILE, not ovpack.bin",
     .empty_value_error = "option '--output' needs a file name in the same argument: --output=FILE",
     .apply = apply_output},
    {.letter = 'i',
     .value = v::serial,
     .used_in = kSettingModes,
     .group = g::output,
     .help_form = "-i@TEXT",
     .help = "initial serial number as text, up to 32 bytes",
     .text_name = "serial number text",
     .apply = apply_serial},
    {.name = "format",
     .value = v::format,
     .metavar = "FORMAT",
     .used_in = kImageModes | kExtract,
     .group = g::image,
     .help_form = "--format=FORMAT",
     .apply = apply_format},
    {.name = "max-fill",
     .value = v::word,
     .metavar = "N",
     .used_in = kImageModes,
     .group = g::image,
     .help_form = "--max-fill=N",
     .help = "most 0xFF fill between blocks (16M; K, M, G)",
     .needs = "needs a number of bytes, as for -a: --max-fill=0x4000000",
     .apply = apply_max_fill},
    {.name = "add",
     .value = v::file_name,
     .metavar = "FILE",
     .used_in = kImageModes,
     .group = g::image,
     .help_form = "--add=FILE[@ADDRESS]",
     .help = "merge another image; a raw one at ADDRESS",
     .needs = "needs an image file, and for a raw image its address: --add=boot.hex, --add=app.bin@0x8000",
     .apply = apply_add},
    {.name = "crop",
     .value = v::word,
     .metavar = "START,END",
     .used_in = kImageModes,
     .group = g::image,
     .help_form = "--crop=START,END",
     .help = "keep only the data from START up to END",
     .needs = "needs two addresses, the first below the second: --crop=0x8000,0x10000",
     .apply = apply_crop},
    {.name = "exclude",
     .value = v::word,
     .metavar = "START,END",
     .used_in = kImageModes,
     .group = g::image,
     .help_form = "--exclude=START,END",
     .help = "leave out the data from START up to END",
     .needs = "needs two addresses, the first below the second: --exclude=0x300000,0x300010",
     .apply = apply_exclude},
    {.name = "only-section",
     .value = v::word,
     .metavar = "NAME",
     .used_in = kImageModes,
     .group = g::image,
     .help_form = "--only-section=PATTERN",
     .help = "pack only the ELF sections that match",
     .needs = "needs a section name or pattern: --only-section=.text",
     .apply = apply_only_section},
    {.name = "remove-section",
     .value = v::word,
     .metavar = "NAME",
     .used_in = kImageModes,
     .group = g::image,
     .help_form = "--remove-section=PATTERN",
     .help = "leave out the ELF sections that match",
     .needs = "needs a section name or pattern: --remove-section=.eeprom",
     .apply = apply_remove_section},
    {.name = "pad-to",
     .value = v::word,
     .metavar = "ADDRESS",
     .used_in = kImageModes,
     .group = g::image,
     .help_form = "--pad-to=ADDRESS",
     .help = "fill with 0xFF after the data up to ADDRESS",
     .needs = "needs an address, as for -a: --pad-to=0x10000",
     .apply = apply_pad_to},
    {.name = "lpc-checksum",
     .used_in = kImageModes,
     .group = g::image,
     .help_form = "--lpc-checksum",
     .help = "set the NXP LPC vector checksum at 0x1C",
     .apply = apply_lpc_checksum},
    {.name = "uf2-family",
     .value = v::word,
     .metavar = "ID",
     .used_in = kImageModes,
     .group = g::image,
     .help_form = "--uf2-family=ID",
     .help = "pack only the UF2 blocks of family ID",
     .needs = "needs a UF2 family ID, a number as for -a: --uf2-family=0xe48bff56",
     .apply = apply_uf2_family},
    {.name = "check",
     .prefix = 4,
     .chooses = run_mode::check,
     .used_in = mode_bit(run_mode::check),
     .group = g::reading,
     .help_form = "--check [data_file]",
     .help = "dump the header of a data file as C",
     .apply = apply_mode},
    {.name = "verify",
     .prefix = 6,
     .chooses = run_mode::verify,
     .used_in = kVerify,
     .group = g::reading,
     .help_form = "--verify [data_file...]",
     .help = "check that data files are intact; with settings\nand --expect=IMAGE, that they hold those",
     .apply = apply_mode},
    {.name = "expect",
     .value = v::file_name,
     .metavar = "IMAGE",
     .used_in = kVerify,
     .warns_elsewhere = true,
     .last_wins = true,
     .group = g::reading,
     .help_form = "--expect=IMAGE",
     .help = "the image --verify compares the stored one with",
     .needs = "needs the image the data file should hold: --expect=app.hex",
     .apply = apply_expect},
    {.name = "extract",
     .chooses = run_mode::extract,
     .used_in = kExtract,
     .group = g::reading,
     .help_form = "--extract [data_file]",
     .help =
         "write the image back out to --output=FILE: raw,\nihex or srec by --format or the name's suffix,\n"
         "ti-txt by --format",
     .apply = apply_mode},
    {.name = "record-size",
     .value = v::word,
     .metavar = "N",
     .used_in = kExtract,
     .warns_elsewhere = true,
     .group = g::reading,
     .help_form = "--record-size=N",
     .help = "data bytes of an extracted text record (16)",
     .needs = "needs the data bytes of a record, 1 to 255: --record-size=32",
     .apply = apply_record_size},
    {.name = "json",
     .used_in = kFileModes,
     .group = g::reports,
     .help_form = "--json",
     .help = "each report as one JSON object on one line",
     .apply = apply_json},
    {.name = "map",
     .used_in = kFileModes,
     .group = g::reports,
     .help_form = "--map",
     .help = "show what lands where: pieces, fill and padding",
     .apply = apply_map},
    {.letter = 'q',
     .used_in = kCreate | kExtract,
     .group = g::reports,
     .help_form = "-q",
     .help = "no checksum line after writing a data file",
     .apply = apply_quiet},
    {.name = "strict",
     .used_in = kEveryMode,
     .group = g::general,
     .help_form = "--strict",
     .help = "every warning is an error, and nothing is written",
     .apply = apply_strict},
    {.letter = 'h',
     .name = "help",
     .prefix = 4,
     .chooses = run_mode::help,
     .used_in = mode_bit(run_mode::help),
     .group = g::general,
     .help_form = "-h, --help",
     .help = "this help (on Windows also /?)",
     .apply = apply_mode},
    {.name = "usage",
     .prefix = 5,
     .chooses = run_mode::usage,
     .used_in = mode_bit(run_mode::usage),
     .group = g::general,
     .help_form = "--usage",
     .help = "the usage above alone",
     .apply = apply_mode},
    {.name = "version",
     .prefix = 7,
     .chooses = run_mode::version,
     .used_in = mode_bit(run_mode::version),
     .group = g::general,
     .help_form = "--version",
     .help = "the version banner",
     .apply = apply_mode},
};

// What every option obeys, after the groups: the slips the run refuses or
// warns of.
constexpr const char kRules[] =
    " rules:\n"
    "  -c, --check, --verify and --extract take the data file as its own argument\n"
    "  an option the mode chosen does nothing with is ignored, with a warning\n"
    "  a file name with a blank, in an option file: --output=\"line 3.ovp\"\n";

constexpr const char* kGroupTitles[] = {
    nullptr, " output:", " image selection:", " reading data files:", " reports:", " general:"};

// The help text's left column, up to where the text starts.
constexpr size_t kHelpColumn = 28;

}  // namespace

std::span<const option_row> option_table() {
  return kOptions;
}

const option_row* letter_option(char letter) {
  if (letter == '\0')
    return nullptr;
  for (const option_row& row : kOptions)
    if (row.letter == letter)
      return &row;
  return nullptr;
}

bool is_secret_letter(char letter) {
  const option_row* row = letter_option(letter);
  return row && row->secret;
}

const option_row* long_option(const char* word, const char** value) {
  for (const option_row& row : kOptions) {
    if (!row.name)
      continue;
    size_t length = strlen(row.name);
    if (row.value != option_value::none) {
      if (strncmp(word, row.name, length) != 0 || (word[length] != '\0' && word[length] != '='))
        continue;
      *value = word[length] == '=' ? word + length + 1 : nullptr;
      return &row;
    }
    bool match = row.prefix == 0 ? strcmp(word, row.name) == 0 : strncmp(word, row.name, row.prefix) == 0;
    if (match) {
      *value = word + (row.prefix == 0 ? length : row.prefix);
      return &row;
    }
  }
  return nullptr;
}

const option_row* long_option_named(const std::string& name) {
  for (const option_row& row : kOptions)
    if (row.name && name == row.name)
      return &row;
  return nullptr;
}

std::string format_names(const char* last_joiner, const char* after_auto) {
  return std::string("auto") + after_auto + ", " +
         image_format_names((std::string(" ") + last_joiner + " ").c_str());
}

std::string more_options_help() {
  std::string text = "\nOptions the usage above leaves out (a value stands in the same argument):\n";
  for (size_t group = 1; group < sizeof kGroupTitles / sizeof kGroupTitles[0]; ++group) {
    text += kGroupTitles[group];
    text += '\n';
    for (const option_row& row : kOptions) {
      if (static_cast<size_t>(row.group) != group)
        continue;
      std::string line = std::string("  ") + row.help_form;
      std::string help = row.value == option_value::format ? format_names("or", " (default)") : row.help;
      for (size_t start = 0;;) {
        if (line.size() < kHelpColumn)
          line.resize(kHelpColumn, ' ');
        size_t end = help.find('\n', start);
        line += help.substr(start, end == std::string::npos ? std::string::npos : end - start);
        text += line + '\n';
        if (end == std::string::npos)
          break;
        start = end + 1;
        line.clear();
      }
    }
  }
  return text + kRules;
}

}  // namespace ovpack
