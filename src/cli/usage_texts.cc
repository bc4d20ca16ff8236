#include "cli/usage_texts.h"

namespace ovpack {

const char kBanner[] = "ovpack version " OVPACK_VERSION
                       "\n"
                       "Data file packer for the Orvane device programmer\n";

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

}  // namespace ovpack
