/*
 * Supplies the controls for choosing a drawing's brush, pen, font and colour. The style combos
 * draw a sample in each row through TSwatchDelegate, which takes the row number as the style, so
 * the order of their items must match the tables here. The font lists are rebuilt with signals
 * blocked, so refilling them does not look like a user's choice. In the colour button both the
 * swatches and the dialog end in ChooseColor, which emits colorChanged, while SetColor changes the
 * colour silently.
 */
#include "charting/forms/drawpickers.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWidgetAction>

#include "charting/drawtool.h"
#include "charting/forms/qimagesurface.h"

namespace quorin {

namespace {

// A style outside the table gives no brush instead of reading past the array.
Qt::BrushStyle QtBrushStyle(int style) {
  static const Qt::BrushStyle styles[BrushStyleCount] = {
      Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
      Qt::BDiagPattern, Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  return style >= 0 && style < BrushStyleCount ? styles[style] : Qt::NoBrush;
}

Qt::PenStyle QtPenStyle(int style) {
  static const Qt::PenStyle styles[PenStyleCount] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                                     Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
  return style >= 0 && style < PenStyleCount ? styles[style] : Qt::NoPen;
}

// Draws the item's swatch and text where the stored layout's owner-drawn lists put them.
class TSwatchDelegate : public QStyledItemDelegate {
 public:
  TSwatchDelegate(TPickerSwatch swatch, QObject* parent) : QStyledItemDelegate(parent), swatch_(swatch) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The painter is shared with the other rows, so its pen and brush are restored at the end.
    p->save();
    p->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
    const int item = index.row();
    int textLeft = r.left() + 52;
    // Middle of the row for the sample line: with top 0 and bottom 19 this is (3 + 16) / 2 = 9.
    const int m = (r.top() + 3 + r.bottom() - 3) / 2;
    switch (swatch_) {
      case TPickerSwatch::BrushStyle:
        p->setPen(Qt::black);
        p->setBrush(QBrush(Qt::black, QtBrushStyle(item)));
        p->drawRect(QRect(QPoint(r.left() + 3, r.top() + 1), QPoint(r.left() + 42, r.bottom() - 2)));
        // The brush box ends at 42, before the line samples do, so its text starts 4 pixels
        // further left.
        textLeft = r.left() + 48;
        break;
      case TPickerSwatch::PenStyle:
        p->setPen(QPen(Qt::black, 1, QtPenStyle(item)));
        p->drawLine(r.left() + 3, m, r.left() + 48, m);
        break;
      case TPickerSwatch::PenWidth:
        // Row 0 shows a width of 1. The line is shorter than the style sample because Qt's default
        // square caps lengthen it at both ends by half the pen width.
        p->setPen(QPen(Qt::black, item + 1));
        p->drawLine(r.left() + 8, m, r.left() + 43, m);
        break;
    }
    p->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    p->drawText(QRect(textLeft, r.top(), r.right() - textLeft, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                index.data().toString());
    p->restore();
  }

 private:
  TPickerSwatch swatch_;
};

}  // namespace

TSwatchCombo::TSwatchCombo(TPickerSwatch swatch, QWidget* parent) : QComboBox(parent) {
  // Parented to the combo, which therefore deletes the delegate.
  setItemDelegate(new TSwatchDelegate(swatch, this));
}

void Tbrushstylecombo::SelectStyle(int style) { setCurrentIndex(SelectBrushStyleItem(currentIndex(), style)); }

void Tpenstylecombo::SelectStyle(int style) { setCurrentIndex(SelectPenStyleItem(currentIndex(), style)); }

// ---- fonts ----

TFontComboBox::TFontComboBox(QWidget* parent) : QComboBox(parent) {
  setMaxVisibleItems(16);
  Fill();
}

void TFontComboBox::SetTTonly(bool on) {
  ttOnly_ = on;
  Fill();
}

void TFontComboBox::SetUseItemFont(bool on) {
  useItemFont_ = on;
  Fill();
}

// Run by the constructor and again after a setting changes. The earlier choice is not kept: the
// first family in the sorted list becomes current, without a signal.
void TFontComboBox::Fill() {
  QSignalBlocker hold(this);
  clear();
  QStringList families = QFontDatabase::families();
  families.removeAll(QStringLiteral("Default"));
  if (ttOnly_) {
    QStringList scalable;
    for (const QString& f : families)
      if (QFontDatabase::isSmoothlyScalable(f)) scalable << f;
    families = scalable;
  }
  families.sort(Qt::CaseInsensitive);
  addItems(families);
  if (count() > 0) setCurrentIndex(0);
}

std::vector<std::string> TFontComboBox::FontNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < count(); ++i) names.push_back(itemText(i).toLatin1().toStdString());
  return names;
}

TFontSizeComboBox::TFontSizeComboBox(QWidget* parent) : QComboBox(parent) { setEditable(true); }

void TFontSizeComboBox::SetFontName(const std::string& name) {
  QSignalBlocker hold(this);
  // Read before clear, which would empty the edit field.
  const QString text = currentText();
  fontName_ = name;
  clear();
  if (!name.empty()) {
    const QString family = TextToQString(name);
    std::vector<int> sizes;
    for (int s : QFontDatabase::pointSizes(family)) sizes.push_back(s);
    for (const std::string& s : FontSizeItems(QFontDatabase::isSmoothlyScalable(family), sizes))
      addItem(QString::fromStdString(s));
  }
  // The order matters: selecting an index rewrites the edit field, so the text goes in last. A
  // typed 13 that the new font does not list gives index -1 but still shows as 13.
  setCurrentIndex(findText(text));
  setEditText(text);
}

// ---- colours ----

TColorButton::TColorButton(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(this);
  auto* grid = new QWidget(menu);
  auto* layout = new QGridLayout(grid);
  layout->setSpacing(1);
  layout->setContentsMargins(2, 2, 2, 2);
  for (int i = 0; i < PaletteColorCount; ++i) {
    auto* swatch = new QToolButton(grid);
    swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
    swatch->setAutoRaise(true);
    swatch->setFixedSize(16, 16);
    QPixmap pm(12, 12);
    pm.fill(ToQColor(PaletteColors[static_cast<std::size_t>(i)]));
    swatch->setIcon(QIcon(pm));
    const TColor c = PaletteColors[static_cast<std::size_t>(i)];
    connect(swatch, &QToolButton::clicked, this, [this, menu, c] {
      // Clicking a widget embedded in a menu does not close the menu by itself.
      menu->close();
      ChooseColor(c);
    });
    // Five swatches to a row: number 7 lands in row 1, column 2. The Other button takes row 4, so
    // the swatches have rows 0 to 3, room for 20 colours.
    layout->addWidget(swatch, i / 5, i % 5);
  }
  auto* other = new QToolButton(grid);
  other->setText(tr("&Other"));
  other->setAutoRaise(true);
  connect(other, &QToolButton::clicked, this, [this, menu] {
    menu->close();
    ChooseOther();
  });
  layout->addWidget(other, 4, 0, 1, 5);
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(grid);
  menu->addAction(action);
  setMenu(menu);
  Repaint();
}

void TColorButton::SetColor(TColor color) {
  color_ = color;
  Repaint();
}

void TColorButton::ChooseColor(TColor color) {
  SetColor(color);
  emit colorChanged();
}

void TColorButton::ChooseOther() {
  // Qt keeps the custom colours for the whole program, so they are reset to white before each
  // opening.
  for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, Qt::white);
  QColor c = QColorDialog::getColor(ToQColor(color_), this);
  // An invalid colour means the dialog was cancelled: the old colour stays and no signal goes out.
  if (!c.isValid()) return;
  // Red goes into the lowest byte: red 255, green 128, blue 0 becomes 0x0080FF.
  ChooseColor(static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
              static_cast<TColor>(c.blue()) << 16);
}

void TColorButton::Repaint() {
  QPixmap pm(16, 12);
  pm.fill(ToQColor(color_));
  setIcon(QIcon(pm));
}

}  // namespace quorin
