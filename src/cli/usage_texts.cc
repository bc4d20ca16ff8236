/*
 * Holds the texts the tool prints about itself, nearly all as plain literals. The exception is the
 * list of further options, which is joined once during static initialization, because one of its
 * lines comes from the image layer's format table. That work runs in definition order: the joined
 * string is built first, then the exported pointer is taken from it.
 */
#include "cli/usage_texts.h"

#include <string>

#include "image/formats.h"

namespace ovpack {

// The version is joined in by the compiler, so OVPACK_VERSION has to be a string literal. The
// extern declarations in the header give these const arrays external linkage; without them each
// would be local to this file.
const char kBanner[] = "ovpack version " OVPACK_VERSION
                       "\n"
                       "Data file packer for the Orvane device programmer\n";

// usage_failure prints this on standard output, while the error line before it goes to standard
// error.
const char kShortUsage[] =
    "ovpack binary_file [-v] [-d] [-b] [-t] [-a] [-i] [-s] [-p] [-f]\n"
    " -v: verify select\n"
    " -d: TARGET VCC select\n"
    " -b: buzzer select\n"
    " -t: target name\n"
    " -a: program address\n"
    " -i: initial serial number\n"
    " -s: serial number address\n"
    " -p: password\n"
    " -f: input parameter file\n"
    "ovpack -c\n"
    " -c: display checksum of ovpack.bin\n";

const char kLongUsage[] =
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

namespace {

// Each line fits 80 columns; values stand in the same argument as their
// option, as in the usage above.
const char kMoreOptionsHead[] =
    "\n"
    "Options the usage above leaves out (a value stands in the same argument):\n"
    " output:\n"
    "  -oFILE, --output=FILE     write the data file as FILE, not ovpack.bin\n"
    "  -i@TEXT                   initial serial number as text, up to 32 bytes\n"
    " image selection:\n";
// Continues the image selection group that the head opens, so it starts with an option line and no
// heading. Descriptions start after 28 characters, which leaves 52 of the 80 columns for them.
const char kMoreOptionsTail[] =
    "  --max-fill=N              most 0xFF fill between blocks (16M; K, M, G)\n"
    "  --add=FILE[@ADDRESS]      merge another image; a raw one at ADDRESS\n"
    "  --crop=START,END          keep only the data from START up to END\n"
    "  --exclude=START,END       leave out the data from START up to END\n"
    "  --only-section=PATTERN    pack only the ELF sections that match\n"
    "  --remove-section=PATTERN  leave out the ELF sections that match\n"
    "  --pad-to=ADDRESS          fill with 0xFF after the data up to ADDRESS\n"
    " reading data files:\n"
    "  --check [data_file]       dump the header of a data file as C\n"
    "  --verify [data_file...]   check that data files are intact; with settings\n"
    "                            and --expect=IMAGE, that they hold those\n"
    "  --expect=IMAGE            the image --verify compares the stored one with\n"
    "  --extract [data_file]     write the image back out to --output=FILE: raw,\n"
    "                            ihex or srec by --format or the name's suffix\n"
    "  --record-size=N           data bytes of an extracted text record (16)\n"
    " reports:\n"
    "  --json                    each report as one JSON object on one line\n"
    "  -q                        no checksum line after writing a data file\n"
    " general:\n"
    "  --strict                  every warning is an error, and nothing is written\n"
    "  -h, --help                this help (on Windows also /?)\n"
    "  --usage                   the usage above alone\n"
    "  --version                 the version banner\n";

// The --format line names the formats of the image layer's table.
std::string more_options() {
  // One operand must be a std::string, since two character arrays cannot be added. The fixed part
  // of this line takes 44 columns, so the joined format names have 36 left before it passes 80.
  return kMoreOptionsHead + std::string("  --format=FORMAT           auto (default), ") +
         image_format_names(" or ") + "\n" + kMoreOptionsTail;
}

// Owns the characters kMoreOptions points to, so it must stay unmodified and be defined above it.
// image_format_names runs before main here and must not rely on another file's dynamic
// initialization.
const std::string kMoreOptionsText = more_options();

}  // namespace

// Null until this file's initializers have run, so static initializers elsewhere must not read it.
const char* const kMoreOptions = kMoreOptionsText.c_str();

}  // namespace ovpack
