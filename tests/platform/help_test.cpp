#include "platform/help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace quorin {
namespace {

using test::TempDir;
using test::WriteFileBytes;

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir.File("Bin/html/0main.htm"), "<html></html>");
    WriteFileBytes(dir.File("Bin/html/0descr.htm"), "<html></html>");
    WriteFileBytes(dir.File("Bin/html/sub/page.html"), "<html></html>");
    WriteFileBytes(dir.File("Bin/html/notes.txt"), "text");
    WriteFileBytes(dir.File("Bin/secret.htm"), "<html></html>");
    WriteFileBytes(dir.File("outside.htm"), "<html></html>");
    std::filesystem::create_symlink(dir.File("outside.htm"), dir.File("Bin/html/link.htm"));
  }
  void TearDown() override {
    SetHelpOpener(nullptr);
    SetHelpRoot("");
  }
  TempDir dir;
};

TEST_F(HelpTest, TopicsResolveToFilesUnderBinHtml) {
  struct Case {
    const char* topic;
    const char* file;  // relative to the root
    const char* anchor;
  } cases[] = {
      {"html/0main.htm", "Bin/html/0main.htm", ""},
      {"html\\0descr.htm", "Bin/html/0descr.htm", ""},
      {"HTML/0main.htm", "Bin/html/0main.htm", ""},
      {"html/./sub//page.html", "Bin/html/sub/page.html", ""},
      {"html/0main.htm#zoom", "Bin/html/0main.htm", "zoom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    THelpTarget target;
    std::string error;
    ASSERT_TRUE(ResolveHelpTopic(dir.Path(), c.topic, target, &error)) << error;
    EXPECT_TRUE(std::filesystem::equivalent(target.File, dir.File(c.file)));
    EXPECT_EQ(target.Anchor, c.anchor);
  }
}

TEST_F(HelpTest, PathsThatLeaveTheHelpFolderAreRefused) {
  const char* refused[] = {
      "",                          // nothing
      "html/../secret.htm",        // climbs out
      "html\\..\\..\\outside.htm", // climbs out with backslashes
      "html/sub/../../secret.htm", // climbs out from below
      "/etc/passwd",               // absolute
      "C:\\Windows\\win.ini",      // a drive
      "secret.htm",                // not in the html folder
      "html",                      // the folder itself
      "html/notes.txt",            // no HTML file
      "html/missing.htm",          // no such file
      "html/link.htm",             // a link whose target lies outside
  };
  for (const char* topic : refused) {
    SCOPED_TRACE(topic);
    THelpTarget target;
    std::string error;
    EXPECT_FALSE(ResolveHelpTopic(dir.Path(), topic, target, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(target.File.empty());
  }
}

TEST_F(HelpTest, ShowHelpTopicHandsTheFileToTheOpener) {
  std::vector<THelpTarget> opened;
  std::string error;
  SetHelpRoot(dir.Path());
  EXPECT_FALSE(ShowHelpTopic("html/0main.htm", &error));  // no viewer yet
  EXPECT_FALSE(error.empty());
  SetHelpOpener([&](const THelpTarget& t) { opened.push_back(t); });
  EXPECT_TRUE(ShowHelpTopic("html/0main.htm", &error)) << error;
  EXPECT_FALSE(ShowHelpTopic("html/../secret.htm", &error));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(std::filesystem::equivalent(opened[0].File, dir.File("Bin/html/0main.htm")));
}

}  // namespace
}  // namespace quorin
