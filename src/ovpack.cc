// ovpack: packs a program image and its programming settings into
// "ovpack.bin", the data file of the Orvane device programmer, and reads
// data files back. main reads the request, checks it and runs its mode;
// everything else is in the layers below.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/modes.h"
#include "cli/request.h"
#include "cli/run_status.h"
#include "platform/command_line.h"

namespace ovpack {
namespace {

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (is_system_help_switch(argv[i])) {
      print_help();
      return kExitSuccess;
    }
  }
  run_request request;
  if (run_end end = read_request(argc, argv, &request))
    return *end;
  if (run_end end = check_request(argc, argv, &request))
    return *end;
  return run_mode_of(&request);
}

}  // namespace
}  // namespace ovpack

int main(int argc, char** argv) {
  ovpack::prepare_standard_streams();
  int status;
  try {
    std::vector<std::string> arguments = ovpack::program_arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
      pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    status = ovpack::run(static_cast<int>(arguments.size()), pointers.data());
  } catch (const std::bad_alloc&) {
    // A data file being written is still a temporary, removed as the stack
    // unwound; the target is as it was.
    fputs("ovpack: out of memory (allow the process more memory and run again)\n", stderr);
    status = ovpack::kExitFailure;
  }
  if (!ovpack::flush_standard_output() && status == ovpack::kExitSuccess)
    status = ovpack::kExitFailure;
  return status;
}
