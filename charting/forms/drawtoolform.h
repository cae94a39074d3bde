// The drawing-style palette: a narrow stay-on-top strip that sets the style of new drawings
// (DefaultDrawing, DrawFont) and restyles the selected drawing of a chart window. Created
// once at start-up; closing only hides it.
#pragma once

#include <QWidget>
#include <memory>

#include "charting/drawings.h"
#include "charting/drawtool.h"

namespace Ui {
class Tdrawtoolform;
}

namespace quorin {

class Tdrawtoolform : public QWidget {
  Q_OBJECT

 public:
  explicit Tdrawtoolform(QWidget* parent = nullptr);
  ~Tdrawtoolform() override;

  Ui::Tdrawtoolform& Form() { return *ui; }
  // What the controls show now.
  TDrawStyleControls Controls() const;
  // The main window's seven drawing actions onto the palette's tool bar (once each).
  void SetDrawingActions(const QList<QAction*>& actions);

 public slots:
  void FormCreate();
  void FormHide();
  void closebuttonClick();
  void boldClick();
  void colorbox1ColorChange();
  void VisibleTop();
  void ShowDrawingStyle(quorin::TDrawing drawing);

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose: only hides
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void leftcaptionMouseDown();
  void SetControls(const TDrawStyleControls& c);

  std::unique_ptr<Ui::Tdrawtoolform> ui;
  bool holding_ = false;  // the controls are being set from a style: no style change
};

}  // namespace quorin
