/*
 * Keeps one atomic pointer to the installed dialogs and, while it is null, hands out a built-in
 * object that answers at once without asking.
 */
#include "platform/dialogs.h"

#include <atomic>

namespace quorin {

namespace {

class TCancellingDialogs : public TDialogs {
 public:
  bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  int MessageBox(const std::string&, const std::string&, int buttons) override {
    return buttons == mbOK ? mrOK : buttons == mbYesNo ? mrNo : mrCancel;
  }
};

TCancellingDialogs g_cancelling;
std::atomic<TDialogs*> g_dialogs{nullptr};

}  // namespace

TDialogs& Dialogs() {
  TDialogs* d = g_dialogs.load();
  return d ? *d : g_cancelling;
}

void SetDialogs(TDialogs* dialogs) { g_dialogs.store(dialogs); }

// Saves the raw pointer rather than Dialogs(), so that "none installed" is restored as null.
TScopedDialogs::TScopedDialogs(TDialogs& dialogs) : previous_(g_dialogs.load()) { SetDialogs(&dialogs); }

TScopedDialogs::~TScopedDialogs() { SetDialogs(previous_); }

}  // namespace quorin
