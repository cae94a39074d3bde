/*
 * Checks whether an operation that needs a connection may go ahead, and how the user is asked when
 * that is not settled. ConnectionCheck weighs the two settings, the watcher's state and the
 * caller's leave to ask, then puts its question through the shared conform() window. Here a
 * scripted view answers for that window; without a view a message box asks instead. Settings,
 * watcher, window and settings file are all global, so the fixture installs its own before each
 * test and takes them out afterwards.
 */
#include "market_data/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "market_data/paths.h"
#include "market_data/settings.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

// Starts offline, so a test that leaves it alone gets the undecided case, in which the question
// comes up.
class FixedWatcher : public TOnlineWatcher {
 public:
  bool CheckNow() override {
    ++checks;
    return online;
  }
  bool online = false;
  int checks = 0;
};

// The window as a test answers it: records what it was shown, may tick the check box.
class ScriptedView : public TConformView {
 public:
  int ShowModal(Tconform& form) override {
    // Keeps a copy of the state while the question is open, because the window is put back to its
    // resting layout once it closes.
    shown.push_back(form.State());
    // Ticks through the form's own click handler, so the form reacts as it would to the user.
    if (tick) form.FlatCheckBox1Click(true);
    return answer;
  }
  int answer = crOK;
  bool tick = false;
  std::vector<TConformState> shown;
};

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedAssume_ = AssumeOnline;
    savedConfirm_ = AlwaysConfirm;
    savedUpdate_ = UpdateDatabaseAtStart;
    SetOnlineWatcher(&watcher);
    conform().SetView(&view);
  }
  // The view and the watcher are members of the fixture, so the globals must let go of them before
  // it is destroyed.
  void TearDown() override {
    conform().SetView(nullptr);
    SetOnlineWatcher(nullptr);
    OnStartupQuestion.Unbind();
    // Drops the settings file, so a later test can't write into this one's directory.
    SettingsIni.reset();
    AssumeOnline = savedAssume_;
    AlwaysConfirm = savedConfirm_;
    UpdateDatabaseAtStart = savedUpdate_;
  }
  FixedWatcher watcher;
  ScriptedView view;

 private:
  bool savedAssume_ = false, savedConfirm_ = false, savedUpdate_ = false;
};

TEST_F(ConnectionTest, SettingsOnlineStateAndAskDecideTheCheck) {
  struct Case {
    const char* name;
    bool assume, confirm, online, ask;
    // Where no question is expected, the answer is the opposite of the result, so a result wrongly
    // taken from the window would fail.
    int answer;
    bool result;
    bool asked;
  };
  // The question comes up only if the caller may ask and either confirmation is forced or the
  // program is neither online nor assumed to be. Otherwise the result is simply whether it is
  // online or assumed online.
  const Case cases[] = {
      {"assumed online, offline", true, false, false, true, crAbort, true, false},
      {"assumed online, never asks", true, false, false, false, crAbort, true, false},
      {"online", false, false, true, true, crAbort, true, false},
      {"offline, may not ask", false, false, false, false, crOK, false, false},
      {"offline, proceed", false, false, false, true, crOK, true, true},
      {"offline, abort", false, false, false, true, crAbort, false, true},
      {"always confirm, online, proceed", false, true, true, true, crOK, true, true},
      {"always confirm, online, abort", false, true, true, true, crAbort, false, true},
      // The dispatcher's check serves requests confirmed when they were accepted.
      {"always confirm, online, may not ask", false, true, true, false, crAbort, true, false},
      {"always confirm, offline, may not ask", false, true, false, false, crOK, false, false},
      {"always confirm, assumed online, may not ask", true, true, false, false, crAbort, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssumeOnline = c.assume;
    AlwaysConfirm = c.confirm;
    watcher.online = c.online;
    view.answer = c.answer;
    view.shown.clear();
    EXPECT_EQ(ConnectionCheck("Streaming Quotes", c.ask), c.result);
    EXPECT_EQ(view.shown.size(), c.asked ? 1u : 0u);
  }
}

TEST_F(ConnectionTest, TheQuestionNamesTheReasonAndShowsTheCheckBox) {
  ASSERT_FALSE(IsOnline());
  ConnectionCheck("Fetching Quotes", true);
  ASSERT_EQ(view.shown.size(), 1u);
  const TConformState& s = view.shown[0];
  EXPECT_EQ(s.Caption, "Connection Required for Fetching Quotes");
  EXPECT_TRUE(s.LinesVisible);
  EXPECT_TRUE(s.CheckBoxVisible);
  EXPECT_EQ(s.FirstButton, "&Proceed with Operation");
  EXPECT_EQ(s.SecondButton, "&Abort");
  // The recorded state is from the open question; the live one must have its lines and check box
  // hidden again.
  EXPECT_FALSE(conform().State().LinesVisible);
  EXPECT_FALSE(conform().State().CheckBoxVisible);
  EXPECT_FALSE(conform().Visible());
}

TEST_F(ConnectionTest, DontAskAgainLetsEveryLaterCheckPassAndIsWritten) {
  test::TempDir dir;
  SettingsIni = std::make_unique<TQIniFile>(dir.File("settings.ini"));
  // Forces the question to appear, which gives the view its chance to tick the box.
  AlwaysConfirm = true;
  view.tick = true;
  EXPECT_TRUE(ConnectionCheck("Data Update", true));
  EXPECT_TRUE(AssumeOnline);
  EXPECT_FALSE(AlwaysConfirm);
  // Each default is the opposite of the expected value, so a key that was never written fails the
  // check.
  EXPECT_TRUE(SettingsIni->ReadBool("Data", "Auto Connect", false));
  EXPECT_FALSE(SettingsIni->ReadBool("Data", "Always Confirm", true));
  view.shown.clear();
  // With the connection now assumed, the check passes with and without leave to ask, and no window
  // opens.
  for (bool ask : {true, false}) EXPECT_TRUE(ConnectionCheck("Stock update", ask));
  EXPECT_TRUE(view.shown.empty());
}

// The box changes the two settings only when the question closes with "Proceed with
// Operation" while it is ticked.
TEST_F(ConnectionTest, DontAskAgainTakesEffectOnlyWithProceedAndTheBoxTicked) {
  test::TempDir dir;
  struct Case {
    const char* name;
    bool tick;
    int answer;
    bool stored;
  };
  for (const Case& c : std::vector<Case>{{"ticked, proceed", true, crOK, true},
                                         {"ticked, abort", true, crAbort, false},
                                         {"unticked, proceed", false, crOK, false}}) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file, so what the first one stores can't pass for a result of the
    // next.
    SettingsIni = std::make_unique<TQIniFile>(dir.File(std::string(c.name) + ".ini"));
    // Writes the starting values, so the cases that store nothing can be seen to leave them
    // unchanged.
    SettingsIni->WriteBool("Data", "Auto Connect", false);
    SettingsIni->WriteBool("Data", "Always Confirm", true);
    AssumeOnline = false;
    AlwaysConfirm = true;
    view.tick = c.tick;
    view.answer = c.answer;
    EXPECT_EQ(ConnectionCheck("Data Update", true), c.answer == crOK);
    EXPECT_EQ(AssumeOnline, c.stored);
    EXPECT_EQ(AlwaysConfirm, !c.stored);
    EXPECT_EQ(SettingsIni->ReadBool("Data", "Auto Connect", false), c.stored);
    EXPECT_EQ(SettingsIni->ReadBool("Data", "Always Confirm", true), !c.stored);
    EXPECT_FALSE(conform().State().CheckBoxChecked);  // the next question starts unticked
  }
}

TEST_F(ConnectionTest, AskQuestionPlacesTheTextAndPutsTheWindowBack) {
  view.answer = crOK;
  EXPECT_TRUE(conform().AskQuestion("Program Update", "Restart?", "Restart and Update", "No"));
  ASSERT_EQ(view.shown.size(), 1u);
  const TConformState& s = view.shown[0];
  EXPECT_EQ(s.Caption, "Program Update");
  EXPECT_EQ(s.CustText, "Restart?");
  EXPECT_TRUE(s.CustTextVisible);
  EXPECT_TRUE(s.ButtonsBelowText);
  EXPECT_FALSE(s.CheckBoxVisible);
  EXPECT_EQ(s.Height, 110);
  EXPECT_EQ(s.FirstButton, "Restart and Update");
  EXPECT_EQ(s.SecondButton, "No");
  // The question shrank the window to 110; closing it must restore 153, or the next question would
  // open in the wrong layout.
  EXPECT_EQ(conform().State().Height, 153);
  EXPECT_EQ(conform().State().ButtonTop, 88);
  EXPECT_FALSE(conform().State().CustTextVisible);
  view.answer = crAbort;
  EXPECT_FALSE(conform().AskQuestion("c", "t", "a", "b"));
}

TEST_F(ConnectionTest, StartupQuestionSetsTheDatabaseUpdate) {
  // Hooks the form to the startup question; without this, raising it would reach nobody. The
  // fixture unbinds it again.
  conform().FormCreate();
  // Both answers are tried, so the setting must change at least once whatever it was before.
  for (int answer : {crOK, crAbort}) {
    view.answer = answer;
    OnStartupQuestion.Raise();
    EXPECT_EQ(UpdateDatabaseAtStart, answer == crOK);
    EXPECT_EQ(view.shown.back().Caption, "Startup Database Update");
    EXPECT_EQ(view.shown.back().FirstButton, "&Auto Update");
    EXPECT_EQ(view.shown.back().SecondButton, "&No");
  }
}

class AnsweringDialogs : public TDialogs {
 public:
  bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  int MessageBox(const std::string& text, const std::string& caption, int buttons) override {
    texts.push_back(caption + "|" + text);
    // Both buttons are needed: OK stands for proceeding and Cancel for aborting.
    EXPECT_EQ(buttons, mbOKCancel);
    return answer;
  }
  int answer = mrOK;
  std::vector<std::string> texts;
};

TEST_F(ConnectionTest, WithoutTheWindowTheMessageBoxAsks) {
  // Undoes the fixture's view, which leaves the message box as the only way to ask.
  conform().SetView(nullptr);
  AnsweringDialogs dialogs;
  // Declared after the dialogs it installs, so it is destroyed first, while they still exist.
  TScopedDialogs scope(dialogs);
  EXPECT_TRUE(ConnectionCheck("Indices Refresh", true));
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0], std::string("Connection Required for Indices Refresh|") + ConformLine1 + "\n" + ConformLine2);
  dialogs.answer = mrCancel;
  EXPECT_FALSE(ConnectionCheck("Indices Refresh", true));
}

TEST_F(ConnectionTest, AWorkerThreadCheckIsAnsweredOnTheMainThread) {
  std::atomic<bool> result{false}, done{false};
  std::thread::id askedOn;
  struct MainView : TConformView {
    std::thread::id* on;
    int ShowModal(Tconform&) override {
      *on = std::this_thread::get_id();
      return crOK;
    }
  } mainView;
  mainView.on = &askedOn;
  conform().SetView(&mainView);
  // The worker waits in the check until the main thread has answered.
  std::thread worker([&] {
    result = ConnectionCheck("Indices Refresh", true);
    // Set after the result, so the result is ready once the main thread sees this flag.
    done = true;
  });
  // The main thread has to keep serving the executor here. Joining at once would block both
  // threads, since the question could then never be shown.
  MainThreadExecutor::Instance().WaitUntil([&] { return done.load(); });
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(askedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace quorin
