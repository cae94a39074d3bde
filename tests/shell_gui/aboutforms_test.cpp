// The about box and the idea-submit window offscreen: the update button follows the setting,
// submit waits for a forum, a title and a text, and only a thanked post hides the window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "market_data/dataevents.h"
#include "market_data/settings.h"
#include "platform/dialogs.h"
#include "shell/forms/_about.h"
#include "shell/forms/_submitform.h"
#include "shell/forms/intro.h"
#include "tests/shell_gui/formchild.h"
#include "tests/support/fakehttp.h"

namespace quorin {
namespace {

// Stands in for the real dialogs so that no modal box can stop a test: an input box reads as
// cancelled, a message box as answered with OK, and its text is kept for counting.
class CountingDialogs : public TDialogs {
 public:
  bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  int MessageBox(const std::string& text, const std::string&, int) override {
    messages.push_back(text);
    return mrOK;
  }
  std::vector<std::string> messages;
};

// Puts back the two settings that the tests overwrite, since they are globals shared with every
// other test in the program. ProgramReady and ProgressPercent are not among them; the test that
// changes those resets them itself.
class AboutFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHosts_ = ServiceHosts;
    savedAutomatic_ = UpdateAutomatic;
    StatusText.Take();
  }
  void TearDown() override {
    ServiceHosts = savedHosts_;
    UpdateAutomatic = savedAutomatic_;
    StatusText.Take();
  }
  TServiceSettings savedHosts_;
  bool savedAutomatic_ = false;
};

TEST_F(AboutFormsTest, AboutBoxShowsTheUpdateButtonOnlyWithoutAutomaticUpdates) {
  // One form serves both rounds, so the button has to follow the setting at each show and not just
  // at construction.
  Taboutform about;
  EXPECT_EQ(about.width(), 500);
  for (const bool automatic : {true, false}) {
    SCOPED_TRACE(automatic);
    UpdateAutomatic = automatic;
    about.show();
    EXPECT_EQ(about.UpdateButtonShown(), !automatic);
    about.close();  // only hides
    EXPECT_FALSE(about.isVisible());
  }
}

TEST_F(AboutFormsTest, SubmitWaitsForAForumAndHidesOnlyAfterThanks) {
  test::FakeHttpServer server;
  std::string answer = "not today";
  // The handler captures answer by reference, so assigning to it later changes the server's next
  // reply without a new handler.
  server.SetHandler([&](const test::TRecordedRequest&) { return test::TFakeAnswer{200, answer}; });
  ServiceHosts.Forum = server.HostPort();
  CountingDialogs dialogs;
  TScopedDialogs scoped(dialogs);

  Tforumsubmit form;
  EXPECT_EQ(form.windowTitle(), "Quorin Idea Flyer");
  EXPECT_EQ(form.ForumNumber, -1);
  auto* topic = test::Child<QLineEdit>(form, "topic");
  auto* text = test::Child<QPlainTextEdit>(form, "text");
  auto* subbut = test::Child<QPushButton>(form, "subbut");
  topic->setText("Bid & ask");
  text->setPlainText("one & two");
  // Title and text are both filled in by now, so the forum number of -1 is the one thing holding
  // submit back.
  EXPECT_FALSE(form.SubmitEnabled());  // no forum yet

  test::Child<QRadioButton>(form, "capproblem")->click();
  EXPECT_EQ(form.ForumNumber, 8);
  EXPECT_TRUE(form.SubmitEnabled());

  form.show();
  subbut->click();  // no thanks: everything stays
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(topic->text(), "Bid & ask");
  ASSERT_EQ(server.Requests().size(), 1u);
  // The text must arrive percent-encoded: a bare "&" in "one & two" would end the field and cut
  // the post short.
  EXPECT_NE(server.Requests()[0].Body.find("text=one%20%26%20two"), std::string::npos);

  ServiceHosts.Forum = "";  // the failed connection: a message, nothing lost
  subbut->click();
  // The count covers the whole test, so 1 also proves that the refused post before it raised no
  // message box.
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(text->toPlainText(), "one & two");

  ServiceHosts.Forum = server.HostPort();
  answer = "Thank you for your post";
  // The fields still hold the first text, so this is a plain retry; only the reply differs. Thanks
  // clears both fields, hides the form and sets the status text.
  subbut->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(topic->text().isEmpty());
  EXPECT_TRUE(text->toPlainText().isEmpty());
  EXPECT_EQ(StatusText.Get(), "Forum Submit Successful");
}

TEST_F(AboutFormsTest, SplashShowsStatusAndProgressThenHandsOver) {
  ProgramReady = false;
  ProgressPercent = -1;
  Tintro intro;
  int handOvers = 0;
  intro.OnHandOver = [&] { ++handOvers; };
  intro.show();
  StatusText.Set("Loading Database");
  // 140 becomes 100 on the bar. The tick then sets the shared value back to -1, as it empties the
  // status text, so the next tick finds nothing new.
  ProgressPercent = 140;  // clamped to the bar
  // The tick handler is called directly, so the test needs neither an event loop nor any waiting.
  intro.waitstartTimer();
  EXPECT_EQ(intro.InfoText(), "Loading Database");
  EXPECT_EQ(intro.Progress(), 100);
  EXPECT_EQ(ProgressPercent.load(), -1);
  EXPECT_EQ(StatusText.Get(), "");
  intro.waitstartTimer();  // nothing new: the line stays
  EXPECT_EQ(intro.InfoText(), "Loading Database");
  EXPECT_EQ(handOvers, 0);

  ProgramReady = true;
  // The first tick after ProgramReady hands over, hides the splash and leaves ProgressPercent at
  // 0; the second must not raise the count to 2.
  intro.waitstartTimer();
  intro.waitstartTimer();  // the timer is off: once only
  EXPECT_EQ(handOvers, 1);
  EXPECT_FALSE(intro.isVisible());
  EXPECT_EQ(ProgressPercent.load(), 0);
  ProgramReady = false;
  ProgressPercent = -1;
}

}  // namespace
}  // namespace quorin
