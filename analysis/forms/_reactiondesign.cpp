/*
 * Edits the actions of one alert: four check boxes and a decay value that mirror logic_.State.
 * ShowReaction copies a state into the widgets, and from then on OpGridClick copies the widgets
 * back on each change and reports through logic_. Closing only hides the window after telling
 * logic_, so the same instance serves the next alert.
 */
#include "analysis/forms/_reactiondesign.h"

#include <QCloseEvent>

#include "ui__reactiondesign.h"

namespace quorin {

Treactiondesigner::Treactiondesigner(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::Treactiondesigner>()) {
  ui->setupUi(this);
  setFixedSize(170, 280);
  setFont(QFont(QStringLiteral("Arial"), -1));
  QFont f = font();
  // The pixel size replaces the default point size, so the text doesn't grow with the screen's dpi
  // inside the fixed window.
  f.setPixelSize(16);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(219, 219, 219));
  setPalette(p);
  setAutoFillBackground(true);
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(ui->OpChart), static_cast<QAbstractButton*>(ui->OpGrid),
                             static_cast<QAbstractButton*>(ui->SoundAl), static_cast<QAbstractButton*>(ui->PopAl)})
    connect(b, &QAbstractButton::toggled, this, &Treactiondesigner::OpGridClick);
  connect(ui->DecayBox, &QSpinBox::valueChanged, this, &Treactiondesigner::OpGridClick);
}

Treactiondesigner::~Treactiondesigner() = default;

// Closed() has to run before Fill, which replaces the node it refers to. The filling_ flag matters
// because setChecked emits toggled: with both boxes clear and a state that sets OpenChart and
// OpenTable, the first toggle would read OpGrid as unchecked and store OpenTable as false before
// it was shown. The new callback is attached only after the widgets are set.
void Treactiondesigner::ShowReaction(const TReactionDesignerState& state, TDesignerChange onChange) {
  // Moving on to another alert ends the editing of the shown one, which is armed again.
  if (isVisible() && logic_.HasNode() && !SameSource(logic_.State.Node, state.Node)) logic_.Closed();
  filling_ = true;
  logic_.Fill(state, nullptr);
  setWindowTitle(QString::fromLatin1(state.Caption.data(), static_cast<int>(state.Caption.size())));
  ui->OpChart->setChecked(logic_.State.OpenChart);
  ui->OpGrid->setChecked(logic_.State.OpenTable);
  ui->SoundAl->setChecked(logic_.State.SoundAlert);
  ui->PopAl->setChecked(logic_.State.PopupAlert);
  ui->DecayBox->setValue(logic_.State.Decay);
  logic_.OnChange = std::move(onChange);
  filling_ = false;
  show();
  raise();
}

// On false the caller's event is left untouched.
bool Treactiondesigner::DesignerNode(TSourceAddress& event) const {
  if (!isVisible() || !logic_.HasNode()) return false;
  event = logic_.State.Node;
  return true;
}

void Treactiondesigner::Bind(TReactionWindowHooks& hooks) {
  hooks.ShowDesigner = [this](const TReactionDesignerState& s, TDesignerChange change) {
    ShowReaction(s, std::move(change));
  };
  hooks.DesignerNode = [this](TSourceAddress& event) { return DesignerNode(event); };
  // A plain hide() sends no close event, so logic_.Closed() doesn't run on this path.
  hooks.HideDesigner = [this] { hide(); };
}

void Treactiondesigner::OpGridClick() {
  if (filling_) return;
  logic_.State.OpenChart = ui->OpChart->isChecked();
  logic_.State.OpenTable = ui->OpGrid->isChecked();
  logic_.State.SoundAlert = ui->SoundAl->isChecked();
  logic_.State.PopupAlert = ui->PopAl->isChecked();
  logic_.State.Decay = ui->DecayBox->value();
  logic_.Changed(this);
}

void Treactiondesigner::closeEvent(QCloseEvent* event) {
  logic_.Closed();
  event->ignore();
  hide();
}

}  // namespace quorin
