/*
 * Edits the trading rules of one system definition file. EditDefinition loads the file into the
 * widgets and opens the dialog, and Rules later collects the widget values into a definition
 * again. Writing happens only in the accepted handler, through Save, while rejecting just forgets
 * the node. Read and write errors go to StatusText.
 */
#include "analysis/forms/systemdefform.h"

#include <QButtonGroup>
#include <algorithm>
#include <QEvent>
#include <QRadioButton>

#include "market_data/_consts.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "ui_systemdefform.h"

namespace quorin {

namespace {

// Buttons are found by name, prefix plus number, and the number becomes the group id, so "tstyle2"
// has id 2 and the checked id can be stored directly. A number without a button is skipped. The
// group belongs to owner.
QButtonGroup* Group(QWidget& owner, QWidget& box, const char* prefix, int count) {
  auto* group = new QButtonGroup(&owner);
  for (int i = 0; i < count; ++i)
    if (auto* b = box.findChild<QRadioButton*>(QString::fromLatin1(prefix) + QString::number(i))) group->addButton(b, i);
  return group;
}

// A stored value with no matching button falls back to button 0, so a choice is still shown.
void Select(QButtonGroup& group, int id) {
  QAbstractButton* b = group.button(id);
  if (b == nullptr) b = group.button(0);
  if (b != nullptr) b->setChecked(true);
}

// checkedId is -1 when nothing is checked, which would turn into 255 in the byte fields of the
// definition.
int Selected(const QButtonGroup& group) { return std::max(0, group.checkedId()); }

}  // namespace

TSystemDefForm::TSystemDefForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TSystemDefForm>()) {
  ui->setupUi(this);
  setFixedSize(size());
  modes_ = Group(*this, *ui->tstyle, "tstyle", SystemModeCount);
  buyStyles_ = Group(*this, *ui->bexstyle, "bexstyle", EntryStyleCount);
  sellStyles_ = Group(*this, *ui->sexstyle, "sexstyle", EntryStyleCount);
  for (int t = 0; t <= 9; ++t) ui->TimeFrameBox->addItem(QString::fromStdString(TimeframeText(t, 1)));
  connect(ui->FlatButton1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->FlatButton2, &QPushButton::clicked, this, &QDialog::reject);
  // Save must come before the flag is cleared, because it returns at once when no node is held.
  connect(this, &QDialog::accepted, this, [this] {
    Save();
    hasNode_ = false;
  });
  connect(this, &QDialog::rejected, this, [this] { hasNode_ = false; });
  setWindowModality(Qt::ApplicationModal);
  // The widgets start from the initial definition, so they hold usable values before any file is
  // loaded.
  ShowRules(InitialDefinition());
}

TSystemDefForm::~TSystemDefForm() = default;

TSystemDefinition TSystemDefForm::Rules() const {
  // Starting from the initial definition gives fields without a widget their default value.
  TSystemDefinition d = InitialDefinition();
  d.Mode = static_cast<std::uint8_t>(Selected(*modes_));
  d.BuyStyle = static_cast<std::uint8_t>(Selected(*buyStyles_));
  d.SellStyle = static_cast<std::uint8_t>(Selected(*sellStyles_));
  // An index of -1, when no item is selected, becomes timeframe 0.
  d.Timeframe = static_cast<std::uint8_t>(std::clamp(ui->TimeFrameBox->currentIndex(), 0, 9));
  // The casts keep only the low bits, so the widgets' ranges have to fit: up to 255 for these
  // three and 65535 for the shares. An integer 300 here would be stored as 44.
  d.StopLoss = static_cast<std::uint8_t>(ui->stoploss->value());
  d.WorsePrice = static_cast<std::uint8_t>(ui->wprice->value());
  d.Commission = static_cast<std::uint8_t>(ui->commission->value());
  d.Shares = static_cast<std::uint16_t>(ui->shares->value());
  return DefinitionRulesImage(d);
}

void TSystemDefForm::ShowRules(const TSystemDefinition& rules) {
  Select(*modes_, rules.Mode);
  Select(*buyStyles_, rules.BuyStyle);
  Select(*sellStyles_, rules.SellStyle);
  // A timeframe beyond the ten entries is shown as the last one, 9.
  ui->TimeFrameBox->setCurrentIndex(rules.Timeframe <= 9 ? rules.Timeframe : 9);
  // The spin edits keep a stored value inside their ranges.
  ui->stoploss->setValue(rules.StopLoss);
  ui->wprice->setValue(rules.WorsePrice);
  ui->commission->setValue(rules.Commission);
  ui->shares->setValue(rules.Shares);
}

void TSystemDefForm::Load(const TSourceAddress& definition) {
  node_ = definition;
  hasNode_ = true;
  TSystemDefinition d;
  std::string error;
  // A failed read is reported but doesn't stop the loading: the form shows whatever d holds.
  if (!ReadDefinition(d, SourceFileName(definition, false), &error))
    StatusText.Set("The definition could not be read: " + error);
  ShowRules(d);
  // The title names the parent source, the system that the definition belongs to.
  setWindowTitle(QString::fromStdString(SourceCaption(ParentSource(definition)) + " - Definition"));
}

void TSystemDefForm::Save() {
  if (!hasNode_) return;
  // Save runs inside a signal handler, and an exception must not travel through Qt's event code,
  // so it ends here as a status text.
  try {
    WriteDefinition(Rules(), SourceFileName(node_, false));
  } catch (const std::exception& e) {
    StatusText.Set(std::string("The definition could not be saved: ") + e.what());
  }
}

void TSystemDefForm::EditDefinition(const TSourceAddress& definition) {
  Load(definition);
  // Application-modal without a nested event loop: the rest of the program waits for the
  // editor, and the rules are written when it closes with Save.
  open();
  raise();
  activateWindow();
}

void TSystemDefForm::changeEvent(QEvent* event) {
  // The caption's colour follows activation, as the caption bars of the other windows do.
  if (event->type() == QEvent::ActivationChange) {
    QPalette p = ui->Label1->palette();
    p.setColor(QPalette::WindowText, isActiveWindow() ? QColor(255, 0, 0) : QColor(128, 128, 128));
    ui->Label1->setPalette(p);
  }
  QDialog::changeEvent(event);
}

}  // namespace quorin
