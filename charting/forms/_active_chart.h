// The chart window on screen. Everything it decides lives in TChartWindow; this form shows the
// logic's panes and controls, lays them out and forwards the user's actions.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "charting/_active_chart_logic.h"
#include "charting/forms/chartwidget.h"

namespace Ui {
class Tactive_chart;
}

namespace quorin {

class Tactive_chart : public QWidget {
  Q_OBJECT

 public:
  explicit Tactive_chart(QWidget* parent = nullptr);
  ~Tactive_chart() override;

  TChartWindow& Logic() { return *logic_; }
  TChartWidget& PaneWidget(int number) { return *panes_[static_cast<std::size_t>(number - 1)]; }
  Ui::Tactive_chart& Controls() { return *ui; }
  // The controls a caller outside this unit reaches (window tests, the shell's menus).
  QAbstractButton* ZoomInButton() const;
  QAbstractButton* ZoomOutButton() const;
  QScrollBar* ScrollBar() const;
  QLabel* PointLabel() const;
  // Shows the logic's state (captions, labels, buttons, layout).
  void ShowControls();

  // Makes ChartWindowFactory create forms of this class.
  static void InstallFactory();

 public slots:
  void ListPluClick();
  void ListMinClick();
  void RightOnlyClick();
  void EndLeftClick();
  void EndRightClick();
  void ZoomInMouseDown();
  void ZoomOutMouseDown();
  void ZoomInMouseUp();
  void ZoomErTimer();
  void scrollChange(int position);
  void IntradayRefreshClick(bool checked);
  void ReloadButtonClick();
  void RefreshButtonClick();
  void TimeButtonClick();
  void relatperClick();
  void sysmarkbutClick();
  void OSCPluClick();
  void OSCMinClick();
  void htimerTimer();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayoutBottomBar();
  void Sync();
  std::unique_ptr<Ui::Tactive_chart> ui;
  TChartWindow* logic_;
  std::array<TChartWidget*, ChartPaneCount> panes_{};
  QTimer ZoomEr;
  QTimer htimer;
  bool syncing_ = false;
};

}  // namespace quorin
