// Full repaints of chart panes through the painting pipeline: scales, series, tools and both
// axes, into a surface that counts the drawing calls; and, where the Qt surface is built, the
// redraw of a 1000 x 600 chart of all 10,001 bars into real pixels beside one decompression of
// a full quote file in the same run (the ratio is the figure).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "charting/chartseries.h"
#include "charting/drawings.h"
#include "charting/recordingsurface.h"
#include "components/bzstreams.h"
#include "market_data/ohlcdata.h"

#ifdef QUORIN_BENCH_PIXELS
#include <QGuiApplication>

#include "charting/forms/qimagesurface.h"
#endif

namespace {

using namespace quorin;

// Times full repaints of charts built from made-up price bars. Two benchmarks build panes over one
// shared set of bars, then repeat a cycle of computing scales and drawing into a surface that
// counts calls. With the pixel build, another benchmark paints a random-walk chart into images and
// alternates that with unpacking a quote file holding the same walk. Charts and candle series keep
// raw pointers to price arrays, dates and fonts, so those must outlive the charts. The pixel
// benchmark needs the Qt application object that main creates first.
struct Data {
  std::vector<float> open, high, low, close;
  std::vector<double> dates;
  Data() : open(PointCapacity), high(PointCapacity), low(PointCapacity), close(PointCapacity), dates(PointCapacity) {
    double price = 50;
    for (int i = 0; i < PointCapacity; ++i) {
      // Two waves and no random source, so each run draws the same bars. Bar 0 goes from 50 to 50
      // * 1.003 = 50.15, and the next bar opens there.
      double next = price * (1 + 0.02 * std::sin(i * 0.37) + 0.003 * std::cos(i * 1.3));
      auto k = static_cast<std::size_t>(i);
      open[k] = static_cast<float>(price);
      close[k] = static_cast<float>(next);
      high[k] = static_cast<float>(std::max(price, next) * 1.01);
      low[k] = static_cast<float>(std::min(price, next) * 0.99);
      // Five bars span seven calendar days, 1.4 days each, so 10,000 steps cover 14,000 days. The
      // dates therefore carry fractions.
      dates[k] = 36526 + i * 7.0 / 5;  // roughly daily, spread over 38 years
      price = next;
    }
  }
};

// Built on the first call and kept until the process ends, so the pointers that charts take into
// its vectors stay valid.
const Data& Bars() {
  static const Data d;
  return d;
}

// The font is borrowed: callers declare it before the charts so that it is destroyed after them.
// last is a bar index, at most MaxPointIndex.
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

// A running sum makes the cost independent of n. For n = 20 the first value is set at bar 19; bar
// 20 then adds its own close and drops that of bar 0. Earlier points are left unset.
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

// Scales come first because the drawing relies on them. Ops is emptied on each paint, but OpCount
// is not reset here, so it adds up over the iterations.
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
  // OpCount holds the calls of all the iterations together, hence the division to get one paint's
  // share.
  state.counters["calls/paint"] = static_cast<double>(s.OpCount) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RedrawPane10001Points)->Unit(benchmark::kMillisecond);

// A chart window's four panes with a dozen series between them and a few drawings.
void BM_RedrawFourPanes(benchmark::State& state) {
  // The series below are filled to MaxPointIndex whatever this is; only the visible range and the
  // drawings' anchors change with it.
  const int last = static_cast<int>(state.range(0));
  TFont font;
  // Held by pointer so that a chart keeps its address while the vector grows.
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
  // Anchors sit at a quarter and a half of the visible range, so the drawings start in view: with
  // last = 250 they are bars 62 and 125.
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
  // Averages closes, not volumes, so its values lie far below the volume bars of about a million.
  AddAverage(*panes[1], 10, 2);
  for (int p = 2; p < 4; ++p) {
    auto* osc = AddSeries<TFastLineSeries>(*panes[static_cast<std::size_t>(p)]);
    auto* sig = AddSeries<TFastLineSeries>(*panes[static_cast<std::size_t>(p)]);
    auto* hist = AddSeries<TBarSeries>(*panes[static_cast<std::size_t>(p)]);
    for (int i = 0; i <= MaxPointIndex; ++i) {
      // The factor p gives the two panes different waves: about 63 bars per cycle in pane 2 and 42
      // in pane 3. Values run from 10 to 90, so the line crosses both limits set below.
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
  // One iteration paints all four panes, so the reported time is for the whole window. Panes and
  // surfaces are paired by index.
  for (auto _ : state)
    for (std::size_t p = 0; p < panes.size(); ++p) Repaint(*panes[p], *surfaces[p]);
  int series = 0;
  // Adds up to 4 + 2 + 3 + 3 = 12.
  for (auto& p : panes) series += p->SeriesCount;
  state.counters["series"] = series;
}
BENCHMARK(BM_RedrawFourPanes)->Arg(250)->Arg(MaxPointIndex)->Unit(benchmark::kMillisecond);

#ifdef QUORIN_BENCH_PIXELS

// A price-like random walk of 10,001 daily bars with volumes, and the dates of trading days.
struct Walk {
  std::vector<float> open, high, low, close, volume;
  std::vector<double> dates;
  Walk() : open(PointCapacity), high(PointCapacity), low(PointCapacity), close(PointCapacity), volume(PointCapacity), dates(PointCapacity) {
    // The fixed seed makes every Walk in a process identical, so the chart and the quote file hold
    // the same bars. Each bar takes four draws in order: close, high, low, volume. Adding or
    // moving a draw changes all later bars.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> step(-0.02, 0.02);
    double price = 40, date = 31413;  // 1986-01-02
    for (int i = 0; i < PointCapacity; ++i) {
      const auto k = static_cast<std::size_t>(i);
      // The floor of 1 keeps a long run of falls from bringing the price near zero.
      const double next = std::max(1.0, price * (1 + step(random)));
      open[k] = static_cast<float>(price);
      close[k] = static_cast<float>(next);
      high[k] = static_cast<float>(std::max(price, next) * (1 + std::abs(step(random)) / 2));
      low[k] = static_cast<float>(std::min(price, next) * (1 - std::abs(step(random)) / 2));
      // A step is at most 0.02 in size, so volumes lie between 1 and 1.8 million.
      volume[k] = static_cast<float>(1e6 * (1 + std::abs(step(random)) * 40));
      dates[k] = date;
      // TDateTime day 0 was a Saturday, so remainder 6 is a Friday. The start 31413 leaves 4; two
      // bars later 31415 leaves 6, and the next date is 31418, a Monday.
      date += static_cast<int>(date) % 7 == 6 ? 3 : 1;  // Friday to Monday
      price = next;
    }
  }
};

// The window: a price pane of 450 rows (candles, the 20- and 50-bar averages) over a volume
// pane of 150 rows with the date labels, measuring text with Qt's metrics.
struct PixelChart {
  // The walk, font and measurer are declared before the charts, so they are built first and
  // destroyed last. The charts point at these members, so the object must stay where it was built.
  Walk w;
  TFont font;
  QtTextMeasurer measurer;
  TChart price, volume;
  // These sizes repeat the widths and heights the constructor gives the charts; change them
  // together.
  QImageSurface priceImage{1000, 450}, volumeImage{1000, 150};

  PixelChart() {
    for (TChart* c : {&price, &volume}) {
      c->Width = 1000;
      c->RightAxisWidth = 60;
      c->Font = &font;
      c->Dates = w.dates.data();
      c->FirstVisible = 0;
      c->LastVisible = MaxPointIndex;
      c->Canvas = &measurer;
    }
    price.Height = 450;
    volume.Height = 150;
    volume.ShowDateLabels = true;
    auto* candles = AddSeries<TCandleSeries>(price);
    candles->Open = w.open.data();
    candles->High = w.high.data();
    candles->Low = w.low.data();
    candles->Close = w.close.data();
    candles->LastPoint = MaxPointIndex;
    candles->AxisGroup = 1;
    candles->UpColour = 0x00C000;
    candles->DownColour = 0x0000C0;
    candles->Title = "Price";
    // The same running average as AddAverage, which cannot serve here because it reads Bars() and
    // not this walk.
    for (int n : {20, 50}) {
      auto* line = AddSeries<TFastLineSeries>(price);
      double sum = 0;
      for (int i = 0; i <= MaxPointIndex; ++i) {
        sum += w.close[static_cast<std::size_t>(i)];
        if (i >= n) sum -= w.close[static_cast<std::size_t>(i - n)];
        if (i >= n - 1) line->SetValue(i, sum / n);
      }
      line->LastPoint = MaxPointIndex;
      line->AxisGroup = 1;
      line->Title = "MA" + std::to_string(n);
    }
    auto* vol = AddSeries<TVolumeSeries>(volume);
    for (int i = 0; i <= MaxPointIndex; ++i) vol->SetValue(i, w.volume[static_cast<std::size_t>(i)]);
    vol->LastPoint = MaxPointIndex;
    vol->OpenRef = w.open.data();
    vol->CloseRef = w.close.data();
    vol->UpColour = 0x00C000;
    vol->DownColour = 0x0000C0;
    vol->AxisGroup = 1;
    // Computed once, after all series are filled. Redraw does not repeat it, so a change to the
    // data or visible range needs it again.
    price.ComputeScales();
    volume.ComputeScales();
  }
  void Redraw() {
    price.RedrawInto(priceImage);
    volume.RedrawInto(volumeImage);
  }
};

// The file is written on the first call in each process; later calls return only the path.
const std::string& FullQuoteFile() {
  static const std::string path = [] {
    const std::string dir = (std::filesystem::temp_directory_path() / "quorin_bench_chart/").string();
    std::filesystem::create_directories(dir);
    TOHLCData d;
    AllocOHLCData(d, true);
    d.Key = {0, 9, -1};
    const Walk w;
    for (int i = 0; i < OHLCPoints; ++i) {
      const auto k = static_cast<std::size_t>(i);
      d.Open[i] = w.open[k];
      d.High[i] = w.high[k];
      d.Low[i] = w.low[k];
      d.Close[i] = w.close[k];
      d.Volume[i] = w.volume[k];
      d.Dates[i] = w.dates[k];
      d.Valid[i] = 1;
    }
    d.Last = OHLCMaxIndex;
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, dir + "FULL9");
    return dir + "FULL9";
  }();
  return path;
}

// Best of many turns each, taken alternately so that a busy moment of the machine falls on
// both alike.
void BM_PixelRedrawAgainstDecompression(benchmark::State& state) {
  PixelChart chart;
  auto image = std::make_unique<TOHLCFileImage>();
  // Fetched before the loop so that writing the file stays out of the timed turns.
  const std::string& file = FullQuoteFile();
  // Start values in seconds, far above any real turn, so the first turn replaces both.
  double paint = 1e9, decompress = 1e9;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    // The benchmark runs one iteration, so its own time covers all 30 pairs of turns; the counters
    // below carry the result for a single turn.
    for (int turn = 0; turn < 30; ++turn) {
      auto start = Clock::now();
      chart.Redraw();
      paint = std::min(paint, std::chrono::duration<double>(Clock::now() - start).count());
      start = Clock::now();
      RecordReadResult r = ReadCompressedRecord(file, image.get(), sizeof *image);
      benchmark::DoNotOptimize(r.bytes);
      decompress = std::min(decompress, std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  state.counters["paint_ms"] = paint * 1000;
  state.counters["decompression_ms"] = decompress * 1000;
  // Below 1 means painting is faster: 6 ms against 12 ms gives 0.5.
  state.counters["ratio"] = paint / decompress;
}
BENCHMARK(BM_PixelRedrawAgainstDecompression)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef QUORIN_BENCH_PIXELS
  // Qt picks its platform plugin while the application object is built, so this must come first.
  // Offscreen needs no display; a value already set is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Must exist before any benchmark uses Qt fonts. It also removes Qt's own options from argv
  // before the benchmark library parses the rest.
  QGuiApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
