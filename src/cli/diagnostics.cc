#include "cli/diagnostics.h"

#include <cstring>

#include "base/quoting.h"
#include "base/wording.h"

namespace ovpack {

void diagnostics::add(const std::string& text, warning_kind kind) {
  warnings_.push_back({kind, where.empty() ? text : where + ": " + text});
}

warning_kind diagnostics::worst() const {
  for (const warning& w : warnings_) {
    if (w.kind == warning_kind::usage)
      return warning_kind::usage;
  }
  return warning_kind::data;
}

void diagnostics::print(FILE* out, bool as_errors) {
  for (const warning& w : warnings_) {
    printed_.push_back(in_tense(w.text, as_errors));
    fprintf(out, "ovpack: %s%s\n", as_errors ? "" : "warning: ", printed_.back().c_str());
  }
  warnings_.clear();
}

std::string quoted_excerpt(const char* text) {
  // The limit counts bytes before escaping, so the quoted result can be longer.
  if (strlen(text) <= kExcerptLength)
    return quoted_name(text);
  return quoted_name(std::string(text, kExcerptLength).c_str()) + "...";
}

}  // namespace ovpack
