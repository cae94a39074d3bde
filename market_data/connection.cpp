#include "market_data/connection.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "market_data/settings.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/inifile.h"

namespace quorin {

namespace {

class TInterfaceWatcher : public TOnlineWatcher {
 public:
  bool CheckNow() override { return MachineHasNetwork(); }
};

TInterfaceWatcher g_interfaceWatcher;
std::atomic<TOnlineWatcher*> g_watcher{nullptr};

}  // namespace

bool MachineHasNetwork() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool online = false;
  for (ifaddrs* a = list; a && !online; a = a->ifa_next) {
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING) || (a->ifa_flags & IFF_LOOPBACK))
      continue;
    if (a->ifa_addr->sa_family == AF_INET) {
      online = true;
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      // A link-local address alone reaches no further than the cable.
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      online = !IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr);
    }
  }
  ::freeifaddrs(list);
  return online;
}

void SetOnlineWatcher(TOnlineWatcher* watcher) { g_watcher.store(watcher); }

bool IsOnline() {
  TOnlineWatcher* w = g_watcher.load();
  return (w ? *w : static_cast<TOnlineWatcher&>(g_interfaceWatcher)).CheckNow();
}

Tconform& conform() {
  static Tconform form;
  return form;
}

bool ConnectionCheck(const std::string& reason, bool ask) { return conform().ConnectionCheck(reason, ask); }

bool Tconform::ConnectionCheck(const std::string& reason, bool ask) {
  // The settings and the window belong to the main thread.
  bool result = false;
  MainThreadExecutor::Instance().RunAndWait([&] { result = CheckOnMain(reason, ask); });
  return result;
}

// Under Always Confirm every check that may ask asks. A check that may not ask (the download
// dispatcher's) serves requests that were confirmed when they were accepted: it goes by the
// settings and the machine's state, as without Always Confirm; refusing it would stop every
// download for good.
bool Tconform::CheckOnMain(const std::string& reason, bool ask) {
  bool result = false;
  if (!AlwaysConfirm || !ask) result = AssumeOnline || IsOnline();
  if (!result && ask) {
    state_.LinesVisible = true;
    state_.CheckBoxVisible = true;
    state_.CheckBoxChecked = false;
    state_.Caption = "Connection Required for " + reason;
    state_.FirstButton = ProceedButtonText;
    state_.SecondButton = AbortButtonText;
    result = ShowModalWhenFree();
    // "Don't ask this again" takes effect only with "Proceed with Operation": Abort, or an
    // unticked box, leaves both settings as they were.
    if (result && state_.CheckBoxChecked) StoreDontAskAgain();
    state_.LinesVisible = false;
    state_.CheckBoxVisible = false;
    state_.CheckBoxChecked = false;
  }
  return result;
}

bool Tconform::AskQuestion(const std::string& caption, const std::string& text, const std::string& firstButton,
                           const std::string& secondButton) {
  bool result = false;
  MainThreadExecutor::Instance().RunAndWait([&] {
    state_.Caption = caption;
    state_.CustText = text;
    state_.CustTextVisible = true;
    state_.FirstButton = firstButton;
    state_.SecondButton = secondButton;
    state_.ButtonsBelowText = true;
    state_.Height = QuestionHeight;
    result = ShowModalWhenFree();
    state_.Height = ConformHeight;
    state_.CustTextVisible = false;
    state_.ButtonsBelowText = false;
    state_.ButtonTop = ButtonTopDefault;
  });
  return result;
}

bool Tconform::ShowModalWhenFree() {
  // Another question is open further up this thread's stack (its modal loop runs ours):
  // wait for it while the loop keeps going.
  MainThreadExecutor::Instance().WaitUntil([this] { return !visible_; });
  visible_ = true;
  int result = crNone;
  try {
    result = view_ ? view_->ShowModal(*this) : ShowThroughDialogs();
  } catch (...) {
    visible_ = false;
    throw;
  }
  visible_ = false;
  return result == crOK;
}

int Tconform::ShowThroughDialogs() {
  std::string text = state_.CustTextVisible ? state_.CustText : "";
  if (state_.LinesVisible) text += std::string(text.empty() ? "" : "\n") + ConformLine1 + "\n" + ConformLine2;
  int answer = Dialogs().MessageBox(text, state_.Caption, mbOKCancel);
  return answer == mrOK ? crOK : crAbort;
}

void Tconform::FormCreate() {
  OnStartupQuestion.Bind(this, [this] { StartupQuestion(); });
}

void Tconform::StartupQuestion() {
  UpdateDatabaseAtStart = AskQuestion("Startup Database Update", state_.CustText, "&Auto Update", "&No");
}

void Tconform::FlatCheckBox1Click(bool checked) { state_.CheckBoxChecked = checked; }

void Tconform::StoreDontAskAgain() {
  AssumeOnline = true;
  AlwaysConfirm = false;
  settingsError_.clear();
  if (OnConnectionSettingsChanged) OnConnectionSettingsChanged();
  if (!SettingsIni) return;
  try {
    SettingsIni->WriteBool("Data", "Auto Connect", AssumeOnline);
    SettingsIni->WriteBool("Data", "Always Confirm", AlwaysConfirm);
  } catch (const EIniFileError& e) {
    // The choice holds for this session; the window can tell the user it was not stored.
    settingsError_ = e.what();
  }
}

void Tconform::HelpBClick() { ShowHelpTopic(ConformHelpTopic); }

}  // namespace quorin
