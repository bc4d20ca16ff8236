/*
 * Checks that create_spool_file hands back a read-write stream whose file no longer has a name, so
 * nothing is left in the folder however the process ends. Each test works inside its own
 * scratch_directory, because the relative folder names, and the empty one meaning the current
 * folder, resolve against the working directory. Leftovers are found by counting the folder's
 * entries, and failures are checked by their exact message.
 */
#include "platform/spool_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_util.h"

using namespace ovpack;

namespace {

// Directory iteration skips "." and "..", so an empty folder counts 0.
size_t entries(const std::filesystem::path& folder) {
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(folder); it != std::filesystem::directory_iterator();
       ++it)
    ++n;
  return n;
}

TEST(SpoolFile, ReadsBackWhatWasWrittenAndHasNoName) {
  scratch_directory dir;
  std::filesystem::create_directory("sub");
  for (const std::string folder : {"", "sub", "sub/"}) {
    SCOPED_TRACE("'" + folder + "'");
    std::string err;
    FILE* file = create_spool_file(folder, &err);
    ASSERT_NE(nullptr, file) << err;
    // The explicit length 5 keeps the leading NUL, which would otherwise end the literal at once;
    // the total is 100005 bytes.
    const std::string bytes = std::string("\0\r\n\x1a\xff", 5) + std::string(100000, 'x');
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
    // A stream open for both needs a reposition between writing and reading; this also flushes
    // what is buffered.
    ASSERT_EQ(0, fseek(file, 0, SEEK_SET));
    // One byte of extra room, so a file longer than what was written shows in fread's count.
    std::string back(bytes.size() + 1, '\0');
    EXPECT_EQ(bytes.size(), fread(back.data(), 1, back.size(), file));
    back.resize(bytes.size());
    EXPECT_TRUE(back == bytes) << "binary bytes come back as written";
    // Removed from its folder while it is still open.
    struct stat st;
    ASSERT_EQ(0, fstat(fileno(file), &st));
    EXPECT_EQ(0u, st.st_nlink);
    EXPECT_EQ(folder.empty() ? 1u : 0u, entries(folder.empty() ? "." : folder));  // "sub" itself
    EXPECT_TRUE(fcntl(fileno(file), F_GETFD) & FD_CLOEXEC) << "not passed on to other programs";
    fclose(file);
  }
}

TEST(SpoolFile, LeavesNothingWhenTheProcessIsKilled) {
  scratch_directory dir;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string err;
    FILE* file = create_spool_file("", &err);
    if (file) {
      fputs("bytes", file);
      fflush(file);
    }
    // SIGKILL cannot be caught, so no destructor or exit handler gets to clean up.
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(0u, entries("."));
}

TEST(SpoolFile, SaysWhichFolderItCannotCreateOneIn) {
  scratch_directory dir;
  write_file("plain", "x");
  struct row {
    std::string folder;
    std::string message;
  };
  const row rows[] = {
      {"missing", "cannot create a temporary file in folder 'missing': No such file or directory"},
      {"plain", "cannot create a temporary file in folder 'plain': Not a directory"},
  };
  for (const row& r : rows) {
    std::string err;
    EXPECT_EQ(nullptr, create_spool_file(r.folder, &err));
    EXPECT_EQ(r.message, err);
  }
  // Refused for want of permission, where permissions hold (not for root).
  if (geteuid() == 0)
    return;
  std::filesystem::create_directory("locked");
  chmod("locked", 0500);
  std::string err;
  EXPECT_EQ(nullptr, create_spool_file("locked", &err));
  EXPECT_EQ("cannot create a temporary file in folder 'locked': Permission denied", err);
  chmod(".", 0500);
  EXPECT_EQ(nullptr, create_spool_file("", &err));
  EXPECT_EQ("cannot create a temporary file in the current folder: Permission denied", err);
  // Write permission on the scratch directory must return before its destructor removes "locked"
  // from it.
  chmod(".", 0700);
}

}  // namespace
