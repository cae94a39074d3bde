// The drawing palette's pickers: drop-down lists that draw their own items (brush style, pen
// style, pen width), the font list, the size list of one font, and the colour button with its
// drop-down palette.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QToolButton>
#include <string>
#include <vector>

#include "market_data/croutines.h"

namespace quorin {

// What a picker's item shows beside its text.
enum class TPickerSwatch { BrushStyle, PenStyle, PenWidth };

class TSwatchCombo : public QComboBox {
  Q_OBJECT

 public:
  TSwatchCombo(TPickerSwatch swatch, QWidget* parent);
};

class Tbrushstylecombo : public TSwatchCombo {
  Q_OBJECT

 public:
  explicit Tbrushstylecombo(QWidget* parent = nullptr) : TSwatchCombo(TPickerSwatch::BrushStyle, parent) {}
  int Value() const { return currentIndex(); }
  void SelectStyle(int style);
};

class Tpenstylecombo : public TSwatchCombo {
  Q_OBJECT

 public:
  explicit Tpenstylecombo(QWidget* parent = nullptr) : TSwatchCombo(TPickerSwatch::PenStyle, parent) {}
  int Value() const { return currentIndex(); }
  void SelectStyle(int style);
};

class Tpenwidthcombo : public TSwatchCombo {
  Q_OBJECT

 public:
  explicit Tpenwidthcombo(QWidget* parent = nullptr) : TSwatchCombo(TPickerSwatch::PenWidth, parent) {}
  int Width() const { return currentIndex() + 1; }
  void SetWidth(int width) { setCurrentIndex(width >= 1 && width <= count() ? width - 1 : -1); }
};

// The screen's font families, sorted; "Default" left out; with TTonly only scalable ones.
class TFontComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TFontComboBox(QWidget* parent = nullptr);
  bool TTonly() const { return ttOnly_; }
  void SetTTonly(bool on);
  bool UseItemFont() const { return useItemFont_; }
  void SetUseItemFont(bool on);
  bool UpdateAllForms = false;
  std::vector<std::string> FontNames() const;

 private:
  void Fill();
  bool ttOnly_ = true;
  bool useItemFont_ = false;
};

// The sizes of one font, editable: a typed size that is not listed stays in the edit.
class TFontSizeComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TFontSizeComboBox(QWidget* parent = nullptr);
  void SetFontName(const std::string& name);
  const std::string& FontName() const { return fontName_; }

 private:
  std::string fontName_;
};

// A flat button showing a colour; its menu offers the 4 x 5 palette and "&Other" (the
// standard colour dialog, with white custom colours).
class TColorButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TColorButton(QWidget* parent = nullptr);
  TColor Color() const { return color_; }
  // Sets the colour without raising colorChanged.
  void SetColor(TColor color);
  // Sets the colour as the user's choice.
  void ChooseColor(TColor color);

 signals:
  void colorChanged();

 private:
  void ChooseOther();
  void Repaint();
  TColor color_ = 0;
};

}  // namespace quorin
