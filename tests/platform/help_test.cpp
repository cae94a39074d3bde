/*
 * Checks the way from a help topic to an open page. ResolveHelpTopic turns a topic into a file
 * below Bin/html and an anchor, or refuses it with a reason; ShowHelpTopic resolves against the
 * root set by SetHelpRoot, hands the result to the installed opener, and shows a message box when
 * any step fails. Most tests build a small help folder of their own, while the last one checks the
 * pages the program ships.
 */
#include "platform/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialogs.h"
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
    // This page and outside.htm exist, so a topic that climbs to them must be refused for where it
    // leads and not because there is no file.
    WriteFileBytes(dir.File("Bin/secret.htm"), "<html></html>");
    WriteFileBytes(dir.File("outside.htm"), "<html></html>");
    // The link lies inside the help folder and its target outside, so checking the path's text
    // alone would let it through.
    std::filesystem::create_symlink(dir.File("outside.htm"), dir.File("Bin/html/link.htm"));
  }
  void TearDown() override {
    // Opener and root are program-wide, and the openers set here refer to local variables of a
    // test, so neither may outlast it.
    SetHelpOpener(nullptr);
    SetHelpRoot("");
  }
  TempDir dir;
};

TEST_F(HelpTest, TopicsResolveToFilesUnderBinHtml) {
  // Backslashes count as slashes, the case of the leading folder name does not matter, and "." and
  // doubled slashes drop out. The part after '#' becomes the anchor: "html/0main.htm#zoom" gives
  // 0main.htm and "zoom".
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
    // Compares the files themselves and not the spelling of their paths, which may differ for the
    // same file.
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
    // A refused topic must leave no file behind for a caller that overlooks the result.
    EXPECT_TRUE(target.File.empty());
  }
}

// Records the message boxes shown.
class RecordingDialogs : public TDialogs {
 public:
  bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  // Answers at once, so a failing topic does not hold up the test waiting for a click.
  int MessageBox(const std::string& text, const std::string& caption, int buttons) override {
    shown.push_back({text, caption, buttons});
    return mrOK;
  }
  struct Box {
    std::string text, caption;
    int buttons;
  };
  std::vector<Box> shown;
};

TEST_F(HelpTest, ShowHelpTopicHandsTheFileToTheOpener) {
  std::vector<THelpTarget> opened;
  std::string error;
  RecordingDialogs dialogs;
  // Declared after the recorder, so the scope ends before the recorder it refers to is destroyed.
  TScopedDialogs scoped(dialogs);
  SetHelpRoot(dir.Path());
  EXPECT_FALSE(ShowHelpTopic("html/0main.htm", &error));  // no viewer yet
  EXPECT_FALSE(error.empty());
  SetHelpOpener([&](const THelpTarget& t) { opened.push_back(t); });
  EXPECT_TRUE(ShowHelpTopic("html/0main.htm", &error)) << error;
  EXPECT_FALSE(ShowHelpTopic("html/../secret.htm", &error));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(std::filesystem::equivalent(opened[0].File, dir.File("Bin/html/0main.htm")));
  EXPECT_EQ(dialogs.shown.size(), 2u);  // the two failures, not the topic that opened
}

// A topic that cannot be opened tells the user why, whoever asked for it.
TEST_F(HelpTest, ATopicThatCannotBeOpenedShowsAMessage) {
  RecordingDialogs dialogs;
  TScopedDialogs scoped(dialogs);
  int opened = 0;
  SetHelpRoot(dir.Path());
  SetHelpOpener([&](const THelpTarget&) { ++opened; });
  struct Case {
    const char* topic;
    const char* reason;  // part of the message
  };
  for (const Case& c : std::vector<Case>{{"html/missing.htm", "no file"},
                                         {"html/../secret.htm", "leaves the help folder"},
                                         {"html/notes.txt", "no HTML file"}}) {
    SCOPED_TRACE(c.topic);
    // Cleared for each case, so that the count below shows exactly one message for each failure.
    dialogs.shown.clear();
    std::string error;
    EXPECT_FALSE(ShowHelpTopic(c.topic, &error));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, HelpFailureText(c.topic, error));
    EXPECT_NE(dialogs.shown[0].text.find(c.topic), std::string::npos);
    EXPECT_NE(dialogs.shown[0].text.find(c.reason), std::string::npos);
    EXPECT_EQ(dialogs.shown[0].caption, "Help");
    EXPECT_EQ(dialogs.shown[0].buttons, mbOK);
  }
  EXPECT_EQ(HelpFailureText("html/x.htm", "no file"), "The help topic html/x.htm cannot be opened (no file).");
  dialogs.shown.clear();
  // The error argument may be left out; the user is told through the message box either way.
  EXPECT_TRUE(ShowHelpTopic("html/0main.htm"));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(opened, 1);
  // Without an opener even a topic that resolves must fail, and with a reason of its own.
  SetHelpOpener(nullptr);
  EXPECT_FALSE(ShowHelpTopic("html/0main.htm"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_NE(dialogs.shown[0].text.find("no help viewer"), std::string::npos);
}

// Every topic the windows name is shipped in the program root, as a page of its own.
TEST(HelpTopics, EveryTopicIsShippedInTheProgramRoot) {
  // These are looked up in the real program root, QUORIN_ROOT_DIR, and not in a temporary folder,
  // so a page that is removed or renamed there fails here.
  const char* topics[] = {"html\\0descr.htm",  "html/0main.htm",   "html/0mana0.htm",   "html/1db.htm",
                          "html/1filter.htm",  "html/2chart.htm",  "html/2chart0.htm",  "html/3table.htm",
                          "html/4events0.htm", "html/4events1.htm", "html/6conditions0.htm"};
  std::vector<std::string> titles;
  for (const char* topic : topics) {
    SCOPED_TRACE(topic);
    THelpTarget target;
    std::string error;
    ASSERT_TRUE(ResolveHelpTopic(QUORIN_ROOT_DIR, topic, target, &error)) << error;
    const std::string page = test::ReadFileBytes(target.File);
    const std::size_t open = page.find("<title>"), close = page.find("</title>");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos);
    // 7 is the length of "<title>". For "<title>Main</title>" open is 0 and close is 11, so 11 - 0
    // - 7 = 4 characters are taken from position 7.
    titles.push_back(page.substr(open + 7, close - open - 7));
    EXPECT_NE(page.find("<h1>"), std::string::npos);
    EXPECT_NE(page.find("</html>"), std::string::npos);
  }
  // unique finds only equal neighbours, so the titles are sorted first; it returns the end of the
  // list when no title occurs twice.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(std::unique(titles.begin(), titles.end()), titles.end());  // each topic has a page of its own
}

}  // namespace
}  // namespace quorin
