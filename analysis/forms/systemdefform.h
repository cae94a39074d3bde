// The definition editor of a trading system: the rules of the definition image (mode, entry
// styles, timeframe, stop loss, worse price, commission, shares), edited modally. Saving writes
// a fresh image of the rules only, so the criteria stay where they live: in the children.
#pragma once

#include <QDialog>
#include <memory>

#include "analysis/systemdef.h"

class QButtonGroup;

namespace Ui {
class TSystemDefForm;
}

namespace quorin {

class TSystemDefForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSystemDefForm(QWidget* parent = nullptr);
  ~TSystemDefForm() override;

  // Fills the controls from the definition node's image (defaults when missing or damaged) and
  // shows the window modally; when it closes with Save, the rules are written back.
  void EditDefinition(const TSourceAddress& definition);
  // The steps of EditDefinition without the modal loop.
  void Load(const TSourceAddress& definition);
  void Save();

  // The controls as a definition (the lists left empty) and the other way round.
  TSystemDefinition Rules() const;
  void ShowRules(const TSystemDefinition& rules);

  Ui::TSystemDefForm& Form() { return *ui; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  std::unique_ptr<Ui::TSystemDefForm> ui;
  QButtonGroup* modes_;
  QButtonGroup* buyStyles_;
  QButtonGroup* sellStyles_;
  TSourceAddress node_;
  bool hasNode_ = false;
};

}  // namespace quorin
