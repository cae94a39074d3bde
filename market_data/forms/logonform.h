// The logon window: user name and password of one service account. The logic lives in
// TLogonDialog; the window forwards its edits and shows the Logon button's state.
#pragma once

#include <QDialog>
#include <memory>

#include "market_data/logon.h"

namespace Ui {
class TLogonForm;
}

namespace quorin {

class TLogonForm : public QDialog {
  Q_OBJECT

 public:
  explicit TLogonForm(TLogonRecord& record, QWidget* parent = nullptr);
  ~TLogonForm() override;

  const TLogonDialog& Dialog() const { return dialog_; }

 private:
  void Refresh();
  void EnterPressed();

  std::unique_ptr<Ui::TLogonForm> ui;
  TLogonDialog dialog_;
};

// Makes TLogonForm the window of ShowLogonDialog.
void InstallLogonForm();

}  // namespace quorin
