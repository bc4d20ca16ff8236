// End-to-end tests of --output=FILE: the data file written under another
// name, with the guarantees of ovpack.bin, and the forms that are refused.

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include "end_to_end_support.h"

namespace {

// Runs the packer in a scratch directory and compares its output, its exit status and the
// directory's contents with what each case predicts. Most tests are tables: a loop empties dir_,
// builds the folders, files, links or node of one case, runs the program and checks the result.
// kPacked is what a successful run on "ab" must leave behind, while kOld is earlier content whose
// survival or replacement shows which file was touched. Directory listings matter as much as file
// bytes, since they reveal a leftover temporary or a file made in the wrong folder.
const std::string kOld = header_bytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";
// Has the same length as kOld but another checksum and other data, so only a comparison of the
// whole contents tells the two apart. "ab" taken as one little-endian 16-bit word gives 0x62 * 256
// + 0x61 = 0x6261.
const std::string kPacked = header_bytes({.program_size = 2, .program_checksum = 0x6261}) + "ab";
// Shared by three mistakes on the command line: an empty name, a bare --output, and the name given
// as a separate argument. The option-file case spells out its own text because that one also names
// the file and the line.
const std::string kNeedsName =
    "ovpack: option '--output' needs a file name in the same argument: --output=FILE (see ovpack --help)\n";

// Its own suite name: gtest wants one fixture class per suite.
class OutputOptionTest : public OvpackTest {};

// The after list is a full account, not a list of changes: input files that should survive must be
// repeated in it, because the loop derives the expected directory listing from it and from dirs.
struct OutputCase {
  const char* name;
  std::vector<std::string> dirs;  // made before the files
  Files files;
  std::vector<std::string> args;
  std::string out;
  std::string err_head;    // the error line up to the system's reason, or all of it
  std::string err_reason;  // the system's reason; empty when the line has none
  int status;
  Files after;  // every file afterwards, with its bytes; the dirs stay as they were
};

TEST_F(OutputOptionTest, Cases) {
  // The checksum line names the file written, so that the lines of
  // parallel runs can be told apart.
  const std::string ok = "program checksum 0x6261\n";
  // Three outcomes occur: status 0 with the checksum line on stdout, status 1 with a system reason
  // and nothing on stdout, and status 2 with the short usage on stdout and the complaint on
  // stderr. The 0x78f2 for "xyz" agrees with a 16-bit sum of little-endian words whose odd last
  // byte is padded with 0xFF: 0x7978 + 0xFF7A = 0x178F2, cut to 0x78F2.
  const std::vector<OutputCase> cases = {
      {"new file",
       {},
       {{"app.bin", "ab"}},
       {"app.bin", "--output=out.bin"},
       "out.bin: " + ok,
       "",
       "",
       0,
       {{"app.bin", "ab"}, {"out.bin", kPacked}}},
      {"replaced file, ovpack.bin left alone",
       {},
       {{"app.bin", "ab"}, {"out.bin", std::string(300, 'Q')}, {"ovpack.bin", kOld}},
       {"--output=out.bin", "app.bin"},
       "out.bin: " + ok,
       "",
       "",
       0,
       {{"app.bin", "ab"}, {"out.bin", kPacked}, {"ovpack.bin", kOld}}},
      {"into a directory",
       {"pkg"},
       {{"app.bin", "ab"}},
       {"app.bin", "--output=pkg/1.pkg"},
       "pkg/1.pkg: " + ok,
       "",
       "",
       0,
       {{"app.bin", "ab"}, {"pkg/1.pkg", kPacked}}},
      {"from an option file",
       {},
       {{"app.bin", "ab"}, {"o.txt", "--output=out.bin\n"}},
       {"app.bin", "-fo.txt"},
       "out.bin: " + ok,
       "",
       "",
       0,
       {{"app.bin", "ab"}, {"o.txt", "--output=out.bin\n"}, {"out.bin", kPacked}}},
      {"the output file as its own image is wrapped whole",
       {},
       {{"out.bin", "xyz"}},
       {"out.bin", "--output=out.bin"},
       "out.bin: program checksum 0x78f2\n",
       "",
       "",
       0,
       {{"out.bin", header_bytes({.program_size = 3, .program_checksum = 0x78f2}) + "xyz"}}},
      {"a directory name",
       {"out.bin"},
       {{"app.bin", "ab"}},
       {"app.bin", "--output=out.bin"},
       "",
       "ovpack: cannot replace 'out.bin'",
       "Is a directory",
       1,
       {{"app.bin", "ab"}}},
      {"empty name",
       {},
       {{"app.bin", "ab"}},
       {"app.bin", "--output="},
       kShortUsage,
       kNeedsName,
       "",
       2,
       {{"app.bin", "ab"}}},
      {"no name",
       {},
       {{"app.bin", "ab"}},
       {"app.bin", "--output"},
       kShortUsage,
       kNeedsName,
       "",
       2,
       {{"app.bin", "ab"}}},
      // out.bin would otherwise be packed, silently, into ovpack.bin.
      {"space form",
       {},
       {{"out.bin", kOld}},
       {"--output", "out.bin"},
       kShortUsage,
       kNeedsName,
       "",
       2,
       {{"out.bin", kOld}}},
      {"no name in an option file",
       {},
       {{"app.bin", "ab"}, {"o.txt", "-v1\n--output\n"}},
       {"app.bin", "-fo.txt"},
       kShortUsage,
       "ovpack: option file 'o.txt' line 2: option '--output' needs a file name in the same argument: "
       "--output=FILE (see ovpack --help)\n",
       "",
       2,
       {{"app.bin", "ab"}, {"o.txt", "-v1\n--output\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case is needed for the listing checks below: an out.bin left by one
    // case would count as an unexpected entry, or as a file to replace, in the next.
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    for (const auto& dir : c.dirs)
      MakeDir(dir);
    for (const auto& [name, bytes] : c.files)
      WriteFile(name, bytes);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, c.out);
    // The head and the reason are kept apart because the second comes from the system; the other
    // two branches compare the whole of stderr.
    if (c.err_head.empty())
      EXPECT_EQ(r.err, "");
    else if (c.err_reason.empty())
      EXPECT_EQ(r.err, c.err_head);
    else
      ExpectErrorLine(r.err, c.err_head, c.err_reason);
    EXPECT_EQ(r.status, c.status);
    // The top-level listing expected: the folders of the case plus the first path component of
    // each file, without duplicates. With dirs {"pkg"} and the files app.bin and pkg/1.pkg this
    // gives pkg and app.bin.
    std::vector<std::string> names = c.dirs;
    for (const auto& [name, bytes] : c.after) {
      // Without a slash, find returns npos and substr then takes the whole name.
      const std::string top = name.substr(0, name.find('/'));
      if (std::find(names.begin(), names.end(), top) == names.end())
        names.push_back(top);
      EXPECT_EQ(hex_dump(ReadFile(name)), hex_dump(bytes)) << name;
    }
    ExpectEntries(names);
    // The folders are checked one level down: "pkg/1.pkg" is expected as "1.pkg" inside pkg. For
    // the case where out.bin is a directory nothing matches, so that folder has to be still empty.
    for (const auto& dir : c.dirs) {
      std::vector<std::string> inside;
      for (const auto& [name, bytes] : c.after) {
        if (name.rfind(dir + "/", 0) == 0)
          inside.push_back(name.substr(dir.size() + 1));
      }
      EXPECT_EQ(Entries(dir), inside) << "inside " << dir;
    }
  }
}

// Folders are listed parent first, "out" before "out/real". A link's contents are the text stored
// in it, so they are relative to the folder that holds the link, whereas its name and the replaced
// path are relative to the test's directory.
struct LinkCase {
  const char* name;
  std::vector<std::string> dirs;
  std::vector<std::pair<std::string, std::string>> links;  // name, contents
  std::string replaced;                                    // where the new data file lands
};

TEST_F(OutputOptionTest, RelativeLinksLeadFromTheirOwnFolder) {
  if (is_windows_program())
    GTEST_SKIP() << "the Windows program takes a link's name for the file itself";
  // Every case has a real/target.bin at the top holding kOld, where the
  // link would lead if it were read from the working directory instead.
  const std::vector<LinkCase> cases = {
      {"up and over", {"out", "real"}, {{"out/link.bin", "../real/target.bin"}}, "real/target.bin"},
      {"down from the link's folder",
       {"out", "out/real", "real"},
       {{"out/link.bin", "real/target.bin"}},
       "out/real/target.bin"},
      {"two links in different folders",
       {"out", "mid", "real"},
       {{"out/link.bin", "../mid/hop.bin"}, {"mid/hop.bin", "../real/target.bin"}},
       "real/target.bin"},
      {"two links, down and then up",
       {"out", "out/mid", "real", "out/real"},
       {{"out/link.bin", "mid/hop.bin"}, {"out/mid/hop.bin", "../../real/target.bin"}},
       "real/target.bin"},
      // The kernel takes ".." from where the link "out" leads, not by
      // cutting a name off the text.
      {"a link in a folder reached through a link",
       {"deep", "deep/inner", "deep/real", "real"},
       {{"out", "deep/inner"}, {"deep/inner/link.bin", "../real/target.bin"}},
       "deep/real/target.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "ab");
    for (const auto& dir : c.dirs)
      MakeDir(dir);
    // The file a wrong resolution would overwrite. In the cases where it is also the right target,
    // the next line just writes the same bytes again.
    WriteFile("real/target.bin", kOld);
    WriteFile(c.replaced, kOld);
    // Links come after folders and files, and in the order listed. A link may name something
    // through another link, as when "out" leads to deep/inner and the run then uses out/link.bin.
    for (const auto& [name, contents] : c.links)
      ASSERT_EQ(symlink(contents.c_str(), Path(name).c_str()), 0) << std::strerror(errno);
    // Taken once the links exist, so the same listing after the run means that the target was
    // replaced under its own name and nothing was added beside it or beside a link.
    std::vector<std::vector<std::string>> before;
    for (const auto& dir : c.dirs)
      before.push_back(Entries(dir));

    const RunResult r = Run({"app.bin", "--output=out/link.bin"});
    EXPECT_EQ(r.out, "out/link.bin: program checksum 0x6261\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hex_dump(ReadFile(c.replaced)), hex_dump(kPacked));
    // Only meaningful where the two paths differ; otherwise this file is the one that was just
    // replaced.
    if (c.replaced != "real/target.bin") {
      EXPECT_EQ(hex_dump(ReadFile("real/target.bin")), hex_dump(kOld));
    }
    for (const auto& [name, contents] : c.links) {
      // With an error code these calls do not throw; a link turned into a plain file yields an
      // empty path, which differs from the contents and fails the check.
      std::error_code ec;
      EXPECT_TRUE(std::filesystem::is_symlink(Path(name), ec)) << name << " is still a link";
      EXPECT_EQ(std::filesystem::read_symlink(Path(name), ec).string(), contents) << name;
    }
    for (std::size_t i = 0; i < c.dirs.size(); ++i)
      EXPECT_EQ(Entries(c.dirs[i]), before[i]) << "no temporary left in " << c.dirs[i];
    // Expects app.bin, the folders without a slash in their name and the links at the top. The
    // links have to be included because in the last case "out" is itself a link and not one of the
    // dirs.
    ExpectEntries([&] {
      std::vector<std::string> top = {"app.bin"};
      for (const auto& dir : c.dirs) {
        if (dir.find('/') == std::string::npos)
          top.push_back(dir);
      }
      for (const auto& link : c.links) {
        if (link.first.find('/') == std::string::npos)
          top.push_back(link.first);
      }
      return top;
    }());
  }
}

TEST_F(OutputOptionTest, DanglingRelativeLinkCreatesItsTargetInTheLinksFolder) {
  if (is_windows_program())
    GTEST_SKIP() << "the Windows program takes a link's name for the file itself";
  MakeDir("out");
  MakeDir("real");
  WriteFile("app.bin", "ab");
  // The target does not exist yet, but its folder does. From out, ../real/new.bin is real/new.bin
  // in the test's directory; from the working directory it would lie outside that directory.
  ASSERT_EQ(symlink("../real/new.bin", Path("out/link.bin").c_str()), 0);
  // The umask is set for the run so that the mode checked below is predictable: 0666 with the bits
  // of 027 removed is 0640. A temporary created with tighter permissions and renamed without
  // adjusting them would fail there.
  const RunResult r = Run({"app.bin", "--output=out/link.bin"}, {.umask_value = 027});
  EXPECT_EQ(r.out, "out/link.bin: program checksum 0x6261\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex_dump(ReadFile("real/new.bin")), hex_dump(kPacked));
  EXPECT_EQ(Entries("real"), std::vector<std::string>{"new.bin"});
  EXPECT_EQ(Entries("out"), std::vector<std::string>{"link.bin"});
  struct stat st;
  ASSERT_EQ(stat(Path("real/new.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "a new file's mode: 0666 less the umask";
  // lstat looks at the link itself, where stat would follow it to the new file and report a
  // regular file.
  ASSERT_EQ(lstat(Path("out/link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

struct NodeCase {
  const char* name;
  mode_t type;                                             // of "node": S_IFIFO, S_IFSOCK, S_IFCHR or S_IFBLK
  std::vector<std::pair<std::string, std::string>> links;  // name, contents
  std::string output;                                      // the --output name
  std::string err;
};

// The temporary renamed over a device node, a FIFO or a socket would put a
// plain file in its place: such a name is refused before anything is made.
TEST_F(OutputOptionTest, NameThatIsNoFileIsRefused) {
  if (is_windows_program())
    GTEST_SKIP() << "Windows has no device nodes, FIFOs or sockets in a folder";
  const std::string tail = ", not a file: give a file name\n";
  // The messages carry the name from the command line, not the node at the end of the links. The
  // newline in one name must appear as \012, which keeps the error on a single line.
  const std::vector<NodeCase> cases = {
      {"a FIFO", S_IFIFO, {}, "node", "ovpack: 'node' is a FIFO" + tail},
      {"a socket", S_IFSOCK, {}, "node", "ovpack: 'node' is a socket" + tail},
      {"a character device", S_IFCHR, {}, "node", "ovpack: 'node' is a character device" + tail},
      {"a block device", S_IFBLK, {}, "node", "ovpack: 'node' is a block device" + tail},
      {"a link to a FIFO, named as given",
       S_IFIFO,
       {{"new\nline.bin", "node"}},
       "new\nline.bin",
       "ovpack: 'new\\012line.bin' is a FIFO" + tail},
      {"two links to a character device",
       S_IFCHR,
       {{"out/link.bin", "../hop"}, {"hop", "node"}},
       "out/link.bin",
       "ovpack: 'out/link.bin' is a character device" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "ab");
    MakeDir("out");
    const std::string node = Path("node");
    // Kept in a variable because the check after the run compares it with st_rdev, to show that
    // the device node still has the same number.
    const dev_t device = c.type == S_IFBLK ? makedev(7, 0) : makedev(1, 3);
    if (c.type == S_IFSOCK) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      struct sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      // Strictly less, since the copy below includes the terminating zero and sun_path has to hold
      // both.
      ASSERT_LT(node.size(), sizeof address.sun_path);
      memcpy(address.sun_path, node.c_str(), node.size() + 1);
      ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0)
          << std::strerror(errno);
      // The name made by bind stays in the folder after the descriptor is closed, so the run still
      // finds a socket there, only with nobody listening.
      close(fd);
    } else if (mknod(node.c_str(), c.type | 0666, c.type == S_IFIFO ? 0 : device) != 0) {
      // Making a FIFO needs no privilege, so a failure there is a real one. For device nodes EPERM
      // is accepted and only this case is passed over; any other error stops the test.
      ASSERT_TRUE(errno == EPERM && c.type != S_IFIFO) << std::strerror(errno);
      std::printf("note: %s skipped: making a device node needs root\n", c.name);
      continue;
    }
    for (const auto& [name, contents] : c.links)
      ASSERT_EQ(symlink(contents.c_str(), Path(name).c_str()), 0) << std::strerror(errno);
    // Both listings are taken after the node and links are made, so any difference afterwards was
    // caused by the run.
    const std::vector<std::string> before = Entries();
    const std::vector<std::string> before_out = Entries("out");

    const RunResult r = Run({"app.bin", "--output=" + c.output});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    struct stat st;
    ASSERT_EQ(lstat(node.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << "the node is what it was";
    if (c.type == S_IFCHR || c.type == S_IFBLK) {
      EXPECT_EQ(st.st_rdev, device);
    }
    for (const auto& [name, contents] : c.links) {
      std::error_code ec;
      EXPECT_EQ(std::filesystem::read_symlink(Path(name), ec).string(), contents) << name;
    }
    EXPECT_EQ(Entries(), before) << "nothing made beside the node";
    EXPECT_EQ(Entries("out"), before_out) << "nothing made in out";
  }
}

// The temporary's name adds ".<pid>-<n>.tmp" to the target's: it is cut
// to stay within the 255-byte limit for a name, so that every name the
// folder takes can be the output.
TEST_F(OutputOptionTest, LongestNamesAreWritten) {
  // This name fits by itself, but even the shortest suffix, such as ".1-0.tmp" with 8 bytes, would
  // bring the temporary to 258. The 255-byte name leaves no room at all.
  const std::string n250(250, 'n');
  const std::string n255(255, 'm');
  // 127 two-byte characters and one more byte: 255 bytes.
  std::string utf8 = "x";
  // The leading single byte puts each two-byte character at an odd offset, so a cut after an even
  // number of bytes falls inside a character.
  for (int i = 0; i < 127; ++i)
    utf8 += "\xc3\xa9";
  // When output and written differ, the loop makes output a link to written; otherwise both are
  // the same file.
  struct LongCase {
    const char* name;
    std::string output;
    std::string written;
    bool exists;  // the data file is there beforehand
  };
  const std::vector<LongCase> cases = {
      {"250 bytes", n250, n250, false},
      {"255 bytes", n255, n255, false},
      {"255 bytes, replaced", n255, n255, true},
      {"255 bytes in a folder", "out/" + n255, "out/" + n255, false},
      {"255 bytes of UTF-8", utf8, utf8, false},
      {"255 bytes behind a link", "link.bin", n255, true},
  };
  WriteFile("app.bin", "ab");
  // A run with a short name supplies the bytes to compare with. They are read into memory because
  // the loop wipes the directory, short.bin included.
  ASSERT_EQ(Run({"app.bin", "--output=short.bin"}).status, 0);
  const std::string packed = ReadFile("short.bin");
  EXPECT_EQ(hex_dump(packed), hex_dump(kPacked));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool link = c.output != c.written;
    if (link && is_windows_program())
      continue;
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "ab");
    MakeDir("out");
    if (c.exists)
      WriteFile(c.written, kOld);
    if (link) {
      ASSERT_EQ(symlink(c.written.c_str(), Path(c.output).c_str()), 0) << std::strerror(errno);
    }
    const RunResult r = Run({"app.bin", "--output=" + c.output});
    // The Windows program gets its arguments in the code page, and echoes
    // the name as it got it.
    if (!is_windows_program()) {
      EXPECT_EQ(r.out, c.output + ": program checksum 0x6261\n");
    } else {
      // The fixed tail, from the colon to the newline, is 26 characters long; the name before it
      // is not compared.
      EXPECT_EQ(r.out.substr(r.out.size() - 26), ": program checksum 0x6261\n");
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hex_dump(ReadFile(c.written)), hex_dump(packed));
    const bool in_out = c.written.rfind("out/", 0) == 0;
    // Starts from a file at the top. A file inside out is no top-level entry, so its name is taken
    // off again, and behind a link both the link and the file it leads to are expected.
    std::vector<std::string> top = {"app.bin", "out", c.output};
    if (in_out)
      top.pop_back();
    if (link)
      top.push_back(c.written);
    ExpectEntries(top);
    EXPECT_EQ(Entries("out"), in_out ? std::vector<std::string>{n255} : std::vector<std::string>{});
  }
}

}  // namespace
