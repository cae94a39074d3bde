/*
 * Keeps the strip's controls and the current drawing style in step, in both directions. A change
 * made by the user ends in colorbox1ColorChange, which reads the controls into a
 * TDrawStyleControls and hands it to ApplyDrawStyle. In the other direction OnSelectDrawingStyle
 * leads to ShowDrawingStyle, which fills the controls from a drawing. The holding_ flag is set
 * while that happens, because filling the combo boxes raises the same signals as the user does.
 * The window registers itself in that global routine, so the destructor has to clear it.
 */
#include "charting/forms/drawtoolform.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QFontInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QMouseEvent>
#include <QWindow>

#include "charting/forms/drawpickers.h"
#include "market_data/settings.h"
#include "market_data/windowevents.h"
#include "platform/dialogs.h"
#include "ui_drawtoolform.h"

namespace quorin {

Tdrawtoolform::Tdrawtoolform(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tdrawtoolform>()) {
  ui->setupUi(this);
  FormCreate();
}

Tdrawtoolform::~Tdrawtoolform() {
  // The palette's routine must not outlive it.
  OnSelectDrawingStyle = nullptr;
}

void Tdrawtoolform::FormCreate() {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedHeight(height());
  QPalette strip = ui->Panel1->palette();
  // The colour is taken from the Active group and set for all groups, so the strip does not fade
  // when the palette loses the focus.
  strip.setColor(QPalette::Window, palette().color(QPalette::Active, QPalette::Highlight));
  ui->Panel1->setPalette(strip);
  ui->Panel2->setStyleSheet(QStringLiteral("QFrame#Panel2 { background: #DBDBDB; }"));
  ui->fontname->SetTTonly(true);

  // The window has no frame to drag it by; presses on the two panels reach eventFilter, which
  // starts the move.
  for (QWidget* panel : {static_cast<QWidget*>(ui->Panel1), static_cast<QWidget*>(ui->Panel2)})
    panel->installEventFilter(this);
  connect(ui->closebutton, &QToolButton::clicked, this, &Tdrawtoolform::closebuttonClick);
  for (TColorButton* b : {ui->colorbox1, ui->colorbox2, ui->fontcolor})
    connect(b, &TColorButton::colorChanged, this, &Tdrawtoolform::colorbox1ColorChange);
  // currentIndexChanged is also raised when code sets the index, so SetControls must run with
  // holding_ on. SetColor on the colour buttons raises nothing.
  for (QComboBox* c : {static_cast<QComboBox*>(ui->brushstyle), static_cast<QComboBox*>(ui->penstyle),
                       static_cast<QComboBox*>(ui->penwidth), static_cast<QComboBox*>(ui->fontname)})
    connect(c, &QComboBox::currentIndexChanged, this, &Tdrawtoolform::colorbox1ColorChange);
  // The size box is editable, so this fires on each keystroke and half-typed text gets as far as
  // ApplyDrawStyle.
  connect(ui->fontsize, &QComboBox::currentTextChanged, this, &Tdrawtoolform::colorbox1ColorChange);
  for (QToolButton* b : {ui->bold, ui->italic, ui->strike, ui->underline})
    connect(b, &QToolButton::clicked, this, &Tdrawtoolform::boldClick);

  // Must come before ShowDrawingStyle: SetControls reads DrawFont.Name for the size list and for
  // the substitute font.
  InitDrawFont();
  OnSelectDrawingStyle = [this](const TDrawing& d) { ShowDrawingStyle(d); };
  ShowDrawingStyle(DefaultDrawing);
}

namespace {

// A picture of the drawing kind named by the action's last digit, for actions without one.
QIcon DrawingKindIcon(int kind) {
  // A kind without a case below leaves the picture fully transparent, but still yields an icon.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1));
  switch (kind) {
    case dkTrendLine: p.drawLine(2, 13, 13, 2); break;
    case dkText: {
      QFont f("Arial");
      f.setPixelSize(13);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "T");
      break;
    }
    case dkEllipse: p.drawEllipse(1, 4, 13, 8); break;
    case dkRectangle: p.drawRect(2, 4, 11, 8); break;
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle; the two arcs
    // sit side by side from x 0 and x 7.
    case dkCycleLines: p.drawArc(0, 4, 8, 16, 0, 180 * 16); p.drawArc(7, 4, 8, 16, 0, 180 * 16); break;
    case dkFibRetracement:
      for (int y : {2, 6, 9, 13}) p.drawLine(1, y, 14, y);
      break;
    case dkFibTimeZones:
      for (int x : {1, 3, 6, 11}) p.drawLine(x, 1, x, 14);
      break;
    default: break;
  }
  return QIcon(pm);
}

}  // namespace

void Tdrawtoolform::SetDrawingActions(const QList<QAction*>& actions) {
  for (QAction* a : actions) {
    // Skipping actions already on the bar lets this be called again without doubling the buttons.
    if (!a || ui->ActionToolBar1->actions().contains(a)) continue;
    const QString name = a->objectName();
    // A name ending in "3" gives kind 3; a last character that is no digit gives 0.
    if (a->icon().isNull() && !name.isEmpty()) a->setIcon(DrawingKindIcon(name.right(1).toInt()));
    if (a->toolTip().isEmpty()) a->setToolTip(a->text().remove('&'));
    ui->ActionToolBar1->addAction(a);
  }
  // All seven kinds side by side: with the style's larger icons the bar would hide the last
  // ones behind its extension button. The bar keeps clear of the picture at the top row.
  QToolBar* bar = ui->ActionToolBar1;
  // Set before sizeHint is read below, since the hint depends on the icon size.
  bar->setIconSize(QSize(16, 16));
  bar->setMovable(false);
  bar->setFloatable(false);
  // With the bar at x 10 and the picture at x 200 the room is 188, leaving a gap of 2 pixels.
  const int room = ui->Image1->x() - bar->x() - 2;
  bar->resize(std::min(bar->sizeHint().width(), room), bar->height());
}

TDrawStyleControls Tdrawtoolform::Controls() const {
  TDrawStyleControls c;
  c.Colour1 = ui->colorbox1->Color();
  c.Colour2 = ui->colorbox2->Color();
  c.BrushStyle = ui->brushstyle->Value();
  c.PenStyle = ui->penstyle->Value();
  // The index, not the width: index 0 stands for width 1.
  c.PenWidthIndex = ui->penwidth->currentIndex();
  c.FontColor = ui->fontcolor->Color();
  // An empty name means no family is selected; colorbox1ColorChange then leaves the size list
  // alone.
  c.FontName = ui->fontname->currentIndex() >= 0 ? ui->fontname->currentText().toLatin1().toStdString() : "";
  c.FontSizeText = ui->fontsize->currentText().toLatin1().toStdString();
  c.Bold = ui->bold->isChecked();
  c.Italic = ui->italic->isChecked();
  c.Strike = ui->strike->isChecked();
  c.Underline = ui->underline->isChecked();
  return c;
}

void Tdrawtoolform::SetControls(const TDrawStyleControls& c) {
  ui->colorbox1->SetColor(c.Colour1);
  ui->colorbox2->SetColor(c.Colour2);
  ui->brushstyle->setCurrentIndex(c.BrushStyle);
  ui->penstyle->setCurrentIndex(c.PenStyle);
  ui->penwidth->setCurrentIndex(c.PenWidthIndex);
  ui->fontcolor->SetColor(c.FontColor);
  int font = c.FontName.empty() ? -1 : ui->fontname->findText(QString::fromLatin1(c.FontName));
  // A font name this screen lacks is drawn in the family the system puts in its place: the box
  // names that one rather than showing nothing.
  if (font < 0) font = ui->fontname->findText(QFontInfo(QFont(QString::fromLatin1(DrawFont.Name))).family());
  ui->fontname->setCurrentIndex(font);
  // The size text goes in after the list has been set for its font, so the text from the style is
  // what the edit ends up with.
  ui->fontsize->SetFontName(DrawFont.Name);
  ui->fontsize->setEditText(QString::fromStdString(c.FontSizeText));
  ui->bold->setChecked(c.Bold);
  ui->italic->setChecked(c.Italic);
  ui->strike->setChecked(c.Strike);
  ui->underline->setChecked(c.Underline);
}

void Tdrawtoolform::boldClick() { colorbox1ColorChange(); }

void Tdrawtoolform::colorbox1ColorChange() {
  if (holding_) return;
  // Both the hook and its answer are tested, so changes made during start-up, before the hook is
  // installed, do not restyle anything.
  if (!(SettingsHooks.ProgramReady && SettingsHooks.ProgramReady())) return;
  ui->penstyle->setVisible(PenStyleShown(ui->penwidth->currentIndex()));
  TDrawStyleControls c = Controls();
  {
    // Changing the size list can alter the box's text and so raise currentTextChanged; the flag
    // stops that from re-entering here. The style in c was read before, so it keeps the user's
    // size.
    holding_ = true;
    if (!c.FontName.empty()) ui->fontsize->SetFontName(c.FontName);
    holding_ = false;
  }
  try {
    ApplyDrawStyle(c);
  } catch (const EConvertError& e) {
    Dialogs().MessageBox(e.what(), "Error", mbOK);
  }
}

void Tdrawtoolform::ShowDrawingStyle(TDrawing drawing) {
  // Starts from what the controls show now; if DrawStyleOf returns false, they stay untouched.
  TDrawStyleControls c = Controls();
  if (!DrawStyleOf(drawing, ui->fontname->FontNames(), c)) return;
  holding_ = true;
  SetControls(c);
  holding_ = false;
}

void Tdrawtoolform::VisibleTop() {
  show();
  raise();
}

void Tdrawtoolform::closebuttonClick() { hide(); }

void Tdrawtoolform::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

// Called from showEvent as well as hideEvent, so listeners hear of both changes.
void Tdrawtoolform::FormHide() { OnWindowVisibilityChanged.Raise(this); }

void Tdrawtoolform::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormHide();
}

void Tdrawtoolform::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  FormHide();
}

void Tdrawtoolform::leftcaptionMouseDown() {
  // windowHandle is null until the native window exists; the window system carries out the move
  // itself.
  if (windowHandle() != nullptr) windowHandle()->startSystemMove();
}

bool Tdrawtoolform::eventFilter(QObject* watched, QEvent* event) {
  // The button is not checked, so a press of any mouse button drags; returning true keeps the
  // press from the panel.
  if (event->type() == QEvent::MouseButtonPress && (watched == ui->Panel1 || watched == ui->Panel2)) {
    leftcaptionMouseDown();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorin
