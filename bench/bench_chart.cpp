// Full repaints of chart panes through the painting pipeline: scales, series, tools and both
// axes, into a surface that counts the drawing calls (pixel filling is the window's part).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "charting/chartseries.h"
#include "charting/drawings.h"
#include "charting/recordingsurface.h"

namespace {

using namespace quorin;

struct Data {
  std::vector<float> open, high, low, close;
  std::vector<double> dates;
  Data() : open(PointCapacity), high(PointCapacity), low(PointCapacity), close(PointCapacity), dates(PointCapacity) {
    double price = 50;
    for (int i = 0; i < PointCapacity; ++i) {
      double next = price * (1 + 0.02 * std::sin(i * 0.37) + 0.003 * std::cos(i * 1.3));
      auto k = static_cast<std::size_t>(i);
      open[k] = static_cast<float>(price);
      close[k] = static_cast<float>(next);
      high[k] = static_cast<float>(std::max(price, next) * 1.01);
      low[k] = static_cast<float>(std::min(price, next) * 0.99);
      dates[k] = 36526 + i * 7.0 / 5;  // roughly daily, spread over 38 years
      price = next;
    }
  }
};

const Data& Bars() {
  static const Data d;
  return d;
}

void SetUpPane(TChart& c, int width, int height, int last, const TFont& font) {
  c.Width = width;
  c.Height = height;
  c.RightAxisWidth = 60;
  c.Font = &font;
  c.Dates = Bars().dates.data();
  c.FirstVisible = 0;
  c.LastVisible = last;
}

TCandleSeries* AddCandles(TChart& c) {
  auto* s = AddSeries<TCandleSeries>(c);
  const Data& d = Bars();
  s->Open = d.open.data();
  s->High = d.high.data();
  s->Low = d.low.data();
  s->Close = d.close.data();
  s->LastPoint = MaxPointIndex;
  s->AxisGroup = 1;
  s->UpColour = 0x00C000;
  s->DownColour = 0x0000C0;
  s->Title = "Price";
  return s;
}

TFastLineSeries* AddAverage(TChart& c, int n, int group) {
  auto* s = AddSeries<TFastLineSeries>(c);
  const Data& d = Bars();
  double sum = 0;
  for (int i = 0; i <= MaxPointIndex; ++i) {
    sum += d.close[static_cast<std::size_t>(i)];
    if (i >= n) sum -= d.close[static_cast<std::size_t>(i - n)];
    if (i >= n - 1) s->SetValue(i, sum / n);
  }
  s->LastPoint = MaxPointIndex;
  s->AxisGroup = group;
  s->Title = "MA" + std::to_string(n);
  return s;
}

void Repaint(TChart& c, RecordingSurface& s) {
  c.ComputeScales();
  s.Ops.clear();
  c.RedrawInto(s);
  benchmark::DoNotOptimize(s.OpCount);
}

void BM_RedrawPane10001Points(benchmark::State& state) {
  TFont font;
  TChart c;
  SetUpPane(c, 1600, 500, MaxPointIndex, font);
  c.ShowDateLabels = true;
  AddCandles(c);
  AddAverage(c, 50, 1);
  RecordingSurface s(c.Width, c.Height);
  s.Recording = false;
  for (auto _ : state) Repaint(c, s);
  state.counters["calls/paint"] = static_cast<double>(s.OpCount) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RedrawPane10001Points)->Unit(benchmark::kMillisecond);

// A chart window's four panes with a dozen series between them and a few drawings.
void BM_RedrawFourPanes(benchmark::State& state) {
  const int last = static_cast<int>(state.range(0));
  TFont font;
  std::vector<std::unique_ptr<TChart>> panes;
  for (int p = 0; p < 4; ++p) {
    panes.push_back(std::make_unique<TChart>());
    SetUpPane(*panes.back(), 1200, p == 0 ? 400 : 150, last, font);
  }
  panes[3]->ShowDateLabels = true;
  TChart& price = *panes[0];
  AddCandles(price);
  AddAverage(price, 20, 1);
  AddAverage(price, 50, 1);
  AddAverage(price, 200, 1);
  TDrawing d;
  d.Units = 1;
  d.Date1 = Bars().dates[static_cast<std::size_t>(last / 4)];
  d.Date2 = Bars().dates[static_cast<std::size_t>(last / 2)];
  d.Y1 = Bars().close[static_cast<std::size_t>(last / 4)];
  d.Y2 = Bars().close[static_cast<std::size_t>(last / 2)];
  for (int kind : {dkTrendLine, dkRectangle, dkFibRetracement, dkFibTimeZones}) {
    d.Kind = kind;
    AddTool(price, d);
  }
  auto* vol = AddSeries<TVolumeSeries>(*panes[1]);
  for (int i = 0; i <= MaxPointIndex; ++i) vol->SetValue(i, 1e6 + 1e5 * std::sin(i * 0.1));
  vol->LastPoint = MaxPointIndex;
  vol->OpenRef = Bars().open.data();
  vol->CloseRef = Bars().close.data();
  AddAverage(*panes[1], 10, 2);
  for (int p = 2; p < 4; ++p) {
    auto* osc = AddSeries<TFastLineSeries>(*panes[static_cast<std::size_t>(p)]);
    auto* sig = AddSeries<TFastLineSeries>(*panes[static_cast<std::size_t>(p)]);
    auto* hist = AddSeries<TBarSeries>(*panes[static_cast<std::size_t>(p)]);
    for (int i = 0; i <= MaxPointIndex; ++i) {
      osc->SetValue(i, 50 + 40 * std::sin(i * 0.05 * p));
      sig->SetValue(i, 50 + 35 * std::sin(i * 0.05 * p - 0.3));
      hist->SetValue(i, 10 * std::sin(i * 0.2));
    }
    osc->LastPoint = sig->LastPoint = hist->LastPoint = MaxPointIndex;
    osc->AxisGroup = sig->AxisGroup = 1;
    osc->ShowLimits = true;
    osc->UpperLimit = 70;
    osc->LowerLimit = 30;
    osc->Title = "OSC";
  }
  std::vector<std::unique_ptr<RecordingSurface>> surfaces;
  for (auto& p : panes) {
    surfaces.push_back(std::make_unique<RecordingSurface>(p->Width, p->Height));
    surfaces.back()->Recording = false;
  }
  for (auto _ : state)
    for (std::size_t p = 0; p < panes.size(); ++p) Repaint(*panes[p], *surfaces[p]);
  int series = 0;
  for (auto& p : panes) series += p->SeriesCount;
  state.counters["series"] = series;
}
BENCHMARK(BM_RedrawFourPanes)->Arg(250)->Arg(MaxPointIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
