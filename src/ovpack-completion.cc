// ovpack-completion TEMPLATE SCRIPT: writes the bash completion of ovpack,
// the template with the words of the tool's option and format tables. A
// step of the build, not a tool of its users.
#include <cstdio>
#include <string>

#include "cli/completion.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: ovpack-completion TEMPLATE SCRIPT\n", stderr);
    return 2;
  }
  std::string text;
  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, in))
    text.append(chunk, n);
  bool read_failed = ferror(in) != 0;
  fclose(in);
  std::string script;
  std::string err;
  if (read_failed || !ovpack::fill_completion(text, &script, &err)) {
    fprintf(stderr, "ovpack-completion: %s\n", read_failed ? "cannot read the template" : err.c_str());
    return 1;
  }
  FILE* out = fopen(argv[2], "wb");
  if (!out || fwrite(script.data(), 1, script.size(), out) != script.size() || fclose(out) != 0) {
    perror(argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
