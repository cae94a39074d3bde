// The chart window on screen. Everything it decides lives in TChartWindow; this form shows the
// logic's panes and controls, lays them out and forwards the user's actions: its caption bar,
// the pane splitters, the popups, dragging and dropping, the keys and the data hint.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "charting/_active_chart_logic.h"
#include "charting/chartcommands.h"
#include "charting/forms/chartcaption.h"
#include "charting/forms/chartwidget.h"
#include "charting/forms/qimagesurface.h"

class QMimeData;

namespace Ui {
class Tactive_chart;
}

namespace quorin {

// The three-pixel bar between two panes; dragging it moves the border between them.
class TPaneSplitter : public QWidget {
 public:
  TPaneSplitter(int index, QWidget* parent);
  std::function<void(int index)> Pressed;
  std::function<void(int index, int dy)> Moved;  // dy from the press, called while dragging
  std::function<void(int index)> Released;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int index_;
  int pressY_ = 0;
  bool dragging_ = false;
};

class Tactive_chart : public QWidget {
  Q_OBJECT

 public:
  explicit Tactive_chart(QWidget* parent = nullptr);
  ~Tactive_chart() override;

  TChartWindow& Logic() { return *logic_; }
  TChartWidget& PaneWidget(int number) { return *panes_[static_cast<std::size_t>(number - 1)]; }
  TPaneSplitter& Splitter(int number) { return *splitters_[static_cast<std::size_t>(number - 1)]; }
  Ui::Tactive_chart& Controls() { return *ui; }
  TChartCaption& Caption() { return *formcaption_; }
  // The controls a caller outside this unit reaches (window tests, the shell's menus).
  QAbstractButton* ZoomInButton() const;
  QAbstractButton* ZoomOutButton() const;
  QScrollBar* ScrollBar() const;
  QLabel* PointLabel() const;
  QWidget* BottomPanel() const;
  // Shows the logic's state (captions, labels, buttons, layout).
  void ShowControls();
  // The window of a chart's logic; nullptr for a window of the logic alone.
  static Tactive_chart* FormOf(const TChartWindow& logic);

  // ---- popups ----
  QMenu* indicpop = nullptr;
  QAction* Remove1 = nullptr;
  QAction* CutIndicator1 = nullptr;
  QAction* CopyIndicator1 = nullptr;
  QAction* InstallAlert1 = nullptr;
  QMenu* axispop = nullptr;
  QAction* PasteIndicator1 = nullptr;
  QAction* LogarithmicAxis1 = nullptr;
  QMenu* TimePopup = nullptr;
  QMenu* sysmarkpop = nullptr;
  QMenu* ChartPopup = nullptr;
  // Fill and open them; (-1, -1) opens at the mouse.
  void IndicatorPopup(int slot, bool alertItemVisible);
  void AxisPopup(int paneNumber, int x, int y);
  void ExecuteTimePopup(const std::vector<TTimePopupItem>& items, int x, int y);
  void ShowSystemEvaluations();
  void ShowChartPopup(const QPoint& globalPos);

  // ---- the data hint (one hint window for every chart) ----
  static QLabel* HintWindow();
  QTimer& HintTimer() { return htimer; }

  // ---- drag and drop ----
  // Whether a drag from source with these data is taken by a pane.
  bool AcceptsDrop(QObject* source, const QMimeData* data) const;
  // A drop on a pane: an indicator name from the indicator dialog's lists, or stocks from
  // another window of the program. True when something was dropped.
  bool DropOnPane(TChartWidget* pane, QObject* source, const QMimeData* data);
  // The data a stock dragged out of the chart carries.
  QMimeData* StockDragData() const;
  static constexpr const char* StockMimeType = "application/x-quorin-stocks";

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
  void relatperRightClick();
  void tulabelClick();
  void sysmarkbutClick();
  void OSCPluClick();
  void OSCMinClick();
  void htimerTimer();
  void OnSplitChange();
  void formcaptionRollClick(bool rolled);
  void formcaptionStayOnTopClick(bool onTop);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayoutBottomBar();
  void Sync();
  void BindHooks();
  void BuildPopups();
  void ApplyWindowFlags();
  void PlaceOnScreen();
  void WatchKeys(QWidget* widget);
  bool HandleKey(QKeyEvent* event, bool press);
  int PaneTop() const;
  void ResizeLogic();
  std::unique_ptr<Ui::Tactive_chart> ui;
  QtTextMeasurer canvas_;  // the window's canvas: the value-axis width is measured with it
  TChartCaption* formcaption_ = nullptr;
  TChartWindow* logic_;
  std::array<TChartWidget*, ChartPaneCount> panes_{};
  std::array<TPaneSplitter*, ChartPaneCount - 1> splitters_{};
  std::array<int, ChartPaneCount> dragheights_{};
  QTimer ZoomEr;
  QTimer htimer;
  bool syncing_ = false;
  bool placed_ = false;
  bool rolled_ = false;
  int unrolledheight_ = 0;
  bool dragpending_ = false;
  bool drawingclick_ = false;  // the press came while a drawing kind was chosen
  QPoint dragstart_;
  TChartWidget* dragpane_ = nullptr;
  bool flagsstayontop_ = true;
  bool flagsowntask_ = false;
  bool flagsset_ = false;
};

}  // namespace quorin
