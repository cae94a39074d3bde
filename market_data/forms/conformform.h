// The connection window: shows the question Tconform prepared and answers with its button.
#pragma once

#include <QDialog>
#include <memory>

#include "market_data/connection.h"

namespace Ui {
class TConformForm;
}

namespace quorin {

class TConformForm : public QDialog, public TConformView {
  Q_OBJECT

 public:
  explicit TConformForm(QWidget* parent = nullptr);
  ~TConformForm() override;

  // Shows form.State() modally; crOK for the first button, crAbort for the second or a close.
  int ShowModal(Tconform& form) override;
  // Called once the window is shown and running its loop (tests answer from here).
  std::function<void(TConformForm&)> OnShown;


 private:
  void Apply(const TConformState& state);

  std::unique_ptr<Ui::TConformForm> ui;
  Tconform* form_ = nullptr;
};

}  // namespace quorin
