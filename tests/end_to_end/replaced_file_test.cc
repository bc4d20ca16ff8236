// End-to-end tests of what a replaced data file keeps of the old one: its
// permission bits always, its owner and group where the user may give them
// back. A user who cannot give the file back its owner gets a file of their
// own, and that file must not carry the set-user-ID or set-group-ID bit the
// old owner had given it: it would then run with the new owner's rights.

#include "end_to_end_support.h"

namespace {

const std::string kOld = HeaderBytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";
const std::string kPacked = HeaderBytes({.program_size = 2, .program_checksum = 0x6261}) + "ab";

struct OwnerCase {
  mode_t mode;  // of the old file
  uid_t uid;    // its owner
  gid_t gid;    // its group
  mode_t kept;  // the new file's
};

class ReplacedFileTest : public OvpackTest {
 protected:
  // Runs the tool as nobody (user 65534, with group 65534 alone) over
  // out.bin, made by root with each case's mode and owner in a directory
  // open to all, and expects a file of nobody's with the kept mode.
  void ExpectReplacedByNobody(const std::vector<OwnerCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << std::oct << c.mode << std::dec << " owned by " << c.uid << ":" << c.gid);
      std::filesystem::remove_all(dir_);
      ASSERT_EQ(mkdir(dir_.c_str(), 0777), 0);
      ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
      WriteFile("app.bin", "ab");
      WriteFile("out.bin", kOld);
      ASSERT_EQ(chown(Path("out.bin").c_str(), c.uid, c.gid), 0);
      ASSERT_EQ(chmod(Path("out.bin").c_str(), c.mode), 0);
      const RunResult r = Run({"app.bin", "--output=out.bin"}, {.as_nobody = true});
      EXPECT_EQ(r.out, "program checksum 0x6261\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(Hex(ReadFile("out.bin")), Hex(kPacked));
      struct stat st;
      ASSERT_EQ(stat(Path("out.bin").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
      EXPECT_EQ(st.st_mode & 07777, c.kept) << std::oct << "mode " << (st.st_mode & 07777);
      ExpectEntries({"app.bin", "out.bin"});
    }
  }
};

TEST_F(ReplacedFileTest, ModeBitsKeptWhateverTheUmask) {
  if (IsWindowsProgram())
    GTEST_SKIP() << "Windows files have no permission bits nor owners";
  for (const mode_t mode : {0640, 0755, 0600, 0664, 0700, 01644}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "ab");
    WriteFile("out.bin", kOld);
    ASSERT_EQ(chmod(Path("out.bin").c_str(), mode), 0);
    const RunResult r = Run({"app.bin", "--output=out.bin"}, {.umask_value = 077});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(ReadFile("out.bin")), Hex(kPacked));
    struct stat st;
    ASSERT_EQ(stat(Path("out.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    ExpectEntries({"app.bin", "out.bin"});
  }
}

TEST_F(ReplacedFileTest, SetIdBitsKeptWithTheOwner) {
  if (IsWindowsProgram())
    GTEST_SKIP() << "Windows files have no permission bits nor owners";
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another owner needs root";
  // Root gives the file back its owner and group, so the bits mean what
  // they meant before.
  for (const mode_t mode : {04755, 02755, 06775, 07777}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "ab");
    WriteFile("out.bin", kOld);
    ASSERT_EQ(chown(Path("out.bin").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(Path("out.bin").c_str(), mode), 0);
    const RunResult r = Run({"app.bin", "--output=out.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(Path("out.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST_F(ReplacedFileTest, FileOfAnotherOwnerBecomesTheUsers) {
  if (IsWindowsProgram())
    GTEST_SKIP() << "Windows files have no permission bits nor owners";
  if (geteuid() != 0)
    GTEST_SKIP() << "running the tool as another user needs root";
  // Nothing here gives nobody rights it did not have: the group kept is
  // nobody's own, and the sticky bit grants nothing on a file.
  ExpectReplacedByNobody({
      {0666, 0, 0, 0666},
      {01666, 0, 0, 01666},
      {02666, 0, 65534, 02666},
  });
}

TEST_F(ReplacedFileTest, SetIdBitsOfAnOwnerNotKeptAreDropped) {
  if (IsWindowsProgram())
    GTEST_SKIP() << "Windows files have no permission bits nor owners";
  if (geteuid() != 0)
    GTEST_SKIP() << "running the tool as another user needs root";
  ExpectReplacedByNobody({
      {04666, 0, 0, 0666},
      {02666, 0, 0, 0666},
      {06666, 0, 65534, 02666},
      {07666, 0, 0, 01666},
  });
}

// The user owns the old file but is not in its group: the owner is kept
// and the group is the user's own, so only the set-group-ID bit goes.
TEST_F(ReplacedFileTest, SetGroupIdOfAGroupNotKeptIsDropped) {
  if (IsWindowsProgram())
    GTEST_SKIP() << "Windows files have no permission bits nor owners";
  if (geteuid() != 0)
    GTEST_SKIP() << "running the tool as another user needs root";
  ExpectReplacedByNobody({
      {06666, 65534, 0, 04666},
      {02666, 65534, 0, 0666},
      {04666, 65534, 0, 04666},
  });
}

}  // namespace
