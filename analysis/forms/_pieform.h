// The pie statistic window: the share of a group's stocks for which the statistic formula
// holds, as a green and a red slice, with the formula's edit and its syntax check.
#pragma once

#include <QMenu>
#include <QWidget>
#include <memory>

#include "analysis/piestatistic.h"

namespace Ui {
class Tpieform;
}

namespace quorin {

class TChartWidget;

class Tpieform : public QWidget {
  Q_OBJECT

 public:
  explicit Tpieform(QWidget* parent = nullptr);
  ~Tpieform() override;

  Ui::Tpieform& Form() { return *ui; }
  TPieStatistic& Statistic() { return stat_; }
  TChartWidget& ChartWidget() { return *chart_; }
  TPieSeries& Pie() { return *pie_; }
  // The right-click source menu of a slice (its list) or of the group.
  QMenu& SlicePop() { return *slicePop_; }

 public slots:
  void FormCreate();
  void conditionReturn();
  void formcaptionRollClick(bool rolled);
  // The statistic's state into the widgets.
  void UpdateView();
  // Handlers of the program's events: "Show Statistics" on a source (computes and shows the
  // window), a list shown in the table window (computes for it while the window is hidden
  // too), and a changed table filter (the slice selection ends).
  void ShowStatistics(const TSourceAddress& address);
  void ListShown(const TSourceAddress& address);
  void ClearSelection();
  void HelpBClick();
  // The program's hooks of the statistic: start-up state, live quotes of a source, the table
  // filter of a slice and the window; then the first count over the opening source.
  void InstallProgramHooks();

 private:
  std::unique_ptr<Ui::Tpieform> ui;
  TPieStatistic stat_;
  TChartWidget* chart_ = nullptr;
  TPieSeries* pie_ = nullptr;
  QMenu* slicePop_ = nullptr;
  TFont font_;
};

}  // namespace quorin
