// The chart window on screen: it opens on a stock, its panes show the quotes, and the zoom
// buttons and the scroll bar move the visible window.
#include "charting/forms/_active_chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QToolButton>

#include "charting/chartseries.h"
#include "market_data/croutines.h"
#include "tests/charting/chartwindow_fixture.h"

namespace quorin {
namespace {

class ActiveChartForm : public testing_chartwindow::ChartWindowTest {
 protected:
  // Quotes, list and the .gfx lines are written before the window opens. Slot 50 is expected
  // because it is the first chart window.
  void SetUp() override {
    ChartWindowTest::SetUp();
    WriteQuotes(0, 150);
    LoadList({0});
    SaveLines(Paths.Chart + "0.gfx", {"V2&9|1|0|-1$&100$&0$&0$&0$",
                                      "&candles$&2$&osc_1$&1$&" + FormatIndicatorParams(IndicatorDefaults[2]) + "$"});
    Tactive_chart::InstallFactory();
    const int slot = OpenChartWindow(0, 9);
    // The factory is global. It is cleared right after its one use, so later OpenChartWindow calls
    // run without it.
    ChartWindowFactory = nullptr;
    ASSERT_EQ(slot, 50);
    // OpenChartWindow returns only a slot number, so the Qt window is found by comparing its logic
    // object with the one in that slot.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<Tactive_chart*>(w); f && &f->Logic() == ChartWindows[50]) form = f;
    ASSERT_NE(form, nullptr);
    form->resize(640, 480);
    QCoreApplication::processEvents();
  }
  // Deferred deletes are delivered here so that the form is gone before the base fixture takes
  // down what it uses.
  void TearDown() override {
    if (form) form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ChartWindowTest::TearDown();
  }
  Tactive_chart* form = nullptr;
};

TEST_F(ActiveChartForm, OpensOnTheStockAndDrawsItsCandles) {
  TChartWindow& logic = form->Logic();
  EXPECT_EQ(form->windowTitle(), "S0");
  EXPECT_EQ(form->PointLabel()->text().toStdString(), logic.controls.tulabel);
  TChartWidget& pane = form->PaneWidget(1);
  EXPECT_TRUE(pane.isVisible());
  EXPECT_FALSE(form->PaneWidget(2).isVisible());
  pane.Render();
  const QImage& image = pane.Image();
  ASSERT_FALSE(image.isNull());
  TChart& chart = pane.Chart();
  ASSERT_FALSE(chart.Series.empty());
  TChartSeries& candles = *chart.Series[0];
  const int D = logic.w.DisplayedLast();
  const int x = chart.XOfIndex(D);
  const double high = logic.w.displayed.High[D], low = logic.w.displayed.Low[D];
  // The newest candle's wick runs through the middle of its range; far above it is paper.
  const int yMid = chart.ValueToY(candles.Scale, (high + low) / 2);
  // Screen y grows downwards, so this probe lies 15 pixels under the low. The ASSERT_LT below
  // makes sure it is still inside the plot.
  const int yBelow = chart.ValueToY(candles.Scale, low) + 15;
  const QRgb white = qRgb(255, 255, 255);
  bool inked = false;
  for (int dx = -1; dx <= 1; ++dx) inked = inked || image.pixel(x + dx, yMid) != white;
  EXPECT_TRUE(inked) << "x " << x << " y " << yMid;
  ASSERT_LT(yBelow, chart.PlotBottom());
  EXPECT_EQ(image.pixel(x, yBelow), white);
  if (HasFailure()) image.save("/tmp/active_chart_candles.png");
}

TEST_F(ActiveChartForm, ZoomButtonsAndScrollMoveTheVisibleWindow) {
  TChartWindowState& w = form->Logic().w;
  const int zoom = w.zoom;
  const int first = w.firstshown;
  form->ZoomInButton()->pressed();
  form->ZoomInButton()->released();
  EXPECT_EQ(w.zoom, zoom - 1);
  // One point fewer is shown and the left edge moves up by one, so the newest point stays in
  // place.
  EXPECT_EQ(w.firstshown, first + 1);
  form->ZoomOutButton()->pressed();
  form->ZoomOutButton()->released();
  form->ZoomOutButton()->pressed();
  form->ZoomOutButton()->released();
  // One step in and two steps out leave the zoom one above where it began.
  EXPECT_EQ(w.zoom, zoom + 1);
  EXPECT_FALSE(w.ZoomErEnabled);
  const int last = w.lastshown;
  form->ScrollBar()->setValue(form->ScrollBar()->value() - 10);
  // The scroll position is the index of the last point shown, so ten steps left lower both by ten.
  EXPECT_EQ(w.scroll.Position, last - 10);
  EXPECT_EQ(w.lastshown, last - 10);
  EXPECT_EQ(form->ScrollBar()->maximum(), w.DisplayedLast());
}

TEST_F(ActiveChartForm, ClosingFreesTheSlot) {
  form->close();
  // Keeps TearDown from closing the form a second time.
  form = nullptr;
  EXPECT_EQ(ChartWindows[50], nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenChartWindow(0, 9), 50);
}

}  // namespace
}  // namespace quorin
