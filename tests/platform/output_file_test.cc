#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "test_util.h"

using namespace ovpack;

namespace {

std::vector<std::string> entries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFile, CommitReplacesTheTargetWhole) {
  scratch_directory dir;
  write_file("target", "old contents, longer than the new");
  ASSERT_EQ(0, chmod("target", 0604));
  mode_t previous = umask(027);
  output_file out;
  std::string err;
  ASSERT_TRUE(out.open("target", &err)) << err;
  ASSERT_TRUE(out.write("new", 3, &err)) << err;
  ASSERT_TRUE(out.finish(&err)) << err;
  EXPECT_EQ("old contents, longer than the new", read_file("target"));
  ASSERT_TRUE(out.commit(&err)) << err;
  umask(previous);
  EXPECT_EQ("new", read_file("target"));
  EXPECT_EQ(std::vector<std::string>{"target"}, entries());
  struct stat st;
  ASSERT_EQ(0, stat("target", &st));
  EXPECT_EQ(0604u, st.st_mode & 0777) << "the replaced file's mode is kept";
}

TEST(OutputFile, NewFileGetsThePermissionsOfAPlainCreate) {
  scratch_directory dir;
  mode_t previous = umask(027);
  output_file out;
  std::string err;
  ASSERT_TRUE(out.open("target", &err)) << err;
  umask(previous);
  ASSERT_TRUE(out.write("new", 3, &err)) << err;
  struct stat st;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    ASSERT_EQ(0, stat(entry.path().c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777) << "the temporary is the owner's alone while it is written";
  ASSERT_TRUE(out.finish(&err)) << err;
  ASSERT_TRUE(out.commit(&err)) << err;
  ASSERT_EQ(0, stat("target", &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

// Writes "new" through an output_file opened on name, and commits it.
void replace(const char* name) {
  output_file out;
  std::string err;
  ASSERT_TRUE(out.open(name, &err)) << err;
  ASSERT_TRUE(out.write("new", 3, &err)) << err;
  ASSERT_TRUE(out.finish(&err)) << err;
  ASSERT_TRUE(out.commit(&err)) << err;
}

// Every name below the working directory, a link's with " @" and its
// contents after it.
std::vector<std::string> tree() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    std::string name = entry.path().lexically_relative(".").string();
    if (entry.is_symlink())
      name += " @" + std::filesystem::read_symlink(entry.path()).string();
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct LinkCase {
  const char* name;
  std::vector<std::string> dirs;
  std::vector<std::pair<std::string, std::string>> links;  // name, contents
  const char* open;                                        // the name given to open()
  const char* replaced;                                    // the file that gets "new"
};

TEST(OutputFile, RelativeLinksAreResolvedFromTheirOwnFolder) {
  // "old" is in every file beforehand; real/target.bin exists at the top
  // too, where a link read from the working directory would lead.
  const std::vector<LinkCase> cases = {
      {"up and over",
       {"out", "real"},
       {{"out/link.bin", "../real/target.bin"}},
       "out/link.bin",
       "real/target.bin"},
      {"down from the link's folder",
       {"out", "out/real", "real"},
       {{"out/link.bin", "real/target.bin"}},
       "out/link.bin",
       "out/real/target.bin"},
      {"two links in different folders",
       {"out", "mid", "real"},
       {{"out/link.bin", "../mid/hop.bin"}, {"mid/hop.bin", "../real/target.bin"}},
       "out/link.bin",
       "real/target.bin"},
      // "@" stands for the scratch directory's absolute path.
      {"an absolute link in a subfolder",
       {"out", "real"},
       {{"out/link.bin", "@/real/target.bin"}},
       "out/link.bin",
       "real/target.bin"},
      {"a link in a folder reached through a link",
       {"deep", "deep/inner", "deep/real", "real"},
       {{"alias", "deep/inner"}, {"deep/inner/link.bin", "../real/target.bin"}},
       "alias/link.bin",
       "deep/real/target.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    for (const auto& d : c.dirs)
      ASSERT_TRUE(std::filesystem::create_directory(d));
    std::vector<std::string> targets = {"real/target.bin", c.replaced};
    for (const auto& target : targets)
      write_file(target, "old");
    for (auto [name, contents] : c.links) {
      if (contents[0] == '@')
        contents = std::filesystem::current_path().string() + contents.substr(1);
      ASSERT_EQ(0, symlink(contents.c_str(), name.c_str())) << name;
    }
    const std::vector<std::string> before = tree();
    replace(c.open);
    EXPECT_EQ(before, tree()) << "the same names, the links unchanged, no temporary left";
    EXPECT_EQ("new", read_file(c.replaced));
    if (std::string(c.replaced) != "real/target.bin") {
      EXPECT_EQ("old", read_file("real/target.bin"));
    }
  }
}

// As the system itself does (its limit for a path is 40 links), a chain of
// 40 links is followed to its end and one of 41 is refused as a loop.
TEST(OutputFile, FortyLinksAreFollowedAndNoMore) {
  for (int links : {40, 41}) {
    SCOPED_TRACE(std::to_string(links) + " links");
    scratch_directory dir;
    write_file("target.bin", "old");
    for (int i = 0; i < links; ++i) {
      std::string next = i + 1 == links ? "target.bin" : "link" + std::to_string(i + 1);
      ASSERT_EQ(0, symlink(next.c_str(), ("link" + std::to_string(i)).c_str()));
    }
    if (links == 40) {
      replace("link0");
      EXPECT_EQ("new", read_file("target.bin"));
      continue;
    }
    output_file out;
    std::string err;
    EXPECT_FALSE(out.open("link0", &err));
    EXPECT_NE(std::string::npos, err.find(strerror(ELOOP))) << err;
    EXPECT_EQ("old", read_file("target.bin"));
  }
}

struct ModeCase {
  mode_t mode;
  uid_t owner;  // with the group of the same number
};

TEST(OutputFile, ReplacedFileKeepsItsModeAndOwner) {
  // The owner is kept (here by root), so the set-user-ID and set-group-ID
  // bits it had give nobody more than they gave before; changing the owner
  // clears them, so they must be set after it.
  const bool root = geteuid() == 0;
  std::vector<ModeCase> cases = {{0640, 0}, {0755, 0}, {0600, 0}, {0444, 0}, {01644, 0}};
  if (root) {
    for (mode_t mode : {04755, 02755, 06750, 07777}) {
      for (uid_t owner : {0u, 65534u})
        cases.push_back({mode, owner});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " owned by " << c.owner);
    scratch_directory dir;
    write_file("target", "old");
    if (root) {
      ASSERT_EQ(0, chown("target", c.owner, c.owner));
    }
    ASSERT_EQ(0, chmod("target", c.mode));
    if (!root && (c.mode & 0200) == 0)
      continue;  // refused: see the end-to-end tests
    replace("target");
    EXPECT_EQ("new", read_file("target"));
    struct stat st;
    ASSERT_EQ(0, stat("target", &st));
    EXPECT_EQ(c.mode, st.st_mode & 07777);
    if (root) {
      EXPECT_EQ(c.owner, st.st_uid);
      EXPECT_EQ(c.owner, st.st_gid);
    }
    EXPECT_EQ(std::vector<std::string>{"target"}, entries());
  }
}

TEST(OutputFile, AbandonedFileLeavesNothingBehind) {
  scratch_directory dir;
  write_file("target", "old");
  {
    output_file out;
    std::string err;
    ASSERT_TRUE(out.open("target", &err));
    ASSERT_TRUE(out.write("new", 3, &err));
  }
  EXPECT_EQ("old", read_file("target"));
  EXPECT_EQ(std::vector<std::string>{"target"}, entries());
}

TEST(OutputFile, FailedRenameRemovesTheTemporary) {
  scratch_directory dir;
  output_file out;
  std::string err;
  ASSERT_TRUE(out.open("target", &err));
  ASSERT_TRUE(out.write("new", 3, &err));
  ASSERT_TRUE(out.finish(&err));
  // Made after the open, which refuses a directory outright.
  std::filesystem::create_directory("target");
  EXPECT_FALSE(out.commit(&err));
  EXPECT_EQ("cannot replace 'target': Is a directory", err);
  EXPECT_EQ(std::vector<std::string>{"target"}, entries());
  EXPECT_TRUE(std::filesystem::is_directory("target"));
}

TEST(OutputFile, UncreatableTemporaryIsReported) {
  scratch_directory dir;
  output_file out;
  std::string err;
  EXPECT_FALSE(out.open("no/such/dir/target", &err));
  EXPECT_EQ("cannot write 'no/such/dir/target': No such file or directory", err);
}

// A name of 255 bytes, made of the byte run `unit` after `lead` bytes of
// 'a': wherever the temporary's name must be cut, a character of 1 to 4
// bytes lies across the cut in one of the leads.
std::string name_of_255(size_t lead, const std::string& unit) {
  std::string name(lead, 'a');
  while (name.size() + unit.size() <= 255)
    name += unit;
  name.resize(255, 'z');
  return name;
}

bool continues_a_character(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool is_random_part(const std::string& part) {
  return part.size() == 8 && std::all_of(part.begin(), part.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// The temporary's name is "<target>.<pid>-<8 letters or digits>.tmp" cut to
// the 255-byte limit for a name: the target's part is shortened, never
// inside a UTF-8 character, and never by more than the character that lies
// across the cut.
TEST(OutputFile, TemporaryNameStaysWithinTheNameLimit) {
  std::vector<std::string> names = {"target", std::string(200, 'n'), std::string(240, 'n'),
                                    std::string(250, 'n'), std::string(255, 'n')};
  for (const std::string unit : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x94\xa5"}) {
    for (size_t lead = 0; lead < 4; ++lead)
      names.push_back(name_of_255(lead, unit));
  }
  const std::string pid = "." + std::to_string(getpid()) + "-";
  const size_t suffix_size = pid.size() + 8 + 4;
  for (const auto& name : names) {
    SCOPED_TRACE(testing::Message() << name.size() << " bytes: " << name);
    scratch_directory dir;
    output_file out;
    std::string err;
    ASSERT_TRUE(out.open(name.c_str(), &err)) << err;
    const std::vector<std::string> made = entries();
    ASSERT_EQ(1u, made.size());
    const std::string& temporary = made[0];
    EXPECT_LE(temporary.size(), 255u);
    ASSERT_GT(temporary.size(), suffix_size);
    EXPECT_TRUE(is_random_part(temporary.substr(temporary.size() - 12, 8))) << temporary;
    EXPECT_EQ(".tmp", temporary.substr(temporary.size() - 4));
    ASSERT_EQ(pid, temporary.substr(temporary.size() - suffix_size, pid.size()));
    const std::string stem = temporary.substr(0, temporary.size() - suffix_size);
    ASSERT_EQ(stem, name.substr(0, stem.size())) << "the target's name, maybe shortened";
    if (name.size() + suffix_size <= 255) {
      EXPECT_EQ(name, stem) << "a name with room to spare is not cut";
    } else {
      EXPECT_FALSE(continues_a_character(name[stem.size()])) << "cut inside a character";
      EXPECT_GE(stem.size() + suffix_size, 255u - 3) << "cut by more than a character";
    }
    ASSERT_TRUE(out.write("new", 3, &err)) << err;
    ASSERT_TRUE(out.finish(&err)) << err;
    ASSERT_TRUE(out.commit(&err)) << err;
    EXPECT_EQ(std::vector<std::string>{name}, entries());
    EXPECT_EQ("new", read_file(name));
  }
}

// Another user who made every name the run could take beforehand.
TEST(OutputFile, TemporariesForOneTargetTakeDifferentNames) {
  scratch_directory dir;
  output_file first;
  output_file second;
  std::string err;
  ASSERT_TRUE(first.open("target", &err)) << err;
  ASSERT_TRUE(second.open("target", &err)) << err;
  EXPECT_NE(first.temporary_name(), second.temporary_name());
  EXPECT_EQ(2u, entries().size());
  std::set<std::string> parts;
  for (int i = 0; i < 200; ++i) {
    char letters[8];
    random_letters(letters, sizeof letters);
    const std::string part(letters, sizeof letters);
    EXPECT_TRUE(is_random_part(part)) << part;
    parts.insert(part);
  }
  EXPECT_EQ(200u, parts.size()) << "200 draws of 62^8 repeat one another";
}

// The source of the random parts, for the tests below: "AAAAAAAA" for the
// first `repeats` calls, "BBBBBBBB" after them.
int calls = 0;
int repeats = 0;
void repeating_source(char* letters, size_t count) {
  std::fill(letters, letters + count, ++calls <= repeats ? 'A' : 'B');
}

TEST(OutputFile, TakenTemporaryNamesAreTriedAgainAHundredTimes) {
  const std::string taken = "target." + std::to_string(getpid()) + "-AAAAAAAA.tmp";
  const std::string other = "target." + std::to_string(getpid()) + "-BBBBBBBB.tmp";
  set_temporary_name_source(repeating_source);
  for (int tries : {1, 99, 100, 101}) {
    SCOPED_TRACE(std::to_string(tries) + " tries meet the taken name");
    scratch_directory dir;
    write_file("target", "old");
    write_file(taken, "another user's");
    calls = 0;
    repeats = tries;
    output_file out;
    std::string err;
    const bool opened = out.open("target", &err);
    EXPECT_EQ(tries < 100, opened) << err;
    EXPECT_EQ(std::min(tries + 1, 100), calls);
    if (opened) {
      EXPECT_EQ(other, out.temporary_name());
      EXPECT_EQ((std::vector<std::string>{"target", taken, other}), entries());
    } else {
      EXPECT_EQ("cannot create the temporary '" + taken + "' for 'target': File exists", err);
      EXPECT_EQ((std::vector<std::string>{"target", taken}), entries());
    }
    EXPECT_EQ("another user's", read_file(taken));
    EXPECT_EQ("old", read_file("target"));
  }
  set_temporary_name_source(nullptr);
}

}  // namespace
