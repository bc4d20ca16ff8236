#include "platform/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/quoting.h"
#include "platform/file_identity.h"
#include "test_util.h"

using namespace ovpack;

namespace {

// fread returns 0 only at the end of input or on an error. On a FIFO the end comes when the last
// writer has closed, so callers close theirs first.
std::string read_all(FILE* file) {
  std::string bytes;
  char chunk[7];
  while (size_t n = fread(chunk, 1, sizeof chunk, file))
    bytes.append(chunk, n);
  return bytes;
}

// A write end of the FIFO that no reader holds: opening it read-write first
// gives the FIFO a reader for the moment, so the write-only open does not
// block, and bytes written then stay buffered for the next reader.
int writer_without_reader(const char* fifo, const std::string& buffered) {
  int both = open(fifo, O_RDWR);
  EXPECT_GE(both, 0) << strerror(errno);
  EXPECT_EQ(static_cast<ssize_t>(buffered.size()), write(both, buffered.data(), buffered.size()));
  // A write-only open with O_NONBLOCK fails while the FIFO has no reader, so both must still be
  // open here.
  int writer = open(fifo, O_WRONLY | O_NONBLOCK);
  EXPECT_GE(writer, 0) << strerror(errno);
  // The buffered bytes last as long as some end stays open, which is why writer is opened before
  // this close. The caller has to close the returned descriptor.
  close(both);
  return writer;
}

const input_buffering kBufferings[] = {input_buffering::library, input_buffering::none};

TEST(OpenInput, ReadsFilesAndReportsWhyNot) {
  scratch_directory dir;
  // The explicit length keeps the zero byte and what follows it.
  write_file("app.bin", std::string("\xff\0ab", 4));
  for (input_buffering buffering : kBufferings) {
    std::string err;
    FILE* file = open_input("image", "app.bin", buffering, &err);
    ASSERT_NE(nullptr, file) << err;
    EXPECT_EQ(std::string("\xff\0ab", 4), read_all(file));
    fclose(file);
  }

  std::string err;
  EXPECT_EQ(nullptr, open_input("option file", "missing.txt", input_buffering::library, &err));
  EXPECT_EQ("cannot open option file 'missing.txt': No such file or directory", err);
}

TEST(OpenInput, RefusesAFifoThatNobodyWritesTo) {
  scratch_directory dir;
  ASSERT_EQ(0, mkfifo("fifo", 0600));
  std::string err;
  // A plain open for reading would wait here for a writer and hang.
  EXPECT_EQ(nullptr, open_input("image", "fifo", input_buffering::none, &err));
  EXPECT_EQ("cannot open image 'fifo': it is a FIFO that no process is writing to", err);
}

TEST(OpenInput, ReadsAFifoWhileItHasAWriter) {
  for (input_buffering buffering : kBufferings)
    for (const std::string buffered : {"", "a", "abc"}) {
      SCOPED_TRACE("buffered before the open: '" + buffered + "'");
      // A fresh folder for each round, as mkfifo fails if the name exists.
      scratch_directory dir;
      ASSERT_EQ(0, mkfifo("fifo", 0600));
      int writer = writer_without_reader("fifo", buffered);
      std::string err;
      FILE* file = open_input("image", "fifo", buffering, &err);
      ASSERT_NE(nullptr, file) << err;
      // The stream blocks again: what is written later still arrives.
      EXPECT_EQ(3, write(writer, "xyz", 3));
      close(writer);
      // The buffered bytes must come first and complete, so nothing may be lost while open_input
      // looks for a writer.
      EXPECT_EQ(buffered + "xyz", read_all(file));
      fclose(file);
    }
}

// What can be read once is told by looking, never by opening: a FIFO
// without a writer would block an open for ever.
TEST(ReadOnceName, TellsFifosAndDevicesFromFiles) {
  scratch_directory dir;
  const std::string base = dir.path().string();
  const std::string fifo = base + "/fifo";
  const std::string file = base + "/file";
  const std::string link = base + "/link";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  write_file(file, "abc");
  ASSERT_EQ(0, symlink(fifo.c_str(), link.c_str()));
  read_once_input first, second, device;
  EXPECT_TRUE(read_once_name(fifo.c_str(), &first));
  EXPECT_TRUE(read_once_name(link.c_str(), &second)) << "the link is followed";
  EXPECT_EQ(first, second);
  EXPECT_TRUE(read_once_name("/dev/null", &device));
  EXPECT_FALSE(device == first);
  read_once_input untouched{7, 7};
  for (const std::string& name : {file, base, base + "/missing"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(read_once_name(name.c_str(), &untouched));
    EXPECT_EQ(untouched, (read_once_input{7, 7}));
  }
  // Standard input as a pipe is what /dev/stdin names.
  int pipe_ends[2];
  ASSERT_EQ(0, pipe(pipe_ends));
  int saved = dup(STDIN_FILENO);
  ASSERT_EQ(STDIN_FILENO, dup2(pipe_ends[0], STDIN_FILENO));
  read_once_input standard, by_name;
  EXPECT_TRUE(read_once_standard_input(&standard));
  EXPECT_TRUE(read_once_name("/dev/stdin", &by_name));
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  EXPECT_EQ(standard, by_name);
}

TEST(QuotedName, KeepsErrorLinesOnOneLine) {
  EXPECT_EQ("'app.bin'", quoted_name("app.bin"));
  EXPECT_EQ("''", quoted_name(""));
  // Control characters and DEL become three-digit octal escapes, so newline is \012 and escape
  // \033.
  EXPECT_EQ("'a\\012b\\033[2J\\177'", quoted_name("a\nb\033[2J\177"));
  // Blanks, UTF-8 bytes and the backslash itself pass unchanged.
  EXPECT_EQ("'\\001 ~\xc3\xa9\\'", quoted_name("\001 ~\xc3\xa9\\"));
}

}  // namespace
