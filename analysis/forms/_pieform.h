// The pie statistic window: the share of a group's stocks for which the statistic formula
// holds, as a green and a red slice, with the formula's edit and its syntax check.
#pragma once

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

 public slots:
  void FormCreate();
  void conditionReturn();
  void formcaptionRollClick(bool rolled);
  // The statistic's state into the widgets.
  void UpdateView();

 private:
  std::unique_ptr<Ui::Tpieform> ui;
  TPieStatistic stat_;
  TChartWidget* chart_ = nullptr;
  TPieSeries* pie_ = nullptr;
  TFont font_;
};

}  // namespace quorin
