// The summary window of a system evaluation: a resizable window with only its caption; the
// program creates it at start and nothing shows it yet.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TSystemSummaryForm;
}

namespace quorin {

class TSystemSummaryForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSystemSummaryForm(QWidget* parent = nullptr);
  ~TSystemSummaryForm() override;

 private:
  std::unique_ptr<Ui::TSystemSummaryForm> ui;
};

}  // namespace quorin
