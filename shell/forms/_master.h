// The main window: the caption bar with the index quotes and the market-time clock, the
// symbol box, the main menu, the list of open windows and the docked main table. Its
// status texts come from the status director of shell/_master_logic.h.
#pragma once

#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/scheduler.h"
#include "platform/seams.h"
#include "shell/_master_logic.h"

namespace Ui {
class Tmaster;
}
class QAction;
class QMenu;
class QLineEdit;
class QMenuBar;

namespace quorin {

class TCustomCaption;
class Tactive_grid;

class Tmaster : public QWidget {
  Q_OBJECT

 public:
  explicit Tmaster(QWidget* parent = nullptr);
  ~Tmaster() override;

  std::unique_ptr<Ui::Tmaster> ui;
  TCustomCaption* formcaption;
  QLineEdit* smb;  // the symbol box (from the layout)
  QMenuBar* ActionMainMenuBar1;
  QMenu* OpenPop;
  std::map<std::string, QAction*> Actions;  // by design name: Action1..Action18, dka1..dka7

  std::string IndicesText;
  std::string ClockText;
  // The drawing tool chosen for the charts: 1..7, -1 none (the chart library's global once
  // it is linked in; see DrawingKindChanged).
  int DrawingKind = -1;

  // What the menu's actions show and hide; an action without one does nothing.
  std::map<std::string, std::function<void()>> ActionHooks;
  std::function<void(int kind)> DrawingKindChanged;
  // Asked before the window closes (the shutdown); false keeps it open.
  std::function<bool()> CloseRequested;
  // Items of the open-windows menu: (caption, bring to front). Charts and tables.
  std::function<std::vector<std::pair<std::string, std::function<void()>>>()> OpenChartItems;
  TSeam<void(bool visible)> SetIndicesPanelVisible{"Tmaster.SetIndicesPanelVisible"};
  // The status window's activity list gets the director's last two lines.
  TSeam<void(const std::deque<std::string>& lines)> ShowActivities{"Tmaster.ShowActivities"};

  TStatusDirector& Director() { return director_; }
  // Starts the director and the clock on the installed scheduler.
  void StartTimers();
  void StopTimers();
  // Docks a table window (the main table) below the bars.
  void DockTable(Tactive_grid* table);
  std::string CaptionAddText() const;
  // The title "Quorin : Omvel", the caption bar's settings and the sizes of the running program.
  void SetMainTitle();
  // The closing strip: 50 pixels high, without the symbol box and the menu.
  void ShrinkToStrip();
  // The indices-panel button follows the panel.
  void SetIndicesButton(bool down);
  bool IndicesButtonDown() const;

  // Environment/tools: line -> the caption bar whose WindowText it stores (0, 1, 4, 5, 6) or
  // the window whose bounds and visibility it stores (2, 3).
  std::array<TCustomCaption*, ToolsFileLines> ToolCaptions{};
  std::array<QWidget*, ToolsFileLines> ToolWindows{};
  void SaveEnvironment(const std::string& toolsPath);
  // False when a number could not be read (the rest of the restore is skipped).
  bool RestoreEnvironment(const std::string& toolsPath);

 public slots:
  void textdirectorTimer();
  void stclearTimer();
  void clockTimer();
  void ShowIndicesText();
  void ShowClockText();
  void smbKeyPress();
  void findbutClick();
  void OpenChartsMouseDown();
  void OpenGridsMouseDown();
  void ProduceOpenMenu(int mode);
  void IndiShowClick();
  void formcaptionRollClick(int rolled);
  void formcaptionMinimizeClick();
  void FormActivate();
  void dka1Execute();
  void releaseall();
  void UpdateOpenButtons();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  // Dragging FlatPanel1 moves the window (boxbarMouseDown).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* AddAction(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key = {});
  void BuildMenu();
  void ShowOpenPop(QWidget* button, int mode);

  TStatusDirector director_;
  TSchedulerTimer clock_;
  Tactive_grid* docked_ = nullptr;
};

}  // namespace quorin
