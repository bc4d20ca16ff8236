// Images that come from a pipe: "-" (standard input) as the image or in
// --add, and a named FIFO. A raw image is packed as its bytes come; a
// format that is read twice is copied to a temporary file beside the data
// file first, and nothing of it may be left. Every run must write the
// data file that the same image gives from a file by its name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

class StandardInputTest : public OvpackTest {
 protected:
  // Runs the tool with standard input, or the FIFO it names, fed bytes
  // through a FIFO.
  RunResult RunFed(const std::vector<std::string>& args, const std::string& bytes, bool as_stdin) {
    const std::string fifo = Path("feed");
    EXPECT_EQ(0, mkfifo(fifo.c_str(), 0600));
    RunResult r = as_stdin ? RunFedAsStandardInput(args, bytes, fifo) : RunFedByName(args, bytes, fifo);
    unlink(fifo.c_str());
    return r;
  }

 private:
  // Standard input is opened blocking, so the tool meets the writer of a
  // thread of its own whenever that runs. The writer waits for the tool's
  // end of the FIFO only while the run lasts: a run that never opens it
  // (the tool not started) leaves no thread blocked for ever.
  RunResult RunFedAsStandardInput(const std::vector<std::string>& args, const std::string& bytes,
                                  const std::string& fifo) {
    std::atomic<bool> ran{false};
    std::thread writer([&] {
      int fd;
      while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO && !ran)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (fd < 0 || fcntl(fd, F_SETFL, 0) != 0) {
        if (fd >= 0)
          close(fd);
        return;
      }
      for (size_t at = 0; at < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
          break;
        at += static_cast<size_t>(n);
      }
      close(fd);
    });
    RunOptions options;
    options.stdin_path = fifo;
    RunResult r = Run(args, options);
    ran = true;
    writer.join();
    return r;
  }

  // The tool opens a FIFO by its name without waiting for a writer, and a
  // writer that is not there yet would be refused (or, blocked in its own
  // open, would wait for ever). So the bytes are in the FIFO before the
  // tool starts: a reader that never reads keeps them there after the
  // writer has closed its end, and the tool reads them to their end.
  RunResult RunFedByName(const std::vector<std::string>& args, const std::string& bytes,
                         const std::string& fifo) {
    int keep = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_LE(0, keep);
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_LE(0, fd);
    EXPECT_LE(static_cast<int>(bytes.size()), fcntl(fd, F_SETPIPE_SZ, static_cast<int>(bytes.size())));
    EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
    close(fd);
    RunResult r = Run(args);
    close(keep);
    return r;
  }
};

TEST_F(StandardInputTest, PipesPackAsTheFileByItsName) {
  std::string image;
  for (int i = 0; i < 3000; ++i)
    image += static_cast<char>(i * 7 + i / 256);
  std::string hex = ihex_line(4, 0, std::string("\x08\x00", 2));
  for (size_t at = 0; at < image.size(); at += 16)
    hex += ihex_line(0, static_cast<unsigned>(at), image.substr(at, 16));
  hex += ihex_line(1, 0, "");
  std::string srec;
  for (size_t at = 0; at < image.size(); at += 32)
    srec += srec_line(3, 4, 0x20000000u + static_cast<std::uint32_t>(at), image.substr(at, 32));
  srec += srec_line(7, 4, 0x20000000u, "");
  const std::string boot =
      ihex_line(4, 0, std::string("\x08\x00", 2)) + ihex_line(0, 0x2000, "BOOT") + ihex_line(1, 0, "");
  WriteFile("boot.hex", boot);
  struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> args;  // "IN" stands for the input's name
    std::string expected;           // the data file
  } cases[] = {
      {"Intel HEX", hex, {"IN", "-v1"}, ""},
      {"S-record", srec, {"IN"}, ""},
      {"raw", image, {"IN", "-a0x100"}, ""},
      {"raw, merged at an address", image, {"boot.hex", "--add=IN@0x08000000"}, ""},
      {"Intel HEX with a crop", hex, {"IN", "--crop=0x08000010,0x08000100"}, ""},
      {"Intel HEX, the data file in a folder", hex, {"IN", "--output=out/app.ovp"}, ""},
  };
  ASSERT_EQ(0, mkdir(Path("out").c_str(), 0700));
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference: the same bytes from a file by its name.
    WriteFile("image.in", c.bytes);
    std::vector<std::string> by_name = c.args;
    for (auto& a : by_name)
      a = a == "IN" ? "image.in" : a.rfind("--add=IN", 0) == 0 ? "--add=image.in" + a.substr(8) : a;
    const RunResult reference = Run(by_name);
    ASSERT_EQ(0, reference.status) << reference.err;
    const std::string target = c.args.back() == "--output=out/app.ovp" ? "out/app.ovp" : "ovpack.bin";
    const std::string expected = ReadFile(target);
    std::remove(Path("image.in").c_str());
    for (const bool as_stdin : {true, false}) {
      SCOPED_TRACE(as_stdin ? "standard input" : "a FIFO by its name");
      std::remove(Path(target).c_str());
      std::vector<std::string> args = c.args;
      for (auto& a : args) {
        const std::string in = as_stdin ? "-" : "feed";
        a = a == "IN" ? in : a.rfind("--add=IN", 0) == 0 ? "--add=" + in + a.substr(8) : a;
      }
      const RunResult r = RunFed(args, c.bytes, as_stdin);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, reference.out);
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(ReadFile(target) == expected) << "the data file differs from the one by name";
      // The temporary copy is gone, wherever it was made.
      ExpectEntries({"boot.hex", "ovpack.bin", "out"});
      EXPECT_EQ(0, std::system(("test -z \"$(ls -A '" + Path("out") + "' | grep -v '^app.ovp$')\"").c_str()));
    }
  }
}

// Standard input redirected from a file is a seekable file: read as one.
TEST_F(StandardInputTest, RedirectedFileAndOneStandardInputOnly) {
  WriteFile("app.hex", ihex_line(0, 0x100, "abc") + ihex_line(1, 0, ""));
  RunOptions options;
  options.stdin_path = Path("app.hex");
  RunResult r = Run({"-"}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(data_file_of("abc", 0x100)));

  WriteFile("ovpack.bin", "old");
  r = Run({"-", "--add=-"}, options);
  EXPECT_EQ(r.err,
            "ovpack: standard input ('-') is named as an image more than once; it can be read once (see "
            "ovpack --help)\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ReadFile("ovpack.bin"), "old");

  // Empty standard input is an empty image.
  r = Run({"-"});
  EXPECT_EQ(r.err, "ovpack: warning: image '-' is empty\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(data_file_of("", 0)));
}

// Standard input, a FIFO or a pipe is read once: named twice, by any of
// its names, the run is refused before it reads anything, where the second
// read would have found nothing. The check only looks at the names: a FIFO
// without a writer is not opened, so no run here can wait for one. A
// regular file may be named twice.
TEST_F(StandardInputTest, ReadOnceInputsNamedTwice) {
  const std::string see_help = " (see ovpack --help)\n";
  const std::string twice_image = "is named as an image more than once; it can be read once";
  const std::string fifo_twice = "'lone' (a pipe, FIFO or device) is named as ";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool stdin_fed;  // standard input a pipe being fed; else a FIFO without a writer, 'lone'
    std::string err;
  };
  const std::vector<Case> cases = {
      {"- twice", {"-", "--add=-@0x1000"}, true, "ovpack: standard input ('-') " + twice_image},
      {"- and /dev/stdin",
       {"-", "--add=/dev/stdin@0x1000"},
       true,
       "ovpack: standard input ('-' and '/dev/stdin') " + twice_image},
      {"/dev/fd/0 and -",
       {"/dev/fd/0", "--add=-@0x1000"},
       true,
       "ovpack: standard input ('/dev/fd/0' and '-') " + twice_image},
      {"/proc/self/fd/0 and /dev/stdin",
       {"/proc/self/fd/0", "--add=/dev/stdin@0x1000"},
       true,
       "ovpack: standard input ('/proc/self/fd/0' and '/dev/stdin') " + twice_image},
      {"an option file and the image",
       {"-f/dev/stdin", "-"},
       true,
       "ovpack: standard input ('/dev/stdin' and '-') is named as an option file and as an image; it can be "
       "read once"},
      {"a FIFO twice",
       {"lone", "--add=lone@0x1000"},
       false,
       "ovpack: " + fifo_twice + "an image more than once; it can be read once"},
      {"a FIFO by two names",
       {"lone", "--add=./lone@0x1000"},
       false,
       "ovpack: 'lone' and './lone' stand for one pipe, FIFO or device, named " +
           std::string("as an image ") + "more than once; it can be read once"},
      {"a FIFO as two option files",
       {"-flone", "-flone", "app.bin"},
       false,
       "ovpack: " + fifo_twice + "an option file more than once; it can be read once"},
      {"a FIFO as two data files",
       {"--verify", "lone", "lone"},
       false,
       "ovpack: " + fifo_twice + "a data file more than once; it can be read once"},
      {"a FIFO expected by two data files",
       {"--verify", "ovpack.bin", "ovpack.bin", "--expect=lone"},
       false,
       "ovpack: --expect=lone reads 'lone' once: verify one data file at a time against it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows tells standard input by "-" alone, and has no FIFOs.
    if (is_windows_program() && std::string(c.name) != "- twice")
      continue;
    WriteFile("ovpack.bin", "old");
    WriteFile("app.bin", "abc");
    ASSERT_EQ(0, mkfifo(Path("lone").c_str(), 0600));
    const RunResult r = c.stdin_fed ? RunFed(c.args, "abc", true) : Run(c.args, {.timeout_ms = 5000});
    unlink(Path("lone").c_str());
    EXPECT_EQ(r.err, c.err + see_help);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(ReadFile("ovpack.bin"), "old");
    ExpectEntries({"app.bin", "ovpack.bin"});
  }

  // A regular file is read again: named twice, as the image and as an
  // option file, it is packed as always.
  WriteFile("app.bin", "abc");
  WriteFile("opts.txt", "-v1\n");
  const std::string packed =
      header_bytes({.verify_select = 1, .program_size = 3, .program_checksum = 0x61c4}) + "abc";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"app.bin", "./app.bin", "-fopts.txt", "-f./opts.txt"},
        std::vector<std::string>{"-fopts.txt", "-fopts.txt", "app.bin"}}) {
    SCOPED_TRACE(args[0]);
    std::remove(Path("ovpack.bin").c_str());
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(packed));
  }
}

}  // namespace
