// A pie of named, coloured slices on a chart, with a slice hit test. Slices are filled as
// triangles: each arc is approximated by recursive halving.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "charting/chartseries.h"

namespace quorin {

struct TPieSlice {
  std::string Name;
  TColor Colour = 0;
  float Value = 0;
  float EndAngle = 0;  // radians clockwise from 12 o'clock; written by Draw
};

// SliceIndex -1: inside the pie's square, outside its circle.
using TSliceClickEvent =
    std::function<void(TChart& sender, TMouseButton button, TShiftState shift, int x, int y, int sliceIndex)>;

constexpr TColor PiePalette[6] = {0x000080, 0x008080, 0x808080, 0xFF00FF, 0xFF0000, 0x800080};

class TPieSeries : public TChartSeries {
 public:
  TPieSeries();
  ~TPieSeries() override;
  void GetMinMax(TSeriesRange& range) override;
  void Clear() override;
  void Draw() override;

  void AddSlice(const TPieSlice& slice);
  void SelectSlice(int index);
  // The slice hit test; true when the release lay inside the circle.
  bool MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  // The circle point at an angle (clockwise from 12 o'clock), from the last draw's geometry.
  TPoint CirclePoint(double angle, double radius) const;
  TPoint CirclePoint(double angle) const { return CirclePoint(angle, Radius); }

  std::vector<TPieSlice> Slices;
  std::int32_t SliceCount = 0;
  std::int32_t SelectedSlice = -1;
  bool Centred = true;
  bool ShowValues = false;
  bool AutoColour = true;
  double CentreIndex = 0;
  double CentreValue = 0;
  std::int32_t CentreX = 0, CentreY = 0;
  std::int32_t Radius = 0;
  std::uint8_t RadiusPercent = 95;
  TSliceClickEvent OnSliceClick;

 private:
  void FillArc(Surface& s, double from, double to, int depth);
  std::string LabelText(const TPieSlice& slice) const;
  int added_ = 0;
};

}  // namespace quorin
