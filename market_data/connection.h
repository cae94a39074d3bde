// The connection check every network operation asks first, and the connection window
// (Tconform) that asks the user when the machine seems to be offline, or always when the
// settings ask for confirmation. The same window serves one generic two-button question.
//
// The window itself belongs to the shell: it implements TConformView and shows the state
// that Tconform prepares. Without a view, questions go through the message box of
// platform/dialogs.h (which cannot offer "Don't ask this again").
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/events.h"
#include "platform/seams.h"

namespace quorin {

// Start-up's question whether to update the database (bound by the connection window).
inline TEventSlot<> OnStartupQuestion;
// The connection settings changed through "Don't ask this again": the Preferences show them.
inline TSeam<void()> OnConnectionSettingsChanged{
    "ConnectionHooks.SettingsChanged", TSeamOptional{"without the Preferences window the globals alone hold the choice"}};

constexpr const char* ConformCaption = "Connection required";
constexpr const char* ConformLine1 = "An Internet Connection is requested, and it seems as if";
constexpr const char* ConformLine2 = "you are not currenctly online; do you want do proceed?";
constexpr const char* ProceedButtonText = "&Proceed with Operation";
constexpr const char* AbortButtonText = "&Abort";
constexpr const char* DontAskText = "Don't ask this again";
constexpr const char* ConformHelpTopic = "html/1db.htm";
constexpr int ConformHeight = 153, QuestionHeight = 110;
constexpr int ButtonTopDefault = 88, ButtonGapBelowText = 30;

// Results of the window's buttons.
enum TConformResult : int { crNone = 0, crOK = 1, crAbort = 3 };

// What the window shows; Tconform sets it before each question.
struct TConformState {
  std::string Caption = ConformCaption;
  bool LinesVisible = false;     // the two text lines of the connection question
  bool CheckBoxVisible = false;  // FlatCheckBox1
  bool CheckBoxChecked = false;
  std::string CustText;          // custtext
  bool CustTextVisible = false;
  std::string FirstButton = ProceedButtonText;   // FlatButton1, result OK
  std::string SecondButton = AbortButtonText;    // FlatButton2, result Abort
  int Height = ConformHeight;
  int ButtonTop = ButtonTopDefault;
  bool ButtonsBelowText = false;  // the buttons sit ButtonGapBelowText pixels below custtext
};

class Tconform;

// The shell's window. ShowModal shows form.State() and returns crOK or crAbort; a click on
// the check box calls form.FlatCheckBox1Click, the Help button form.HelpBClick. Main thread.
class TConformView {
 public:
  virtual ~TConformView() = default;
  virtual int ShowModal(Tconform& form) = 0;
};

// Whether the machine has a network connection (an interface that is up with an address
// other than loopback). Tests install their own answer.
class TOnlineWatcher {
 public:
  virtual ~TOnlineWatcher() = default;
  virtual bool CheckNow() = 0;
};

class Tconform {
 public:
  Tconform() = default;
  Tconform(const Tconform&) = delete;
  Tconform& operator=(const Tconform&) = delete;

  // Whether an operation for reason may go online; ask allows the question. Any thread: a
  // worker's call is decided on the main thread, and waits there for the answer.
  bool ConnectionCheck(const std::string& reason, bool ask);
  // A two-button question; true for the first button. Any thread, like ConnectionCheck.
  bool AskQuestion(const std::string& caption, const std::string& text, const std::string& firstButton,
                   const std::string& secondButton);
  // Shows the window once no other question holds it; true for OK (main thread).
  bool ShowModalWhenFree();
  // Binds OnStartupQuestion to StartupQuestion.
  void FormCreate();
  // "Startup Database Update" with "&Auto Update" and "&No"; sets UpdateDatabaseAtStart.
  void StartupQuestion();

  // Handlers of the window.
  // "Don't ask this again" ticked or unticked. Only when the question then closes with
  // "Proceed with Operation" does "Automatically go online" take the box's state and "Confirm
  // connection also when online" the opposite; both are then written to the settings file.
  void FlatCheckBox1Click(bool checked);
  void HelpBClick();

  const TConformState& State() const { return state_; }
  bool Visible() const { return visible_; }
  // The last failure to write the settings of the check box ("" when none).
  const std::string& SettingsError() const { return settingsError_; }

  void SetView(TConformView* view) { view_ = view; }
  TConformView* View() const { return view_; }

 private:
  bool CheckOnMain(const std::string& reason, bool ask);
  void StoreDontAskAgain();
  int ShowThroughDialogs();

  TConformState state_;
  bool visible_ = false;
  TConformView* view_ = nullptr;
  std::string settingsError_;
};

// The program's connection window (created on first use, lives to the end).
Tconform& conform();

// The connection check of every network operation: conform().ConnectionCheck.
bool ConnectionCheck(const std::string& reason, bool ask);
// Asks the online watcher now.
bool IsOnline();

// Installs a watcher (not owned); nullptr brings back the one that looks at the interfaces.
void SetOnlineWatcher(TOnlineWatcher* watcher);
// The interface check itself.
bool MachineHasNetwork();

}  // namespace quorin
