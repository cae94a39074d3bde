// The indicator dialog: the indicator kinds with their default blocks, or the groups of one
// chart window with theirs, edited and applied; and the chart's named indicator sets. One
// stays-on-top tool window for the whole run; closing it hides it.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "charting/indicatordialoglogic.h"

class QListWidget;
class QToolButton;

namespace Ui {
class Tindicators;
}

namespace quorin {

class TChartWindow;

class Tindicators : public QWidget {
  Q_OBJECT

 public:
  explicit Tindicators(QWidget* parent = nullptr);
  ~Tindicators() override;

  Ui::Tindicators& Form() { return *ui; }
  int ChartSlot = -1;
  int LastChartSlot = -1;
  int SelectedIndex = -1;
  bool FormBusy = false;
  std::array<std::array<int, GroupSlots>, 3> GroupOfItem{};
  std::string DefaultsPath;  // where a default block is written; empty: the configured file

  QListWidget* List(int number) const;
  TChartWindow* ShownChart() const;
  // The parameter controls as the logic sees them, and back.
  TIndicatorControls ReadControls() const;
  void WriteControls(const TIndicatorControls& c);
  // The dialog's help topic, opened by F1 wherever the focus is inside the dialog.
  static constexpr const char* HelpTopic = "html/2chart0.htm";

 public slots:
  void FormCreate();
  void ShowDefaults();
  void ShowChart(int slot, int group);
  void indicator_boxClick(int list);
  void ShowParams();
  void ApplyParams(bool toChart, bool asDefault);
  void Button2Click();
  // "Remove All Indicators": every group listed in the list.
  void RemoveAllIndicators(int list);
  void ChartShowIndicators();
  void ChartClosed();
  void groupupdated();
  // ---- indicator sets ----
  void ShowSetPage();
  void AddClick();
  void ListBox1Click();
  void ListBox1DblClick();
  void Button4Click();
  void Button5Click();

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void EnableControls(bool on, int kind = -1);
  void SwatchClick(QToolButton* swatch);
  std::unique_ptr<Ui::Tindicators> ui;
  TIndicatorControls controls_;
  std::array<TColor, 4> swatches_{};  // Image1, Image2, Image3, cbands
};

}  // namespace quorin
