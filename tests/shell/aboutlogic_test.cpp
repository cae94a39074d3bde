// The forum post against a loopback server, the empty-host path and the update start.
#include "shell/aboutlogic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "market_data/connection.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// Answers the confirmation dialog without opening a window: ShowModal returns at once with the
// result given to the constructor, so a test decides beforehand what the user "presses".
class AnswerView : public TConformView {
 public:
  explicit AnswerView(int answer) : answer_(answer) {}
  int ShowModal(Tconform&) override { return answer_; }

 private:
  int answer_;
};

// The forum's host is a global that each test overwrites, so the whole settings record is saved
// and put back; otherwise later tests would post to a loopback port that is already closed. The
// status text is emptied on both sides, so that a message left by another test cannot satisfy or
// spoil a check.
class ForumPostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHosts_ = ServiceHosts;
    StatusText.Take();
  }
  void TearDown() override {
    ServiceHosts = savedHosts_;
    StatusText.Take();
  }
  TServiceSettings savedHosts_;
};

// Sends one post through a real loopback connection and checks what arrived. The answer wraps the
// thanks in markup, so success must come from finding the words inside the page, not from
// comparing the whole body.
TEST_F(ForumPostTest, PostsTheEncodedBodyToTheForumServer) {
  test::FakeHttpServer server;
  server.SetHandler([](const test::TRecordedRequest&) { return test::TFakeAnswer{200, "<p>Thank you!</p>"}; });
  ServiceHosts.Forum = server.HostPort();

  const TForumPostOutcome outcome = PostForumMessage(8, "Bid & ask", {"a=b & c", "line 2"});
  EXPECT_EQ(outcome.Result, TForumPostResult::Posted) << outcome.Error;
  EXPECT_EQ(StatusText.Get(), "Forum Submit Successful");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Path, "/forum/post.php");
  EXPECT_EQ(r.Query, "forumID=8&amp;topicID=0&amp;postID=0&amp;replyTO=0");
  EXPECT_EQ(r.Headers.at("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.Headers.at("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)");
  // The "&" inside the values is encoded, so the message arrives whole.
  EXPECT_EQ(r.Body,
            "topicTitle=Bid%20%26%20ask&authUser=&authPass=&smiley=0&posted=Send&text=a%3Db%20%26%20c%0D%0Aline%202");
}

// Success needs both a good status and the thanks in the page. Status 500 with "Thank you" still
// fails, while status 200 without it is NotAccepted, a result of its own that leaves Error empty.
TEST_F(ForumPostTest, AnswersWithoutThanksOrErrorsAreNoSuccess) {
  struct Case {
    int status;
    std::string body;
    TForumPostResult expected;
  };
  const std::vector<Case> cases = {
      {200, "Please log in", TForumPostResult::NotAccepted},
      {500, "Thank you", TForumPostResult::Failed},
      {404, "", TForumPostResult::Failed},
  };
  test::FakeHttpServer server;
  ServiceHosts.Forum = server.HostPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server.SetHandler([&](const test::TRecordedRequest&) { return test::TFakeAnswer{c.status, c.body}; });
    const TForumPostOutcome outcome = PostForumMessage(7, "t", {"x"});
    EXPECT_EQ(outcome.Result, c.expected);
    EXPECT_EQ(outcome.Error.empty(), c.expected != TForumPostResult::Failed);
    // No case may write the success message. SetUp emptied the text, so it has to be still empty
    // after each post.
    EXPECT_EQ(StatusText.Get(), "");
  }
}

// Blanks count as an empty host, and a host that brings its own path or query is refused. In all
// three cases the URL is empty and the post ends as Failed with a reason in Error.
TEST_F(ForumPostTest, AnEmptyOrBadHostFailsWithoutARequest) {
  for (const std::string host : {"", "   ", "evil.example/x?y"}) {
    SCOPED_TRACE(host);
    ServiceHosts.Forum = host;
    EXPECT_EQ(ForumPostUrl(7), "");
    const TForumPostOutcome outcome = PostForumMessage(7, "t", {"x"});
    EXPECT_EQ(outcome.Result, TForumPostResult::Failed);
    EXPECT_FALSE(outcome.Error.empty());
  }
}

// Each of the first three rows lacks exactly one of the inputs, so each condition is shown to
// block the button by itself; -1 is the value for no forum chosen.
TEST(ForumSubmitTest, SubmitNeedsAForumATitleAndAText) {
  struct Case {
    int forum;
    std::string title, text;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {-1, "title", "text", false}, {7, "", "text", false}, {7, "title", "", false}, {9, "title", "text", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forum);
    EXPECT_EQ(ForumSubmitEnabled(c.forum, c.title, c.text), c.enabled);
  }
  // A position in the choices is not the forum's number: index 2 holds forum 6.
  EXPECT_EQ(ForumChoices[2].Forum, 6);
}

// Replaces the program starter with one that records the path and arguments and returns
// startResult_, so no process is launched. The recorder captures this fixture and the dialog
// points to a view local to the test, so TearDown must drop both before another test uses them.
class UpdateStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLauncher_ = Paths.Launcher;
    StatusText.Take();
    SetProgramStarter([this](const std::string& path, const std::vector<std::string>& args) {
      started_.push_back(path);
      args_ = args;
      return startResult_;
    });
  }
  void TearDown() override {
    Paths.Launcher = savedLauncher_;
    conform().SetView(nullptr);
    SetProgramStarter({});
    StatusText.Take();
  }
  // Points the launcher path at a new file in the temporary folder. The mode alone makes it usable
  // or not: 0755 can be executed, 0644 cannot.
  void WriteLauncher(bool executable) {
    Paths.Launcher = dir_.Path() + "/Quorin.exe";
    std::ofstream(Paths.Launcher) << "#!/bin/sh\n";
    ::chmod(Paths.Launcher.c_str(), executable ? 0755 : 0644);
  }
  test::TempDir dir_;
  std::string savedLauncher_;
  std::vector<std::string> started_;
  std::vector<std::string> args_;
  bool startResult_ = true;
};

TEST_F(UpdateStartTest, StartsTheLauncherWithUpdchOnlyWhenConfirmed) {
  // The launcher is usable from the start, so Declined can only come from the user's answer.
  WriteLauncher(true);
  AnswerView no(crAbort);
  conform().SetView(&no);
  EXPECT_EQ(StartProgramUpdate(), TUpdateStart::Declined);
  EXPECT_TRUE(started_.empty());

  AnswerView yes(crOK);
  conform().SetView(&yes);
  EXPECT_EQ(StartProgramUpdate(), TUpdateStart::Started);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], Paths.Launcher);
  EXPECT_EQ(args_, std::vector<std::string>{"updch"});
  EXPECT_EQ(conform().State().Caption, "Program Update");
}

TEST_F(UpdateStartTest, AMissingOrUnusableLauncherIsReportedAndNothingStarts) {
  AnswerView yes(crOK);
  conform().SetView(&yes);
  Paths.Launcher = dir_.Path() + "/missing.exe";
  EXPECT_EQ(StartProgramUpdate(), TUpdateStart::NoLauncher);
  EXPECT_EQ(StatusText.Take(), UpdateNoLauncherText);

  // The file exists now but has no execute permission, which counts the same as a missing
  // launcher.
  WriteLauncher(false);
  EXPECT_EQ(StartProgramUpdate(), TUpdateStart::NoLauncher);

  // Folders normally carry the execute bit too, so checking that bit alone would let this path
  // through.
  Paths.Launcher = dir_.Path();  // a folder is no program
  EXPECT_EQ(StartProgramUpdate(), TUpdateStart::NoLauncher);
  // Checked before the failing start below, because the recorder notes the path even when it
  // returns false.
  EXPECT_TRUE(started_.empty());

  WriteLauncher(true);
  startResult_ = false;
  EXPECT_EQ(StartProgramUpdate(), TUpdateStart::StartFailed);
  EXPECT_EQ(StatusText.Take(), UpdateStartFailedText);
}

// The button is offered only while automatic updates are off. The setting is a global, so it is
// put back at the end.
TEST(AboutTest, CaptionAndUpdateButton) {
  const bool saved = UpdateAutomatic;
  UpdateAutomatic = true;
  EXPECT_FALSE(UpdateButtonVisible());
  UpdateAutomatic = false;
  EXPECT_TRUE(UpdateButtonVisible());
  UpdateAutomatic = saved;
  EXPECT_EQ(AboutCaptionText().rfind("Quorin", 0), 0u);
}

}  // namespace
}  // namespace quorin
