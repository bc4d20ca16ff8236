// On Windows a data file that another program holds open, or that is
// read-only, cannot be replaced: found before the report, nothing on
// standard output, exit 1, the file as it was. The program that holds it is
// built here with the MinGW-w64 compiler.

#include <sys/wait.h>

#include "end_to_end_support.h"

namespace {

const std::string kDataFile = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";
const std::string kLine = "program checksum 0x61c4\n";

// A program that holds FILE open for reading, sharing its reading and
// writing but not its deletion, as an editor or a programmer's own software
// may: it makes SIGN once the file is open and holds it until SIGN is gone,
// for 20 s at most.
const char kHolderSource[] = R"(#include <windows.h>
int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  HANDLE held = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  if (held == INVALID_HANDLE_VALUE)
    return 3;
  HANDLE sign = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  if (sign == INVALID_HANDLE_VALUE)
    return 4;
  CloseHandle(sign);
  for (int i = 0; i < 200 && GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(100);
  CloseHandle(held);
  return 0;
}
)";

class HeldOpenTargetTest : public OvpackTest {};

TEST_F(HeldOpenTargetTest, WindowsTargetHeldOpenOrReadOnly) {
  if (!is_windows_program())
    GTEST_SKIP() << "a file held open keeps only Windows from replacing it";
  const std::string compiler = "x86_64-w64-mingw32-gcc";
  if (!have_tool(compiler))
    GTEST_SKIP() << "no " << compiler << " to build the program that holds the file open";
  const std::string previous = header_bytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";
  WriteFile("holder.c", kHolderSource);
  ASSERT_EQ(
      std::system((compiler + " -O1 -o '" + Path("holder.exe") + "' '" + Path("holder.c") + "'").c_str()), 0);
  WriteFile("app.bin", "abc");
  WriteFile("y.ovp", kDataFile);
  WriteFile("x.ovp", previous);
  const std::vector<std::string> names = {"app.bin", "holder.c", "holder.exe", "x.ovp", "y.ovp"};

  const pid_t holder = fork();
  ASSERT_GE(holder, 0) << std::strerror(errno);
  if (holder == 0) {
    std::vector<std::string> words = runner_words();
    for (const std::string& word : {Path("holder.exe"), std::string("x.ovp"), std::string("held")})
      words.push_back(word);
    std::vector<char*> argv;
    for (auto& w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    const int null = open("/dev/null", O_RDWR);
    if (chdir(dir_.c_str()) != 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
      _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  bool held = false;
  for (int waited_ms = 0; waited_ms < 20000 && !held; waited_ms += 10) {
    held = std::filesystem::exists(Path("held"));
    if (!held)
      usleep(10000);
  }
  EXPECT_TRUE(held) << "the holder never opened the file";
  const std::string open_elsewhere =
      "ovpack: cannot replace 'x.ovp': the file is open in another program, which keeps it from being "
      "replaced: "
      "close it there, or write to another name\n";
  std::vector<std::string> with_sign = names;
  with_sign.push_back("held");
  for (const auto& args : std::vector<std::vector<std::string>>{{"app.bin", "--output=x.ovp"},
                                                                {"--json", "app.bin", "--output=x.ovp"},
                                                                {"--extract", "y.ovp", "--output=x.ovp"}}) {
    if (!held)
      break;
    SCOPED_TRACE(args[0]);
    const RunResult r = Run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, open_elsewhere);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(hex_dump(ReadFile("x.ovp")), hex_dump(previous));
    ExpectEntries(with_sign);
  }
  std::filesystem::remove(Path("held"));
  int status = 0;
  pid_t ended = 0;
  for (int waited_ms = 0; waited_ms < 20000 && ended == 0; waited_ms += 10) {
    ended = waitpid(holder, &status, WNOHANG);
    if (ended == 0)
      usleep(10000);
  }
  if (ended == 0) {
    kill(holder, SIGKILL);
    waitpid(holder, &status, 0);
    ADD_FAILURE() << "the holder did not end";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Let go, the same file is replaced; read-only, it is refused.
  RunResult r = Run({"app.bin", "--output=x.ovp"});
  EXPECT_EQ(r.out, "x.ovp: " + kLine);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hex_dump(ReadFile("x.ovp")), hex_dump(kDataFile));
  WriteFile("x.ovp", previous);
  ASSERT_EQ(chmod(Path("x.ovp").c_str(), 0444), 0);
  r = Run({"app.bin", "--output=x.ovp"});
  EXPECT_EQ(r.out, "");
  ExpectErrorLine(r.err, "ovpack: cannot write 'x.ovp'", "Permission denied");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(hex_dump(ReadFile("x.ovp")), hex_dump(previous));
  ExpectEntries(names);
}

}  // namespace
