#include <windows.h>

#include <cstring>

#include "platform/wide_path.h"

namespace ovpack {

namespace {

// The longest full path that every file function takes as it is: MAX_PATH
// less the 12 characters that the folder functions keep for a name.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

bool starts_with(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

std::wstring full_wide_path(const std::wstring& name) {
  std::wstring full(MAX_PATH, L'\0');
  for (int tries = 0; tries < 3; ++tries) {
    DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0)
      break;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
  return std::wstring();
}

}  // namespace

// Notepad saves "ANSI" in the code page of the system's locale (the one for
// programs that are not Unicode), which may differ from the user's own: a
// Japanese system with English menus saves in 932, not 1252. GetACP cannot
// tell it, since the manifest makes the process's own code page UTF-8.
unsigned ansi_code_page() {
  DWORD code_page = 0;
  if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(wchar_t)) == 0 ||
      code_page == 0)
    return 1252;
  return code_page;
}

// Option files saved as "ANSI" are converted when read (ansi_text.h); text
// that is still not UTF-8 (a stray byte in a file marked as UTF-8) is read
// in that code page too, as Windows programs have always read such names.
std::wstring wide_text(std::string_view utf8) {
  if (utf8.empty())
    return std::wstring();
  UINT code_page = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int size = static_cast<int>(utf8.size());
  int length = MultiByteToWideChar(code_page, flags, utf8.data(), size, nullptr, 0);
  if (length <= 0) {
    code_page = ansi_code_page();
    flags = 0;
    length = MultiByteToWideChar(code_page, flags, utf8.data(), size, nullptr, 0);
  }
  std::wstring result(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(code_page, flags, utf8.data(), size, result.data(), length);
  return result;
}

std::string utf8_text(std::wstring_view wide) {
  if (wide.empty())
    return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string result(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), result.data(), length,
                        nullptr, nullptr);
  return result;
}

// A short path stays as the user gave it, so that the system treats it as
// it always has. A long one is completed first: the "\\?\" form takes the
// path as it is, with no "." or ".." resolved and no "/" turned into "\".
std::wstring wide_path(const std::string& name) {
  std::wstring wide = wide_text(name);
  if (starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\"))
    return wide;
  std::wstring full = full_wide_path(wide);
  if (full.size() <= kPlainPathLimit || starts_with(full, L"\\\\.\\"))
    return wide;
  if (starts_with(full, L"\\\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string full_path(const std::string& name) {
  return utf8_text(full_wide_path(wide_text(name)));
}

std::string reserved_device(const std::string& name) {
  // The "\\?\" form names files only.
  if (name.rfind("\\\\?\\", 0) == 0)
    return std::string();
  size_t separator = name.find_last_of("\\/:");
  std::string last = name.substr(separator == std::string::npos ? 0 : separator + 1);
  // The system drops what follows the first dot, and the spaces before it.
  last = last.substr(0, last.find('.'));
  while (!last.empty() && last.back() == ' ')
    last.pop_back();
  for (char& c : last)
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  if (last == "CON" || last == "PRN" || last == "AUX" || last == "NUL")
    return last;
  if (last.size() == 4 && (last.compare(0, 3, "COM") == 0 || last.compare(0, 3, "LPT") == 0) &&
      last[3] >= '1' && last[3] <= '9')
    return last;
  return std::string();
}

std::string device_reason(const std::string& device) {
  return "names the device " + device +
         ", not a file (Windows keeps CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 for devices, with "
         "any "
         "extension)";
}

std::string system_error_text(unsigned long code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", text ? length : 0);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : utf8_text(message);
}

}  // namespace ovpack
