// The chart window's own caption bar: the caption with its yellow added text, the 52-week
// labels, and the buttons close, maximise, minimise, roll-up, stay-on-top, table, add and
// remove. The window has no system caption; dragging the bar moves the window and a right
// click asks for the chart popup.
#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace quorin {

class TChartCaption : public QWidget {
  Q_OBJECT

 public:
  static constexpr int BarHeight = 20;

  explicit TChartCaption(QWidget* parent = nullptr);

  void SetCaption(const QString& caption, const QString& addCaption);
  void SetHighLow(const QString& high, const QString& low);
  // panelgreen while the window is active, panelgray otherwise.
  void SetActive(bool active);
  bool Active() const { return active_; }

  QLabel* CaptionLabel() const { return caption_; }
  QLabel* HighLabel() const { return t52h_; }
  QLabel* LowLabel() const { return t52l_; }
  QToolButton* CloseButton() const { return close_; }
  QToolButton* MaximizeButton() const { return maximize_; }
  QToolButton* MinimizeButton() const { return minimize_; }
  QToolButton* RollButton() const { return roll_; }
  QToolButton* StayOnTopButton() const { return stayontop_; }
  QToolButton* TableButton() const { return table_; }
  QToolButton* AddButton() const { return add_; }
  QToolButton* RemoveButton() const { return remove_; }
  // Every control of the bar that shows, for the window's geometry checks.
  QList<QWidget*> Controls() const;

 signals:
  void closeClicked();
  void maximizeClicked();
  void minimizeClicked();
  void rollClicked(bool rolled);
  void stayOnTopClicked(bool onTop);
  void tableClicked();
  void addClicked();
  void removeClicked();
  void popupRequested(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Arrange();
  QToolButton* Button(const char* name, const QString& text, const QString& hint, bool checkable = false);
  QLabel* caption_;
  QLabel* t52h_;
  QLabel* t52l_;
  QToolButton *close_, *maximize_, *minimize_, *roll_, *stayontop_, *table_, *add_, *remove_;
  QString captionText_;
  bool active_ = true;
};

}  // namespace quorin
