// Rendered charts, checked by pixels at points computed from the chart's own geometry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPixmap>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <vector>

#include "charting/chartseries.h"
#include "charting/drawings.h"
#include "charting/forms/chartwidget.h"
#include "charting/forms/qimagesurface.h"
#include "charting/pieseries.h"

namespace quorin {
namespace {

// One application for the whole program, deleted at the end so that nothing leaks.
class QtEnvironment : public testing::Environment {
 public:
  // QApplication keeps references to argc and argv for as long as it lives, so they are static and
  // not locals of SetUp.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_charting_gui";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    // The fixture's font asks for DejaVu Sans by name, so its faces are registered before any text
    // is drawn.
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"})
      QFontDatabase::addApplicationFont(QString("/usr/share/fonts/truetype/dejavu/") + f);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

// The variable exists only for its initialiser, which registers the environment before main runs.
// GoogleTest takes ownership and deletes it.
[[maybe_unused]] testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// A colour as the 16-bit surface stores it.
QRgb Stored(TColor c) {
  // RGB16 keeps five bits of red and blue and six of green, so a plain colour would not compare
  // equal. A red of 224, for example, reads back as 231. Sending the expected colour through the
  // same format loses the same bits.
  QImage one(1, 1, QImage::Format_RGB16);
  one.fill(ToQColor(c));
  return one.pixel(0, 0);
}

// A day number: adding 1 moves one day on, so the fixture's dates form a daily series.
constexpr double Jan1st2024 = 45292;
// TColor holds blue, green and red from the high byte to the low one, so 0x0000E0 is a red and
// 0x00C000 a green.
constexpr TColor Up = 0x00C000, Down = 0x0000E0, Outline = 0x000000;

// Owns the font and the dates that the charts only point to. The widgets are locals of the tests
// and therefore go before these members do.
class Rendered : public testing::Test {
 protected:
  void SetUp() override {
    font.Name = "DejaVu Sans";
    font.Size = 8;
    // Filled to full capacity, so that whatever index a test uses has a date.
    dates.assign(PointCapacity, 0);
    for (int i = 0; i < PointCapacity; ++i) dates[static_cast<std::size_t>(i)] = Jan1st2024 + i;
  }
  void TearDown() override {
    // QUORIN_KEEP_RENDERS=1 keeps the images of passing tests too, for a look.
    if ((HasFailure() || std::getenv("QUORIN_KEEP_RENDERS")) && !shown.isNull()) {
      // The file is named after the running test, so pictures of different tests do not overwrite
      // each other. A test that ended before its first Render has no image to save.
      const auto* info = testing::UnitTest::GetInstance()->current_test_info();
      std::string path = testing::TempDir() + "chart_" + info->name() + ".png";
      shown.save(QString::fromStdString(path));
      std::cout << "Rendered image saved to " << path << "\n";
    }
  }
  // Each chart gets a 60 pixel value-axis column and a date strip, so on a 400 pixel widget the
  // column starts at x = 340.
  std::unique_ptr<TChartWidget> MakeWidget(int w, int h) {
    auto widget = std::make_unique<TChartWidget>();
    widget->resize(w, h);
    TChart& c = widget->Chart();
    c.Font = &font;
    c.Dates = dates.data();
    c.RightAxisWidth = 60;
    c.ShowDateLabels = true;
    c.PaintEnabled = true;
    return widget;
  }
  // Renders twice: the first paint sets the date strip's height that the second one uses.
  const QImage& Render(TChartWidget& w) {
    // The tests turn values into pixels with the same scales after drawing, so these have to be
    // set before the image is made.
    w.Chart().ComputeScales();
    w.Render();
    w.Render();
    shown = w.Image();
    return w.Image();
  }
  QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y); }

  TFont font;
  std::vector<double> dates;
  QImage shown;  // a copy: the widget may be gone by TearDown
};

// One array per price, because the series take a separate pointer to each. The object has to
// outlive every render that reads it.
struct Bars {
  std::vector<float> open, high, low, close;
  explicit Bars(int n) : open(n), high(n), low(n), close(n) {}
};

// Even bars rise and odd bars fall by 4, with the high 2 above the body and the low 2 below. Bar 0
// opens at 100, closes at 104 and spans 98 to 106; bar 1 has base 103, opens at 107, closes at 103
// and spans 101 to 109.
Bars UpDownBars(int n) {
  Bars b(n);
  for (int i = 0; i < n; ++i) {
    float base = 100 + 3 * (i % 4);
    bool up = i % 2 == 0;
    b.open[i] = up ? base : base + 4;
    b.close[i] = up ? base + 4 : base;
    b.high[i] = base + 6;
    b.low[i] = base - 2;
  }
  return b;
}

TEST_F(Rendered, CandlesShowTheirUpAndDownColours) {
  auto w = MakeWidget(400, 250);
  TChart& c = w->Chart();
  Bars b = UpDownBars(10);
  auto* s = AddSeries<TCandleSeries>(c);
  s->Open = b.open.data();
  s->High = b.high.data();
  s->Low = b.low.data();
  s->Close = b.close.data();
  s->LastPoint = 9;
  s->Colour = Outline;
  s->UpColour = Up;
  s->DownColour = Down;
  s->AxisGroup = 1;
  c.LastVisible = 9;
  const QImage& img = Render(*w);
  // This height is set by the first paint, so it also confirms that the second paint had it to
  // work with.
  ASSERT_EQ(c.BottomAxisHeight, 25);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    int x = c.XOfIndex(i);
    int top = c.ValueToY(s->Scale, std::max(b.open[i], b.close[i]));
    int bottom = c.ValueToY(s->Scale, std::min(b.open[i], b.close[i]));
    // Four pixels beside the centre column misses the wick and still hits the body.
    EXPECT_EQ(At(img, x + 4, (top + bottom) / 2), Stored(i % 2 == 0 ? Up : Down));
    // The outline and the wick are in the outline colour.
    EXPECT_EQ(At(img, x - PixelRound(c.PointSpacing() / 3.0), (top + bottom) / 2), Stored(Outline));
    // The high is two price units above the body, and a unit is taller than a pixel here, so two
    // pixels up is still on the wick.
    EXPECT_EQ(At(img, x, top - 2), Stored(Outline));
    // Nothing above the high.
    EXPECT_EQ(At(img, x, c.ValueToY(s->Scale, b.high[i]) - 3), Stored(0xFFFFFF));
  }
}

TEST_F(Rendered, LineAndVolumePanes) {
  auto price = MakeWidget(400, 200);
  auto volume = MakeWidget(400, 120);
  TChart& pc = price->Chart();
  TChart& vc = volume->Chart();
  pc.ShowDateLabels = false;
  auto* line = AddSeries<TFastLineSeries>(pc);
  // Two flat stretches, 50 up to point 9 and 80 from point 10. Probes between two neighbouring
  // points then hit the line itself, and half way between the levels at point 5 there must be
  // paper.
  for (int i = 0; i <= 19; ++i) line->SetValue(i, i < 10 ? 50 : 80);
  line->LastPoint = 19;
  line->Colour = 0xFF0000;
  line->AxisGroup = 1;
  pc.LastVisible = 19;
  Bars b = UpDownBars(20);
  auto* vol = AddSeries<TVolumeSeries>(vc);
  for (int i = 0; i <= 19; ++i) vol->SetValue(i, 1000 + 100 * i);
  vol->LastPoint = 19;
  // The bars are coloured by comparing these opens and closes, not by the volume, which rises all
  // the time.
  vol->OpenRef = b.open.data();
  vol->CloseRef = b.close.data();
  vol->UpColour = Up;
  vol->DownColour = Down;
  vol->PenWidth = 3;
  vol->AxisGroup = 1;
  vc.LastVisible = 19;
  const QImage& pimg = Render(*price);
  int y50 = pc.ValueToY(line->Scale, 50), y80 = pc.ValueToY(line->Scale, 80);
  EXPECT_EQ(At(pimg, (pc.XOfIndex(2) + pc.XOfIndex(3)) / 2, y50), Stored(0xFF0000));
  EXPECT_EQ(At(pimg, (pc.XOfIndex(14) + pc.XOfIndex(15)) / 2, y80), Stored(0xFF0000));
  EXPECT_EQ(At(pimg, pc.XOfIndex(5), (y50 + y80) / 2), Stored(0xFFFFFF));
  const QImage& vimg = Render(*volume);
  // One rising and one falling bar, with volumes 1400 and 1500.
  for (int i : {4, 5}) {
    SCOPED_TRACE(i);
    int x = vc.XOfIndex(i);
    int y0 = vc.ValueToY(vol->Scale, 0), yv = vc.ValueToY(vol->Scale, vol->Values[i]);
    EXPECT_EQ(At(vimg, x, (y0 + yv) / 2), Stored(i % 2 == 0 ? Up : Down));
    EXPECT_EQ(At(vimg, x, yv - 4), Stored(0xFFFFFF));
  }
}

TEST_F(Rendered, ValueAxisColumnAndDateStrip) {
  auto w = MakeWidget(400, 250);
  TChart& c = w->Chart();
  auto* line = AddSeries<TFastLineSeries>(c);
  for (int i = 0; i <= 40; ++i) line->SetValue(i, 20 + i);
  line->LastPoint = 40;
  line->Colour = 0x008000;
  line->Title = "Close";
  line->AxisGroup = 1;
  c.FirstVisible = 0;
  c.LastVisible = 40;
  const QImage& img = Render(*w);
  // Column 340, the left edge of the value-axis column.
  int a = c.Width - c.RightAxisWidth;
  int h = img.height();
  EXPECT_EQ(At(img, a, 30), Stored(Outline));
  EXPECT_EQ(At(img, a, h - 1), Stored(Outline));
  // The strip's line at height - 25 runs under the whole plot.
  for (int x : {0, 100, a - 1}) EXPECT_EQ(At(img, x, h - 25), Stored(Outline)) << x;
  // One row above the strip's line is paper, so the line does not spread upwards.
  EXPECT_EQ(At(img, 100, h - 26), Stored(0xFFFFFF));
  // Labels: some dark pixels in the date row and beside the axis.
  auto darkIn = [&](QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGray(img.pixel(x, y)) < 100) ++n;
    return n;
  };
  EXPECT_GT(darkIn(QRect(0, h - 22, a, 14)), 20);
  // Starts 14 pixels into the column, so the axis line and its ticks are not mistaken for labels.
  EXPECT_GT(darkIn(QRect(a + 14, c.PlotTop(), 40, c.PlotHeight())), 20);
  // The connector of the last value in the series colour.
  int y = c.ValueToY(line->Scale, 60);
  EXPECT_EQ(At(img, a + 12, y), Stored(0x008000));  // past the ticks
  EXPECT_GT(line->LabelRect.right, line->LabelRect.left);
}

TEST_F(Rendered, EveryDrawingKind) {
  auto w = MakeWidget(500, 300);
  TChart& c = w->Chart();
  auto* line = AddSeries<TFastLineSeries>(c);
  // Flat along the bottom after its first point, out of the drawings' way (series lie on top).
  for (int i = 0; i <= 60; ++i) line->SetValue(i, i == 0 ? 30 : 10);
  line->LastPoint = 60;
  line->Colour = 0xC0C0C0;
  c.LastVisible = 60;
  // Drawings are anchored by date, so the indexes are turned into dates here. The returned tool
  // can still be changed until the chart is rendered.
  auto add = [&](int kind, int i1, double y1, int i2, double y2, TColor colour) {
    TDrawing d;
    d.Kind = kind;
    d.Units = 1;
    d.Date1 = dates[static_cast<std::size_t>(i1)];
    d.Date2 = dates[static_cast<std::size_t>(i2)];
    d.Y1 = y1;
    d.Y2 = y2;
    d.Colour1 = colour;
    d.Colour2 = colour;
    d.BrushStyle = 1;
    d.PenWidth = 1;
    return AddTool(c, d);
  };
  add(dkTrendLine, 2, 12, 12, 28, 0x0000C0);
  auto* rect = add(dkRectangle, 15, 14, 22, 26, 0x00A000);
  // 0 fills with Colour2. The helper's default of 1 leaves the inside clear.
  rect->Drawing.BrushStyle = 0;
  rect->Drawing.Colour2 = 0xA0A000;
  auto* ell = add(dkEllipse, 24, 14, 34, 26, 0x800080);
  ell->Drawing.BrushStyle = 0;
  auto* text = add(dkText, 40, 29, 40, 29, 0);
  text->Drawing.Text = "MMMM";
  text->Drawing.FontText = FontToString(TFont{"DejaVu Sans", 10, fsBold, 0x0000FF});
  add(dkCycleLines, 36, 2, 44, 2, 0x606000);
  // From 28 down to 12 the 50 % level is 28 - 0.5 * 16 = 20, the height probed below.
  add(dkFibRetracement, 48, 28, 52, 12, 0x0080FF);
  // Points 0 and 1 make the unit one point wide, so zone numbers and point indexes are the same.
  add(dkFibTimeZones, 0, 20, 1, 20, 0x404040);
  const QImage& img = Render(*w);
  const TChartScale& s = c.Scale;
  auto X = [&](int i) { return c.XOfIndex(i); };
  auto Y = [&](double v) { return c.ValueToY(s, v); };
  // Trend line: half way along it.
  int tx = (X(2) + X(12)) / 2;
  // Interpolates in pixels between the rounded end points. The line's own rounding may differ by a
  // pixel, so the rows above and below count too.
  double ty = Y(12) + (Y(28) - Y(12)) * static_cast<double>(tx - X(2)) / (X(12) - X(2));
  bool onLine = false;
  for (int dy = -1; dy <= 1; ++dy) onLine |= At(img, tx, static_cast<int>(std::lround(ty)) + dy) == Stored(0x0000C0);
  EXPECT_TRUE(onLine);
  // Rectangle: its fill inside, its outline in its last column (right - 1), nothing at right.
  EXPECT_EQ(At(img, (X(15) + X(22)) / 2, Y(20)), Stored(0xA0A000));
  EXPECT_EQ(At(img, X(22) - 1, Y(20)), Stored(0x00A000));
  EXPECT_EQ(At(img, X(22), Y(20)), Stored(0xFFFFFF));
  EXPECT_EQ(At(img, (X(15) + X(22)) / 2, Y(14) - 1), Stored(0x00A000));
  // Ellipse: filled at its centre, not at the rectangle's corner.
  EXPECT_EQ(At(img, (X(24) + X(34)) / 2, Y(20)), Stored(0x800080));
  // The corner of the bounding box lies outside the curve, which tells an ellipse from a filled
  // rectangle.
  EXPECT_NE(At(img, X(24) + 1, Y(26) + 1), Stored(0x800080));
  // Text: red glyph pixels inside its box.
  int red = 0;
  // Only pixels of the full text colour count; smoothed edges have other values.
  for (int y = Y(29); y < Y(29) + 14; ++y)
    for (int x = X(40); x < X(40) + 40; ++x) red += img.pixel(x, y) == Stored(0x0000FF);
  EXPECT_GT(red, 15);
  // Cycle lines: the vertical period lines.
  EXPECT_EQ(At(img, X(36), c.PlotBottom() - 40), Stored(0x606000));
  // The period is 44 - 36 = 8 points. The two lines are probed at different heights to show that
  // they span the plot.
  EXPECT_EQ(At(img, X(44), 20), Stored(0x606000));
  // Fibonacci retracement: the 50 % line, left of the first point (the label sits right).
  EXPECT_EQ(At(img, X(47), Y(20)), Stored(0x0080FF));
  // Time zones at 0, 1, 3, 7, 15, 31 from point 0.
  EXPECT_EQ(At(img, X(7), 10), Stored(0x404040));
  EXPECT_EQ(At(img, X(31), 10), Stored(0x404040));
  // Point 5 lies between zones 3 and 7.
  EXPECT_NE(At(img, X(5), 10), Stored(0x404040));
}

class RenderedPie : public Rendered {
 protected:
  TPieSeries* MakePie(TChartWidget& w, std::initializer_list<float> values) {
    TChart& c = w.Chart();
    // Slices have no dates, so the chart is cut loose from the fixture's array.
    c.Dates = nullptr;
    auto* pie = AddSeries<TPieSeries>(c);
    pie->Colour = 0;
    for (float v : values) {
      TPieSlice s;
      s.Value = v;
      pie->AddSlice(s);
    }
    return pie;
  }
  // The pixel at an angle (degrees clockwise from 12 o'clock) at three quarters radius.
  QRgb AtAngle(const QImage& img, const TPieSeries& pie, double degrees) {
    // Clockwise from 12 o'clock with y growing downwards: sine goes to x and minus cosine to y, so
    // 90 degrees lands right of the centre. Three quarters of the radius stays clear of both the
    // outline and the point where the separators meet.
    double a = degrees * std::numbers::pi / 180;
    double r = pie.Radius * 0.75;
    return img.pixel(pie.CentreX + static_cast<int>(std::lround(r * std::sin(a))),
                     pie.CentreY - static_cast<int>(std::lround(r * std::cos(a))));
  }
};

TEST_F(RenderedPie, SlicesAreFilledOnTheirSides) {
  struct Case {
    std::vector<float> values;
    std::vector<std::pair<double, int>> probes;  // angle, slice
  };
  // The probes lie close to the borders. 70 % ends at 252 degrees, so 245 is still slice 0 and 260
  // already slice 1; with 25, 50 and 25 the borders are at 90 and 270.
  const Case cases[] = {
      {{70, 30}, {{30, 0}, {126, 0}, {200, 0}, {245, 0}, {260, 1}, {306, 1}, {350, 1}}},
      {{50, 50}, {{10, 0}, {90, 0}, {170, 0}, {190, 1}, {270, 1}, {350, 1}}},
      {{25, 50, 25}, {{45, 0}, {100, 1}, {180, 1}, {260, 1}, {315, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.values.size() << " slices, first " << c.values[0]);
    auto w = MakeWidget(240, 240);
    TPieSeries* pie = MakePie(*w, {});
    for (float v : c.values) {
      TPieSlice s;
      s.Value = v;
      pie->AddSlice(s);
    }
    const QImage& img = Render(*w);
    for (auto [angle, slice] : c.probes) {
      SCOPED_TRACE(angle);
      EXPECT_EQ(AtAngle(img, *pie, angle), Stored(pie->Slices[static_cast<std::size_t>(slice)].Colour));
    }
    // Every Render replaces the kept image, so stopping here leaves the failing pie as the picture
    // that TearDown saves.
    if (HasFailure()) return;
  }
}

TEST_F(RenderedPie, PaintEventShowsTheImageAndReleasesReachTheOwnerFirst) {
  auto w = MakeWidget(200, 200);
  TPieSeries* pie = MakePie(*w, {1, 3});
  w->show();
  // grab goes through the widget's paint event. The result is brought to the same 16-bit format so
  // that its pixels compare exactly.
  QImage grabbed = w->grab().toImage().convertToFormat(QImage::Format_RGB16);
  shown = w->Image();
  ASSERT_FALSE(w->Image().isNull());
  EXPECT_EQ(grabbed.pixel(150, 110), w->Image().pixel(150, 110));
  EXPECT_EQ(grabbed.pixel(150, 110), Stored(pie->Slices[1].Colour));  // past 3 o'clock: the larger slice

  std::vector<std::string> order;
  QObject::connect(w.get(), &TChartWidget::mouseReleased,
                   [&](TChartWidget*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
                     order.push_back("owner " + std::to_string(x));
                   });
  pie->OnSliceClick = [&](TChart&, TMouseButton, TShiftState, int, int, int index) {
    order.push_back("slice " + std::to_string(index));
  };
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(150, 110), QPointF(150, 110), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.get(), &release);
  // Both handlers write to one list, which shows the order: the widget's signal comes before the
  // series' callback.
  EXPECT_EQ(order, (std::vector<std::string>{"owner 150", "slice 1"}));
  EXPECT_EQ(pie->SelectedSlice, 1);
}

}  // namespace
}  // namespace quorin
