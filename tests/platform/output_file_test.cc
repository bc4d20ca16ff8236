#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
