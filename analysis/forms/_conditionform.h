// The condition writer: the formula of a database filter or of a price alert, checked line by
// line while the user types. One instance, shown and hidden, never freed while the program runs.
#pragma once

#include <QDialog>
#include <QSyntaxHighlighter>
#include <memory>
#include <string>
#include <vector>

class QCompleter;
class QStringListModel;

#include "analysis/conditionwriterlogic.h"

namespace Ui {
class TConditionForm;
}

namespace quorin {

// The writer's colouring: the node's keywords in blue, numbers in teal. Every printable
// character belongs to a word, so "LASTCLOSE>1" is one word and is not coloured.
class TConditionHighlighter : public QSyntaxHighlighter {
 public:
  explicit TConditionHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}
  void SetKeywords(const std::vector<std::string>& keywords);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QStringList keywords_;
};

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
  TConditionHighlighter& Highlight() { return *highlight_; }
  // The completion list: the node's keywords, offered for the word being typed.
  QCompleter& Proposals() { return *proposals_; }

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
  // The word before the cursor, up to a blank or one of the token end characters "()[].".
  QString WordBeforeCursor() const;
  void Propose();
  void InsertProposal(const QString& word);

  std::unique_ptr<Ui::TConditionForm> ui;
  TConditionHighlighter* highlight_ = nullptr;
  QCompleter* proposals_ = nullptr;
  QStringListModel* proposalItems_ = nullptr;
  TConditionWriterLogic logic_;
  bool loading_ = false;
};

}  // namespace quorin
