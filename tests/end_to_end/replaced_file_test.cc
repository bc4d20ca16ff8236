// End-to-end tests of what a replaced data file keeps of the old one: its
// permission bits always, its owner and group where the user may give them
// back. A user who cannot give the file back its owner gets a file of their
// own, and that file must not carry the set-user-ID or set-group-ID bit the
// old owner had given it: it would then run with the new owner's rights.
// The new file is made beside the old one, so a folder the user may not
// write refuses even a file the user may write, and the error says so.

#include "end_to_end_support.h"

namespace {

const std::string kOld = header_bytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";
const std::string kPacked = header_bytes({.program_size = 2, .program_checksum = 0x6261}) + "ab";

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
      EXPECT_EQ(r.out, "out.bin: program checksum 0x6261\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(hex_dump(ReadFile("out.bin")), hex_dump(kPacked));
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
  if (is_windows_program())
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
    EXPECT_EQ(hex_dump(ReadFile("out.bin")), hex_dump(kPacked));
    struct stat st;
    ASSERT_EQ(stat(Path("out.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    ExpectEntries({"app.bin", "out.bin"});
  }
}

TEST_F(ReplacedFileTest, SetIdBitsKeptWithTheOwner) {
  if (is_windows_program())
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
  if (is_windows_program())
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
  if (is_windows_program())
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
  if (is_windows_program())
    GTEST_SKIP() << "Windows files have no permission bits nor owners";
  if (geteuid() != 0)
    GTEST_SKIP() << "running the tool as another user needs root";
  ExpectReplacedByNobody({
      {06666, 65534, 0, 04666},
      {02666, 65534, 0, 0666},
      {04666, 65534, 0, 04666},
  });
}

struct FolderCase {
  const char* name;
  std::string folder;                                      // the one that refuses: "ro" or the working folder
  std::vector<std::pair<std::string, std::string>> links;  // name, contents
  std::string output;                                      // the --output name, if any
  std::string file;                                        // the file replaced, if any
  std::string err;
};

TEST_F(ReplacedFileTest, FolderThatRefusesTheNewFileIsNamed) {
  if (is_windows_program())
    GTEST_SKIP() << "a Windows folder's read-only attribute does not refuse new files";
  // Root may create files anywhere, so the tool then runs as nobody in
  // folders of root's that it may enter and not write.
  const bool as_nobody = geteuid() == 0;
  const std::string way = "; the folder must be writable): Permission denied\n";
  const std::vector<FolderCase> cases = {
      {"a writable file",
       "ro",
       {},
       "ro/old.ovp",
       "ro/old.ovp",
       "ovpack: cannot create a file in folder 'ro' (where the new 'ro/old.ovp' is made first" + way},
      {"a new file",
       "ro",
       {},
       "ro/new.ovp",
       "",
       "ovpack: cannot create a file in folder 'ro' (where the new 'ro/new.ovp' is made first" + way},
      {"a link to a writable file",
       "ro",
       {{"out.ovp", "ro/old.ovp"}},
       "out.ovp",
       "ro/old.ovp",
       "ovpack: cannot create a file in folder 'ro' (where the new 'out.ovp' is made first" + way},
      {"the default name",
       "",
       {},
       "",
       "ovpack.bin",
       "ovpack: cannot create a file in folder '.' (where the new 'ovpack.bin' is made first" + way},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    WriteFile("app.bin", "ab");
    MakeDir("ro");
    if (!c.file.empty()) {
      WriteFile(c.file, kOld);
      ASSERT_EQ(chmod(Path(c.file).c_str(), 0666), 0);
    }
    for (const auto& [name, contents] : c.links)
      ASSERT_EQ(symlink(contents.c_str(), Path(name).c_str()), 0) << std::strerror(errno);
    const std::string folder = c.folder.empty() ? dir_ : Path(c.folder);
    if (!as_nobody) {
      ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    }
    const std::vector<std::string> before = Entries();
    const std::vector<std::string> before_ro = Entries("ro");
    std::vector<std::string> args = {"app.bin"};
    if (!c.output.empty())
      args.push_back("--output=" + c.output);
    const RunResult r = Run(args, {.as_nobody = as_nobody});
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    if (!c.file.empty()) {
      EXPECT_EQ(hex_dump(ReadFile(c.file)), hex_dump(kOld));
    }
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(Entries("ro"), before_ro);
  }
}

}  // namespace
