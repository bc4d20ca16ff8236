#include "cli/completion.h"

#include <map>

#include "cli/option_table.h"
#include "image/formats.h"

namespace ovpack {

namespace {

void add_word(std::string* words, const std::string& word, const char* between) {
  if (!words->empty())
    *words += between;
  *words += word;
}

// The case of a select: every value it takes, "-v0" and "-v1".
std::string select_case(const option_row& row) {
  std::string letter = std::string("-") + row.letter;
  std::string values;
  for (int value = 0; value <= row.highest; ++value)
    add_word(&values, letter + std::to_string(value), "\\n");
  return "    " + letter + "*)\n      candidates=($(compgen -W $'" + values + "' -- \"$word\"))\n      ;;\n";
}

std::map<std::string, std::string> completion_words() {
  std::map<std::string, std::string> words;
  std::string& long_options = words["LONG_OPTIONS"];
  std::string& short_options = words["SHORT_OPTIONS"];
  std::string& file_letters = words["FILE_LETTERS"];
  std::string& file_options = words["FILE_OPTIONS"];
  std::string& value_letters = words["VALUE_LETTERS"];
  std::string& selects = words["SELECTS"];
  std::string letters_with_values;
  for (const option_row& row : option_table()) {
    std::string letter = std::string("-") + row.letter;
    if (row.letter != '\0') {
      add_word(&short_options, letter, "\\n");
      if (row.value == option_value::serial)
        add_word(&short_options, letter + "@", "\\n");
      if (row.value != option_value::none)
        letters_with_values += row.letter;
      if (row.value == option_value::file_name)
        add_word(&file_letters, letter + "*", " | ");
      if (row.value == option_value::select)
        selects += select_case(row);
    }
    if (row.name) {
      std::string name = std::string("--") + row.name;
      add_word(&long_options, row.value == option_value::none ? name : name + "=", "\\n");
      if (row.value == option_value::file_name)
        add_word(&file_options, name + "=*", " | ");
      if (row.value == option_value::format)
        words["FORMAT_OPTION"] = name;
    }
    if (row.value == option_value::serial)
      add_word(&value_letters, letter + "@", " | ");
  }
  value_letters = "-[" + letters_with_values + "]" + (value_letters.empty() ? "" : " | " + value_letters);
  std::string& formats = words["FORMATS"];
  add_word(&formats, "auto", "\\n");
  for (const image_format_entry& format : image_formats())
    if (!format.refusal)
      add_word(&formats, format.name, "\\n");
  return words;
}

}  // namespace

bool fill_completion(const std::string& script_template, std::string* script, std::string* err) {
  std::map<std::string, std::string> words = completion_words();
  script->clear();
  size_t at = 0;
  for (size_t key; (key = script_template.find('@', at)) != std::string::npos;) {
    size_t end = script_template.find('@', key + 1);
    std::string name = end == std::string::npos ? "" : script_template.substr(key + 1, end - key - 1);
    auto found = words.find(name);
    // An '@' of the script's own ("-i@") is kept.
    if (found == words.end() || name.empty()) {
      bool looks_like_key =
          !name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos;
      if (looks_like_key) {
        *err = "the completion template names @" + name + "@, which the option table does not fill";
        return false;
      }
      script->append(script_template, at, key + 1 - at);
      at = key + 1;
      continue;
    }
    script->append(script_template, at, key - at);
    *script += found->second;
    at = end + 1;
  }
  script->append(script_template, at, std::string::npos);
  return true;
}

}  // namespace ovpack
