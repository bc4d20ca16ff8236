// The output in a sticky world-writable folder (/tmp, a shared build
// folder), where another user may plant a symbolic link under the name the
// run writes: root's run must not replace the file the link points to. The
// kernel's own rule for an open through such a link (fs.protected_symlinks)
// is the measure: a link of the user or of the folder's owner is followed,
// one of anybody else is refused. Runs as root, which alone can give a link
// to another user.

#include "end_to_end_support.h"

namespace {

constexpr uid_t kNobody = 65534;

const std::string kRootOnly = "root's own bytes\n";
const std::string kPacked = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";

// What a run writes through the link: a data file, or the image extracted
// from one.
struct Mode {
  const char* name;
  std::vector<std::string> args;  // before --output=
  std::string written;            // the bytes the target gets
  std::string report;             // after "<output>: "
};

const std::vector<Mode> kModes = {
    {"create", {"app.bin"}, kPacked, "program checksum 0x61c4\n"},
    {"extract",
     {"--extract", "d.bin", "--format=raw"},
     "abc",
     "a raw image, 3 bytes, image SHA-256 " + kSha256Abc + "\n"},
};

struct LinkCase {
  const char* name;
  mode_t folder_mode;  // of "shared", which holds the link
  uid_t folder_owner;
  uid_t link_owner;
  std::string link_to;  // from "shared"
  std::string output;   // the name given to --output
  bool refused;
};

class SharedFolderTest : public OvpackTest {
 protected:
  // A fresh directory with the root-only target in "secret", and the link
  // "shared/ovpack.bin" as the case has it.
  void Lay(const LinkCase& c) {
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    WriteFile("app.bin", "abc");
    WriteFile("d.bin", kPacked);
    ASSERT_EQ(mkdir(Path("secret").c_str(), 0700), 0);
    WriteFile("secret/root.bin", kRootOnly);
    ASSERT_EQ(chmod(Path("secret/root.bin").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Path("shared").c_str(), 0700), 0);
    ASSERT_EQ(chown(Path("shared").c_str(), c.folder_owner, c.folder_owner), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(Path("shared").c_str(), c.folder_mode), 0);
    ASSERT_EQ(symlink(c.link_to.c_str(), Path("shared/ovpack.bin").c_str()), 0);
    ASSERT_EQ(lchown(Path("shared/ovpack.bin").c_str(), c.link_owner, c.link_owner), 0)
        << std::strerror(errno);
    ASSERT_EQ(symlink("shared/ovpack.bin", Path("mine.bin").c_str()), 0);
  }
};

TEST_F(SharedFolderTest, LinkOfAnotherUserInAStickyFolderIsNotFollowed) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to give the link and its folder to another user";
  const std::vector<LinkCase> cases = {
      {"another user's link, in root's sticky folder", 01777, 0, kNobody, "../secret/root.bin",
       "shared/ovpack.bin", true},
      {"another user's dangling link", 01777, 0, kNobody, "../secret/new.bin", "shared/ovpack.bin", true},
      {"reached through the user's own link", 01777, 0, kNobody, "../secret/root.bin", "mine.bin", true},
      {"the user's own link", 01777, 0, 0, "../secret/root.bin", "shared/ovpack.bin", false},
      {"the folder owner's link, in its own sticky folder", 01777, kNobody, kNobody, "../secret/root.bin",
       "shared/ovpack.bin", false},
      {"another user's link, in a folder that is not sticky", 0777, 0, kNobody, "../secret/root.bin",
       "shared/ovpack.bin", false},
      {"another user's link, in a sticky folder others cannot write", 01775, 0, kNobody, "../secret/root.bin",
       "shared/ovpack.bin", false},
  };
  for (const auto& mode : kModes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
      Lay(c);
      std::vector<std::string> args = mode.args;
      args.push_back("--output=" + c.output);
      const RunResult r = Run(args);
      struct stat st;
      ASSERT_EQ(lstat(Path("shared/ovpack.bin").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
      EXPECT_EQ(std::filesystem::read_symlink(Path("shared/ovpack.bin")).string(), c.link_to);
      EXPECT_EQ(Entries("shared"), std::vector<std::string>{"ovpack.bin"});
      EXPECT_EQ(Entries("secret"), std::vector<std::string>{"root.bin"});
      ExpectEntries({"app.bin", "d.bin", "mine.bin", "secret", "shared"});
      ASSERT_EQ(stat(Path("secret/root.bin").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_uid, 0u);
      if (c.refused) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "ovpack: '" + c.output +
                      "' is a link in a shared folder that another user owns: give the target's own name\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(hex_dump(ReadFile("secret/root.bin")), hex_dump(kRootOnly));
      } else {
        EXPECT_EQ(r.out, c.output + ": " + mode.report);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(hex_dump(ReadFile("secret/root.bin")), hex_dump(mode.written));
      }
    }
  }
}

}  // namespace
