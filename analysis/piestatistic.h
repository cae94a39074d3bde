// The pie statistic without its window: for how many stocks of a source a formula holds now,
// the two temporary lists of passing and failing stocks, the two slices, and the 30-second
// refresh while the source's stocks get live quotes. The form Tpieform owns one and shows it.
#pragma once

#include "platform/seams.h"

#include <functional>
#include <string>

#include "charting/pieseries.h"
#include "market_data/sources.h"
#include "platform/scheduler.h"

namespace quorin {

constexpr TColor PiePassingColour = 0x008000;  // RGB 0, 128, 0
constexpr TColor PieFailingColour = 0x0000FF;  // RGB 255, 0, 0
constexpr int PieRefreshMs = 30000;
constexpr int PieSyntaxTextLength = 25;

class TPieStatistic {
 public:
  TPieStatistic();
  TPieStatistic(const TPieStatistic&) = delete;
  TPieStatistic& operator=(const TPieStatistic&) = delete;

  TSourceAddress StatisticSource;
  TSourceAddress PassingList;
  TSourceAddress FailingList;
  bool HasLists = false;
  int Passing = 0;
  int Total = 0;
  int Failing() const { return Total - Passing; }  // a stock whose evaluation fails counts here
  std::string SyntaxStatus;
  bool SyntaxValid = false;
  std::string Caption;  // the caption bar's text: the source's caption
  int SelectedSlice = -1;

  // ---- hooks of the form (the pie window fills them when it creates its statistic) ----
  TSeam<bool()> Visible{"PieStatistic.Visible"};                              // the window is shown
  TSeam<bool()> ProgramReady{"PieStatistic.ProgramReady"};                    // start-up is over
  TSeam<bool(const TSourceAddress&)> Streamed{"PieStatistic.Streamed"};       // the source gets live quotes
  TSeam<void()> Changed{"PieStatistic.Changed"};                              // counts or status changed
  TSeam<void(int slice)> ApplySliceSelection{"PieStatistic.ApplySliceSelection"};  // reapply the table filter
  TSeam<void()> ShowWindow{"PieStatistic.ShowWindow"};

  // Counts the formula over the source (the formula is stored as StatisticExpression). False
  // when nothing was computed: hidden window after start-up, empty or invalid formula.
  bool BinaryStatistic(const TSourceAddress& source, const std::string& formula);
  void ShowStatistics(const TSourceAddress& address, const std::string& formula);
  void ListShown(const TSourceAddress& address, const std::string& formula);
  // The timer's tick: again with StatisticExpression while the source is streamed.
  bool RefreshTimerTimer();
  void StartRefresh();
  void StopRefresh();
  bool RefreshRunning() const { return timer_.Running(); }

  // The two slices (green passing, red failing), without labels, the selection kept.
  void FillPie(TPieSeries& pie) const;
  // The table filter of a slice: the formula, "NOT (formula)" or "" for none.
  static std::string SliceFilter(int slice, const std::string& formula);

 private:
  TSchedulerTimer timer_;
};

}  // namespace quorin
