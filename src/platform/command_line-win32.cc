#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types they use.
#include <shellapi.h>
#include <versionhelpers.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/quoting.h"
#include "base/wildcard.h"
#include "platform/command_line.h"
#include "platform/wide_path.h"

namespace ovpack {

namespace {

// The console's output code page before the run switched it to UTF-8; 0
// while it is not switched.
UINT switched_from = 0;

void restore_console() {
  if (switched_from != 0)
    SetConsoleOutputCP(switched_from);
  switched_from = 0;
}

// Ctrl-C and a closed window end the process without its exit handlers.
BOOL WINAPI restore_on_console_event(DWORD) {
  restore_console();
  return FALSE;
}

bool is_console(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Where the first wildcard of an argument stands; the "\\?\" of a long
// path is none.
size_t first_wildcard(const std::string& argument) {
  return argument.find_first_of("*?", argument.rfind("\\\\?\\", 0) == 0 ? 4 : 0);
}

// Where the last part of a path starts.
size_t last_part(const std::string& path) {
  size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? 0 : separator + 1;
}

std::wstring upper_case(std::wstring text) {
  if (!text.empty())
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// In the order of a folder listing on NTFS: by name, with case ignored.
bool listed_before(const std::wstring& a, const std::wstring& b) {
  int order = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                   static_cast<int>(b.size()), TRUE);
  return order == CSTR_LESS_THAN || (order == CSTR_EQUAL && a < b);
}

// The names a pattern in the last part of a path matches, sorted, each with
// the folder as it was typed; none for a pattern that matches nothing.
// The system's own matching also takes a file's short 8.3 name, by which
// "*.hex" would match "notes.hexdump" ("NOTES~1.HEX"): each name is
// matched again, on its long name alone.
std::vector<std::string> expand_pattern(const std::string& pattern) {
  size_t start = last_part(pattern);
  std::wstring wanted = upper_case(wide_text(pattern.substr(start)));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(wide_path(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<std::wstring> names;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L".." && wildcard_match<wchar_t>(wanted, upper_case(name)))
        names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  std::sort(names.begin(), names.end(), listed_before);
  std::vector<std::string> matches;
  for (const std::wstring& name : names)
    matches.push_back(pattern.substr(0, start) + utf8_text(name));
  return matches;
}

// Options are left alone: their values are not file names the user meant
// to be expanded ("-t*" is a target name). "/?" asks for help.
bool is_pattern(const std::string& argument) {
  if (argument.empty() || argument[0] == '-' || argument == "/?")
    return false;
  size_t wildcard = first_wildcard(argument);
  return wildcard != std::string::npos && wildcard >= last_part(argument);
}

}  // namespace

void prepare_standard_streams() {
  // Text mode would turn every "\n" of the texts into "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The texts are UTF-8, names included; a console shows them in its own
  // code page (437, 850, 1252 and the like) unless it is told they are
  // UTF-8, for this run alone. The console of Windows 7 answers a write of
  // UTF-8 with the characters it took rather than the bytes, which the C
  // runtime would take for a failed write: there the texts stay as they
  // are.
  UINT code_page = GetConsoleOutputCP();
  if ((is_console(STD_OUTPUT_HANDLE) || is_console(STD_ERROR_HANDLE)) && code_page != 0 &&
      code_page != CP_UTF8 && IsWindows8OrGreater() && SetConsoleOutputCP(CP_UTF8)) {
    switched_from = code_page;
    atexit(restore_console);
    SetConsoleCtrlHandler(restore_on_console_event, TRUE);
  }
}

// The narrow arguments are in the ANSI code page, which cannot hold every
// name (固件.bin on a Western system); the wide command line holds them
// all, split by the same rules as the C runtime splits it.
std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide)
    return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    std::string argument = utf8_text(wide[i]);
    std::vector<std::string> matches =
        i > 0 && is_pattern(argument) ? expand_pattern(argument) : std::vector<std::string>();
    if (matches.empty())
      arguments.push_back(argument);
    else
      arguments.insert(arguments.end(), matches.begin(), matches.end());
  }
  LocalFree(wide);
  return arguments;
}

bool system_uses_slash_switches() {
  return true;
}

bool is_system_help_switch(const char* argument) {
  return strcmp(argument, "/?") == 0;
}

// No Windows file name holds '*' or '?', so such an argument is a pattern
// that matched no file.
std::string unmatched_wildcard_error(const char* argument) {
  std::string name = argument;
  if (name.empty() || name[0] == '-')
    return "";
  size_t wildcard = first_wildcard(name);
  if (wildcard == std::string::npos)
    return "";
  std::string line = "no file matches " + quoted_name(argument);
  if (wildcard < last_part(name))
    line += " (a wildcard works in the last part of a path only)";
  return line;
}

}  // namespace ovpack
