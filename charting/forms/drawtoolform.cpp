#include "charting/forms/drawtoolform.h"

#include <QCloseEvent>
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
  strip.setColor(QPalette::Window, palette().color(QPalette::Active, QPalette::Highlight));
  ui->Panel1->setPalette(strip);
  ui->Panel2->setStyleSheet(QStringLiteral("QFrame#Panel2 { background: #DBDBDB; }"));
  ui->fontname->SetTTonly(true);

  for (QWidget* panel : {static_cast<QWidget*>(ui->Panel1), static_cast<QWidget*>(ui->Panel2)})
    panel->installEventFilter(this);
  connect(ui->closebutton, &QToolButton::clicked, this, &Tdrawtoolform::closebuttonClick);
  for (TColorButton* b : {ui->colorbox1, ui->colorbox2, ui->fontcolor})
    connect(b, &TColorButton::colorChanged, this, &Tdrawtoolform::colorbox1ColorChange);
  for (QComboBox* c : {static_cast<QComboBox*>(ui->brushstyle), static_cast<QComboBox*>(ui->penstyle),
                       static_cast<QComboBox*>(ui->penwidth), static_cast<QComboBox*>(ui->fontname)})
    connect(c, &QComboBox::currentIndexChanged, this, &Tdrawtoolform::colorbox1ColorChange);
  connect(ui->fontsize, &QComboBox::currentTextChanged, this, &Tdrawtoolform::colorbox1ColorChange);
  for (QToolButton* b : {ui->bold, ui->italic, ui->strike, ui->underline})
    connect(b, &QToolButton::clicked, this, &Tdrawtoolform::boldClick);

  InitDrawFont();
  OnSelectDrawingStyle = [this](const TDrawing& d) { ShowDrawingStyle(d); };
  ShowDrawingStyle(DefaultDrawing);
}

TDrawStyleControls Tdrawtoolform::Controls() const {
  TDrawStyleControls c;
  c.Colour1 = ui->colorbox1->Color();
  c.Colour2 = ui->colorbox2->Color();
  c.BrushStyle = ui->brushstyle->Value();
  c.PenStyle = ui->penstyle->Value();
  c.PenWidthIndex = ui->penwidth->currentIndex();
  c.FontColor = ui->fontcolor->Color();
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
  ui->fontname->setCurrentIndex(c.FontName.empty() ? -1 : ui->fontname->findText(QString::fromLatin1(c.FontName)));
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
  if (!(SettingsHooks.ProgramReady && SettingsHooks.ProgramReady())) return;
  ui->penstyle->setVisible(PenStyleShown(ui->penwidth->currentIndex()));
  TDrawStyleControls c = Controls();
  {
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
  if (windowHandle() != nullptr) windowHandle()->startSystemMove();
}

bool Tdrawtoolform::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && (watched == ui->Panel1 || watched == ui->Panel2)) {
    leftcaptionMouseDown();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorin
