/*
 * Shows the condition writer's logic in a dialog and feeds it the editor's text. EditCondition
 * loads a node, condsChange passes on the edits, and ShowState copies the resulting status, colour
 * and button state back; the delayed check comes in through OnChecked. The node's keywords feed
 * both the highlighter and the completion popup. Closing only hides the window, after the logic
 * has been told, so the same instance serves the next node.
 */
#include "analysis/forms/_conditionform.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCompleter>
#include <QKeyEvent>
#include <QPalette>
#include <QStringListModel>
#include <QTextCursor>

#include "platform/help.h"
#include "ui__conditionform.h"

namespace quorin {

namespace {
// The logic holds formulas as Latin-1 bytes and the editor's text is converted back the same way,
// so characters outside Latin-1 do not survive the round trip.
QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
bool IsTokenEnd(QChar c) { return c.isSpace() || QStringLiteral("()[].").contains(c); }
}  // namespace

void TConditionHighlighter::SetKeywords(const std::vector<std::string>& keywords) {
  keywords_.clear();
  for (const std::string& k : keywords) keywords_ << Text(k);
  // Qt recolours text by itself only when it is edited; without this, text on show would keep the
  // old keywords' colours.
  rehighlight();
}

// Qt calls this for one line at a time. In "LASTCLOSE > 10" the first word turns blue if it is a
// keyword, ">" stays uncoloured and "10" turns teal.
void TConditionHighlighter::highlightBlock(const QString& text) {
  QTextCharFormat keyword;
  keyword.setForeground(QColor(0, 0, 255));
  QTextCharFormat number;
  number.setForeground(QColor(0, 128, 128));
  int i = 0;
  const int n = static_cast<int>(text.size());
  while (i < n) {
    if (!text[i].isPrint() || text[i].isSpace()) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && text[j].isPrint() && !text[j].isSpace()) ++j;
    const QString word = text.mid(i, j - i);
    bool isNumber = false;
    word.toDouble(&isNumber);
    if (isNumber) setFormat(i, j - i, number);
    else if (keywords_.contains(word, Qt::CaseInsensitive)) setFormat(i, j - i, keyword);
    i = j;
  }
}

TConditionForm::TConditionForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TConditionForm>()) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setFixedHeight(height());
  ui->conds->setLineWrapMode(QPlainTextEdit::NoWrap);
  ui->status->installEventFilter(this);
  connect(ui->conds, &QPlainTextEdit::textChanged, this, &TConditionForm::condsChange);
  connect(ui->SetCondition, &QPushButton::clicked, this, &TConditionForm::SetConditionClick);
  connect(ui->closebut, &QPushButton::clicked, this, &TConditionForm::closebutClick);
  connect(ui->HelpB, &QPushButton::clicked, this, &TConditionForm::HelpBClick);
  logic_.OnChecked = [this] { ShowState(); };
  // Owned by the document it is attached to; the completer and its model belong to the form.
  highlight_ = new TConditionHighlighter(ui->conds->document());
  proposalItems_ = new QStringListModel(this);
  proposals_ = new QCompleter(proposalItems_, this);
  proposals_->setWidget(ui->conds);
  proposals_->setCaseSensitivity(Qt::CaseInsensitive);
  proposals_->setCompletionMode(QCompleter::PopupCompletion);
  proposals_->setMaxVisibleItems(4);
  connect(proposals_, qOverload<const QString&>(&QCompleter::activated), this, &TConditionForm::InsertProposal);
}

// Defined here because destroying the unique_ptr needs the complete Ui class, which the header
// only declares.
TConditionForm::~TConditionForm() = default;

bool TConditionForm::EditCondition(const TSourceAddress& node) {
  // Visibility has to be read before show(), since the logic saves or refuses only for a shown
  // window.
  const TConditionOpen result = logic_.Open(node, isVisible());
  if (result == TConditionOpen::AlreadyShown) {
    raise();
    activateWindow();
  }
  if (result != TConditionOpen::Opened) return false;
  // setPlainText emits textChanged; the flag keeps loading from counting as an edit, which would
  // start the delayed check and the proposals.
  loading_ = true;
  ui->conds->setPlainText(Text(logic_.Text()));
  loading_ = false;
  setWindowTitle(Text(logic_.Caption));
  // The keywords and the completion items are the node's words.
  highlight_->SetKeywords(logic_.Keywords);
  QStringList items;
  for (const std::string& k : logic_.Keywords) items << Text(k);
  proposalItems_->setStringList(items);
  ui->SetCondition->setText(Text(logic_.ButtonCaption));
  ui->closebut->setVisible(logic_.DiscardVisible);
  ShowState();
  show();
  raise();
  activateWindow();
  ui->conds->setFocus();
  return true;
}

void TConditionForm::CheckConditions(bool messages) {
  logic_.SetText(ui->conds->toPlainText().toLatin1().toStdString());
  logic_.Check(messages);
  ShowState();
}

void TConditionForm::SourceDeleted(const TSourceAddress& deleted) {
  // hide() bypasses closeEvent; the logic has already let go of the node.
  if (logic_.SourceDeleted(deleted)) hide();
}

void TConditionForm::SourceRenamed(const TSourceAddress& renamed) {
  if (logic_.SourceRenamed(renamed)) setWindowTitle(Text(logic_.Caption));
}

void TConditionForm::ShowState() {
  ui->status->setText(Text(logic_.Status));
  QPalette p = ui->status->palette();
  p.setColor(QPalette::Text, logic_.StatusColor == TConditionColor::Green ? QColor(0, 128, 0) : QColor(255, 0, 0));
  ui->status->setPalette(p);
  ui->SetCondition->setEnabled(logic_.SaveEnabled);
  ui->SetCondition->setToolTip(
      logic_.HintShown ? QStringLiteral("Conditions which are already met would not make sense for an alert") : QString());
}

void TConditionForm::condsChange() {
  if (loading_) return;
  logic_.TextChanged(ui->conds->toPlainText().toLatin1().toStdString());
  ShowState();
  Propose();
}

// In "(LASTC" with the cursor at the end the scan stops at the bracket and gives "LASTC"; right
// after a blank the word is empty.
QString TConditionForm::WordBeforeCursor() const {
  const QTextCursor cursor = ui->conds->textCursor();
  const QString line = cursor.block().text();
  int end = cursor.positionInBlock();
  int start = end;
  while (start > 0 && !IsTokenEnd(line[start - 1])) --start;
  return line.mid(start, end - start);
}

void TConditionForm::Propose() {
  if (!ui->conds->hasFocus() && !isVisible()) return;
  const QString word = WordBeforeCursor();
  if (word.isEmpty() || proposalItems_->rowCount() == 0) {
    proposals_->popup()->hide();
    return;
  }
  proposals_->setCompletionPrefix(word);
  // Nothing is offered when the sole match is already typed in full, whatever its case.
  if (proposals_->completionCount() == 0 ||
      (proposals_->completionCount() == 1 && proposals_->currentCompletion().compare(word, Qt::CaseInsensitive) == 0)) {
    proposals_->popup()->hide();
    return;
  }
  QRect at = ui->conds->cursorRect();
  at.setWidth(262);
  proposals_->complete(at);
}

void TConditionForm::InsertProposal(const QString& word) {
  QTextCursor cursor = ui->conds->textCursor();
  const int typed = static_cast<int>(WordBeforeCursor().size());
  // Selects the typed part so that the insertion replaces it: "lastc" becomes "LASTCLOSE" instead
  // of getting the word appended.
  cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, typed);
  cursor.insertText(word);
  ui->conds->setTextCursor(cursor);
}

void TConditionForm::ValiTimerTimer() { CheckConditions(true); }

void TConditionForm::SetConditionClick() {
  logic_.SetText(ui->conds->toPlainText().toLatin1().toStdString());
  ui->SetCondition->setEnabled(false);
  const bool close = logic_.Save();
  ShowState();
  // Only a saved alert closes the window; a saved filter stays open for more edits.
  if (close) {
    setResult(QDialog::Accepted);
    this->close();
  }
}

void TConditionForm::closebutClick() {
  setResult(QDialog::Rejected);
  // The text is not saved, but closeEvent still arms the alert again.
  close();
}

void TConditionForm::statusClick() { ui->conds->setFocus(); }

void TConditionForm::HelpBClick() { ShowHelpTopic("html/6conditions0.htm"); }

void TConditionForm::closeEvent(QCloseEvent* event) {
  logic_.Closed();
  event->ignore();
  hide();  // kept for the next condition
}

void TConditionForm::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) ShowHelpTopic("html/4events0.htm");
  QDialog::keyReleaseEvent(event);
}

bool TConditionForm::eventFilter(QObject* watched, QEvent* event) {
  // The click is only observed: the event still goes on to the base class and, unless that
  // consumes it, to the status widget.
  if (watched == ui->status && event->type() == QEvent::MouseButtonRelease) statusClick();
  return QDialog::eventFilter(watched, event);
}

}  // namespace quorin
