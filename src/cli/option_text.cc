#include "cli/option_text.h"

#include <cstring>
#include <utility>

#include "platform/ansi_text.h"

namespace ovpack {

option_text::option_text(FILE* file)
    : file_(file),
      start_size_(fread(start_, 1, sizeof start_, file)),
      decoder_(detect_encoding(start_, start_size_) == text_encoding::utf16be) {
  left_ -= static_cast<long>(start_size_);
  // encoding_ is declared before start_, so it can only be set once the members are initialized
  // and the sample is read.
  encoding_ = detect_encoding(start_, start_size_);
  start_pos_ = mark_length(encoding_);
}

int option_text::next_raw() {
  if (start_pos_ < start_size_)
    return start_[start_pos_++];
  // A short first read was the end of the file or an error; either way the
  // stream says so again.
  if (left_ < 0)
    return EOF;
  // With left_ at 0 one more byte is still tried: a file of exactly the limit gives EOF here, a
  // longer one takes left_ to -1.
  int c = getc(file_);
  if (c != EOF)
    --left_;
  return left_ < 0 ? EOF : c;
}

int option_text::get() {
  switch (encoding_) {
    case text_encoding::bytes:
    case text_encoding::utf8:
      return next_raw();
    case text_encoding::unmarked_utf16:
      return EOF;
    case text_encoding::utf16le:
    case text_encoding::utf16be:
      break;
  }
  // A single byte may complete no character, so this repeats until there is output or the end.
  while (pending_pos_ == pending_size_) {
    if (ended_)
      return EOF;
    char32_t characters[2];
    int c = next_raw();
    int n = c == EOF ? decoder_.finish(characters) : decoder_.put(static_cast<unsigned char>(c), characters);
    ended_ = c == EOF;
    pending_pos_ = 0;
    pending_size_ = 0;
    for (int i = 0; i < n; ++i) {
      char32_t character = characters[i] == kNoCharacter ? kReplacementCharacter : characters[i];
      pending_size_ += put_utf8(character, pending_ + pending_size_);
    }
  }
  return pending_[pending_pos_++];
}

bool option_text::read_line(std::string* line) {
  line->clear();
  int c = get();
  if (c == '\n' && after_cr_)
    c = get();
  for (; c != EOF && c != '\n' && c != '\r'; c = get())
    line->push_back(static_cast<char>(c));
  after_cr_ = c == '\r';
  if (c == EOF && line->empty())
    return false;
  if (encoding_ == text_encoding::bytes)
    *line = ansi_text_as_utf8(std::move(*line));
  return true;
}

const char* line_start(const char* line, bool* marked) {
  *marked = false;
  for (;;) {
    if (*line == ' ' || *line == '\t') {
      ++line;
    } else if (strncmp(line, "\xC2\xA0", 2) == 0) {
      line += 2;
    } else if (strncmp(line, "\xEF\xBB\xBF", 3) == 0) {
      line += 3;
      *marked = true;
    } else {
      return line;
    }
  }
}

}  // namespace ovpack
