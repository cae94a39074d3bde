// Questions and input boxes asked from the logic. The shell installs an implementation with
// real dialogs; tests install one that answers directly. Until one is installed, every
// question is answered as if the user cancelled it, so a logic routine never blocks waiting
// for a window that does not exist.
#pragma once

#include <string>

namespace quorin {

// Buttons offered and the button chosen, numbered as the stored texts of the program expect.
enum TMessageButtons : int { mbOK = 0, mbOKCancel = 1, mbYesNoCancel = 3, mbYesNo = 4 };
enum TModalResult : int { mrNone = 0, mrOK = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // Shows caption, prompt and an edit box holding defaultText. True with the edited text when
  // the user confirms; false (text unchanged) when the box is cancelled.
  virtual bool InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultText,
                        std::string& text) = 0;
  // Returns the TModalResult of the button chosen.
  virtual int MessageBox(const std::string& text, const std::string& caption, int buttons) = 0;
};

// The process-wide instance (never null). SetDialogs(nullptr) brings back the cancelling one.
TDialogs& Dialogs();
void SetDialogs(TDialogs* dialogs);

// Installs dialogs for a scope and puts the previous ones back afterwards.
class TScopedDialogs {
 public:
  explicit TScopedDialogs(TDialogs& dialogs);
  ~TScopedDialogs();
  TScopedDialogs(const TScopedDialogs&) = delete;
  TScopedDialogs& operator=(const TScopedDialogs&) = delete;

 private:
  TDialogs* previous_;
};

}  // namespace quorin
