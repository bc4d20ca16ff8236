// Names as the Windows files of this layer hand them to the system. The
// tool holds every name in UTF-8, whatever its characters and wherever it
// came from (the command line, an option file, a wildcard); the system's
// wide functions take UTF-16, and a path of any length in its "\\?\" form.
#ifndef OVPACK_PLATFORM_WIDE_PATH_H_
#define OVPACK_PLATFORM_WIDE_PATH_H_

#include <string>
#include <string_view>

namespace ovpack {

// Bytes that are not UTF-8 are read in the system's "ANSI" code page, as
// Windows programs have always read the names of a file saved so.
std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

// The "ANSI" code page of the system's locale, as Notepad saves in it.
unsigned ansi_code_page();

// The name for a wide file function: as it is while the full path stays
// within the old limit of 260 characters, the full path in its "\\?\"
// form beyond it, where the system lifts the limit.
std::wstring wide_path(const std::string& name);

// The full path the system completes the name to, in UTF-8; empty if it
// cannot.
std::string full_path(const std::string& name);

// The device a name stands for when its last part is one of the names
// Windows keeps for devices (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9), in any case and with any extension ("nul.txt", "Com1.ovp"):
// the device's name in capitals, or empty for a name that is a file's.
std::string reserved_device(const std::string& name);

// What an error line says of such a name: "names the device NUL, not a
// file (...)".
std::string device_reason(const std::string& device);

// The system's text for an error code, in UTF-8 and without its final
// full stop and line end.
std::string system_error_text(unsigned long code);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_WIDE_PATH_H_
