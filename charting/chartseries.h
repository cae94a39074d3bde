// The series a chart draws: value lines, bars, volume bars, horizontal profile bars, points
// and candles or OHLC bars. A series finds its value range over the chart's visible points
// and draws itself into the chart's surface during a paint.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "charting/QChart.h"

namespace quorin {

struct TSeriesRange {
  double Min = 1e10;
  double Max = -1e10;
  std::int32_t MinIndex = 0;
  std::int32_t MaxIndex = 0;
};

class TChartSeries {
 public:
  TChartSeries();
  virtual ~TChartSeries() = default;
  TChartSeries(const TChartSeries&) = delete;
  TChartSeries& operator=(const TChartSeries&) = delete;

  virtual void GetMinMax(TSeriesRange& range) = 0;
  virtual void Clear();
  virtual void Draw() = 0;

  // Attaches to the chart, which takes ownership: the series must have been made with new
  // (AddSeries does both).
  void AddToChart(TChart& chart);
  void RemoveFromChart();
  void SetValue(int index, double value);
  int FirstNonZero() const;
  void DrawLimits();
  // The value at point i, 0 outside the stored points or without a values array.
  float ValueAt(int i) const;
  bool HasValues() const { return Values != nullptr; }

  TChart* Chart = nullptr;
  float* Values = nullptr;  // PointCapacity values, owned by TValueSeries
  std::int32_t Tag = 0;
  std::int32_t Tag2 = 0;
  std::int32_t LastPoint = 0;
  std::int32_t AxisGroup = 0;
  std::int32_t PenWidth = 0;
  std::int32_t PenStyle = 0;
  TColor Colour = 0;
  TColor LimitColour = 0;
  std::int32_t UpperLimit = 0, LowerLimit = 0;
  TChartScale Scale{};
  std::string Title;
  TRect LabelRect{};
  bool Highlight = false;
  bool ShowLimits = false;

 protected:
  // Visible points F..L limited to 0..MaxPointIndex and LastPoint; empty when lo > hi.
  void VisibleSpan(int& lo, int& hi) const;
  int Y(double v) const { return Chart->ValueToY(Scale, v); }
  void SelectLinePen(Surface& s) const;
};

// Helper that creates a series, attaches it and returns a plain pointer to it.
template <class T>
T* AddSeries(TChart& chart) {
  T* p = new T();
  p->AddToChart(chart);
  return p;
}

class TValueSeries : public TChartSeries {
 public:
  TValueSeries();
  ~TValueSeries() override;
  void GetMinMax(TSeriesRange& range) override;
  void Clear() override;

 private:
  std::unique_ptr<float[]> storage_;
};

class TFastLineSeries : public TValueSeries {
 public:
  void Draw() override;
};

class TBarSeries : public TValueSeries {
 public:
  void GetMinMax(TSeriesRange& range) override;
  void Draw() override;

 protected:
  void DrawBar(Surface& s, int i);
};

class TVolumeSeries : public TBarSeries {
 public:
  void Draw() override;
  const float* OpenRef = nullptr;
  const float* CloseRef = nullptr;
  TColor UpColour = 0, DownColour = 0;
};

class THorizBarSeries : public TBarSeries {
 public:
  void Draw() override;
};

class TPointSeries : public TValueSeries {
 public:
  TPointSeries();
  void GetMinMax(TSeriesRange& range) override;
  void Draw() override;
  bool Filled = false;
  TColor BelowColour = 0, AboveColour = 0;
  const float* UpperRef = nullptr;
  const float* LowerRef = nullptr;
};

// Its values are the closes: the series label on the value axis stands at the last close.
class TCandleSeries : public TValueSeries {
 public:
  void GetMinMax(TSeriesRange& range) override;
  void Draw() override;
  bool Candles = true;
  const float* Open = nullptr;
  const float* High = nullptr;
  const float* Low = nullptr;
  const float* Close = nullptr;
  TColor UpColour = 0, DownColour = 0;

 private:
  bool HasArrays() const { return Open && High && Low && Close; }
  void DrawCandle(Surface& s, int i);
  void DrawBar(Surface& s, int i);
};

}  // namespace quorin
