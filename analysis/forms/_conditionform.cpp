#include "analysis/forms/_conditionform.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPalette>

#include "platform/help.h"
#include "ui__conditionform.h"

namespace quorin {

namespace {
QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
}  // namespace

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
}

TConditionForm::~TConditionForm() = default;

bool TConditionForm::EditCondition(const TSourceAddress& node) {
  const TConditionOpen result = logic_.Open(node, isVisible());
  if (result == TConditionOpen::AlreadyShown) {
    raise();
    activateWindow();
  }
  if (result != TConditionOpen::Opened) return false;
  loading_ = true;
  ui->conds->setPlainText(Text(logic_.Text()));
  loading_ = false;
  setWindowTitle(Text(logic_.Caption));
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
}

void TConditionForm::ValiTimerTimer() { CheckConditions(true); }

void TConditionForm::SetConditionClick() {
  logic_.SetText(ui->conds->toPlainText().toLatin1().toStdString());
  ui->SetCondition->setEnabled(false);
  const bool close = logic_.Save();
  ShowState();
  if (close) {
    setResult(QDialog::Accepted);
    this->close();
  }
}

void TConditionForm::closebutClick() {
  setResult(QDialog::Rejected);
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
  if (watched == ui->status && event->type() == QEvent::MouseButtonRelease) statusClick();
  return QDialog::eventFilter(watched, event);
}

}  // namespace quorin
