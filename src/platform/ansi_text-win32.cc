#include <windows.h>

#include "platform/ansi_text.h"
#include "platform/wide_path.h"

namespace ovpack {

std::string ansi_text_as_utf8(std::string text) {
  int size = static_cast<int>(text.size());
  if (text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0) > 0)
    return text;
  UINT code_page = ansi_code_page();
  int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  if (length <= 0)
    return text;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
  return utf8_text(wide);
}

}  // namespace ovpack
