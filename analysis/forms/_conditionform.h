// The condition writer: the formula of a database filter or of a price alert, checked line by
// line while the user types. One instance, shown and hidden, never freed while the program runs.
#pragma once

#include <QDialog>
#include <memory>

#include "analysis/conditionwriterlogic.h"

namespace Ui {
class TConditionForm;
}

namespace quorin {

class TConditionForm : public QDialog {
  Q_OBJECT

 public:
  explicit TConditionForm(QWidget* parent = nullptr);
  ~TConditionForm() override;

  // Opens the writer on the node; true when it opened it.
  bool EditCondition(const TSourceAddress& node);
  void CheckConditions(bool messages);
  // The edited node follows a deletion; the writer hides when its node went away.
  void SourceDeleted(const TSourceAddress& deleted);
  // A filter whose formula is open was renamed: the caption follows.
  void SourceRenamed(const TSourceAddress& renamed);

  Ui::TConditionForm& Form() { return *ui; }
  TConditionWriterLogic& Logic() { return logic_; }
  // The caption bar's text.
  QString CaptionText() const { return windowTitle(); }

 public slots:
  void condsChange();
  void ValiTimerTimer();
  void SetConditionClick();
  void closebutClick();
  void statusClick();
  void HelpBClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowState();

  std::unique_ptr<Ui::TConditionForm> ui;
  TConditionWriterLogic logic_;
  bool loading_ = false;
};

}  // namespace quorin
