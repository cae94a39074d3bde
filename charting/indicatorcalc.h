// What each of the 34 indicator kinds of a chart computes, and which series it hands to the
// factories of the indicator engine. The arithmetic is apart from the series so that it can
// be checked on a record alone. A computation that meets a division the technical routines
// refuse ends its series there (the rest stays 0).
#pragma once

#include <array>
#include <vector>

#include "charting/chartstate.h"

namespace quorin {

constexpr int VolumeProfileBins = 50;

// Up to three value arrays of OHLCPoints entries, indexed by stored bar (displayed point for
// the kinds that say so).
struct TIndicatorValues {
  std::array<std::vector<float>, 3> a;
  int count = 0;
  bool perDisplayedPoint = false;
};

// The values of a kind from the stored (and, for the SAR and the volume bars, displayed)
// record. Kinds without values of their own (1, 2, 17, 33) give none. Outputs, in order:
//   3 %K, %K;  6 histogram, MACD, signal;  8 upper, lower, middle;  10 ADX, +DI, -DI;
//   19 middle, upper, lower;  every other kind one array.
TIndicatorValues ComputeIndicator(const TOHLCData& stored, const TOHLCData& displayed, int kind,
                                  const TIndicatorParams& p);

// The kind routine: computes the working group's kind and fills its series references.
void RunKindRoutine(TChartWindowState& w, int kind, TChart& pane, std::array<TChartSeries*, GroupSeriesCount>& refs);

// The 50 bins of a volume profile over the displayed points first..last, the largest scaled
// to 20; all 0 when the volume there is 0.
std::array<float, VolumeProfileBins> VolumeProfile(const TOHLCData& displayed, int first, int last);
// Refills the histogram of every kind-17 group for the view; errors are swallowed.
void FillVolumePerPrice(TChartWindowState& w);
// Lets the next fill run (creating a profile group calls this).
void ReleaseVolumePerPriceGuard();

}  // namespace quorin
