// A chart window of the running program: the real assembly on a fresh copy of the shipped root,
// a chart opened from the symbol box, its shipped indicators drawn, an indicator dropped from
// the indicator dialog, the timeframe popup, a drawing placed with the main window's drawing
// action in the palette's style, and the data hint.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "charting/_active_chart_logic.h"
#include "charting/chartdrawings.h"
#include "charting/drawings.h"
#include "charting/indicatorengine.h"
#include "charting/forms/_active_chart.h"
#include "charting/forms/chartwiring.h"
#include "charting/forms/drawpickers.h"
#include "charting/forms/drawtoolform.h"
#include "charting/forms/indicatorform.h"
#include "charting/forms/qimagesurface.h"
#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/dataevents.h"
#include "market_data/ohlcdata.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "shell/forms/_master.h"
#include "shell/forms/assembly.h"
#include "shell/forms/qtplatform.h"
#include "tests/program_gui/program_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Takes one chart window from the symbol box to a saved drawing, judging it by its state, its
// files and its pixels. WriteQuotes must store bars before OpenFromSymbolBox enters the symbol,
// and the test's later steps work on the same window and build on each other. Panes are rendered
// before CountColour reads their images. Stored passes a colour through a one-pixel RGB16 image,
// so the expected value carries 16-bit rounding and can be compared exactly.
QRgb Stored(TColor c) {
  QImage one(1, 1, QImage::Format_RGB16);
  one.fill(ToQColor(c));
  return one.pixel(0, 0);
}

// Counts exact matches only, so a pixel blended with its neighbours is left out; an empty image
// gives 0.
int CountColour(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint p) {
  // Qt's held buttons describe the state after the event: a press includes the left button, a
  // release no longer does.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Both events are delivered before this returns, with no move between them, so the widget sees a
// click and not a drag.
void Click(QWidget* w, QPoint p) {
  SendMouse(w, QEvent::MouseButtonPress, p);
  SendMouse(w, QEvent::MouseButtonRelease, p);
}

class ProgramChartWindow : public test::ProgramFixture {
 protected:
  void SetUp() override {
    CopyWholeShippedRoot();
    MakeFolders();
    AnswerHistoryNotFound();
    WriteSettings();
    InstallEnvironment();
    StartProgram();
  }

  void TearDown() override {
    if (started_) Disassemble();
    ResetEnvironment();
  }

  // Stores n generated bars under the key {stock, 9, -1}. The key is set before the allocation,
  // and the file is saved once after the last bar.
  void WriteQuotes(std::uint16_t stock, int n) {
    TOHLCData d;
    d.Key = {stock, 9, -1};
    AllocOHLCData(d, true);
    for (int i = 0; i < n; ++i) {
      // A wave of 6 either way, about 57 bars long, on a rise of 0.05 a bar: bar 0 closes at 40,
      // and by bar 259 the rise alone adds 12.95.
      const float c = 40.0f + 6.0f * static_cast<float>(std::sin(i * 0.11)) + static_cast<float>(i) * 0.05f;
      // The open cycles through 0.6 below, equal to and 0.6 above the close, so rising and falling
      // candles both occur. It stays inside the high and low, which lie 1.2 from the close.
      const float o = c + ((i % 3) - 1) * 0.6f;
      // The volume varies between 100000 and 149999 without randomness; bar 7 gets 100000 + 55433
      // % 50000 = 105433.
      TPriceBar bar{o, c + 1.2f, c - 1.2f, c, 100000 + (i * 7919) % 50000, {}, 45000.0 + i, 1};
      AppendBar(d, bar);
    }
    SaveOHLCData(d);
  }

  // Enters the symbol as a user would and returns the form of the first slot holding the stock, or
  // null when no chart opened.
  Tactive_chart* OpenFromSymbolBox(std::uint16_t stock) {
    Tmaster& m = *ProgramWindows.Master;
    m.smb->setText(QString::fromStdString(StockSymbol(*StockDatabase, stock)));
    QTest::keyClick(m.smb, Qt::Key_Return);
    Pump();
    // Slots are numbered from 1 and may be empty, so the pointer is tested before its stock is
    // read.
    for (int s = 1; s <= ChartWindowSlots; ++s)
      if (TChartWindow* w = ChartWindows[static_cast<std::size_t>(s)]; w && w->stock == stock)
        return Tactive_chart::FormOf(*w);
    return nullptr;
  }

};

TEST_F(ProgramChartWindow, AChartOfTheShippedRootDrawsAndTakesIndicatorsTimeframesDrawingsAndTheHint) {
  const std::uint16_t stock = 0;
  WriteQuotes(stock, 260);
  Tactive_chart* form = OpenFromSymbolBox(stock);
  ASSERT_NE(form, nullptr) << "the symbol box opened a chart";
  TChartWindow& logic = form->Logic();
  TChartWindowState& w = logic.w;

  // The shipped set: candles on the first pane, volume on the second, both drawn.
  const int candles = FindGroupByKind(w, 2), volume = FindGroupByKind(w, 14);
  // A negative index means the group was not found; stopping here keeps it from being cast to a
  // huge subscript below.
  ASSERT_GE(candles, 0);
  ASSERT_GE(volume, 0);
  form->PaneWidget(1).Render();
  form->PaneWidget(2).Render();
  // These references point into the group list and are read only before the drop below adds to it.
  const TIndicatorParams& cp = w.groups.groups[static_cast<std::size_t>(candles)].parameters;
  const TIndicatorParams& vp = w.groups.groups[static_cast<std::size_t>(volume)].parameters;
  EXPECT_GT(CountColour(form->PaneWidget(1).Image(), Stored(cp.Color1)), 50);
  EXPECT_GT(CountColour(form->PaneWidget(1).Image(), Stored(cp.Color2)), 50);
  // The two volume colours are summed, so the check does not depend on how the bars divide between
  // them.
  EXPECT_GT(CountColour(form->PaneWidget(2).Image(), Stored(vp.Color1)) +
                CountColour(form->PaneWidget(2).Image(), Stored(vp.Color2)),
            200);
  // The scroll bar's top is mapped into the form's coordinates before it is compared with the
  // pane's last row.
  const int scrollTop = form->ScrollBar()->mapTo(form, QPoint(0, 0)).y();
  EXPECT_LT(form->PaneWidget(2).geometry().bottom(), scrollTop);

  // An indicator dropped from the indicator dialog's list.
  QListWidget* list = nullptr;
  for (int l = 0; l < 3 && !list; ++l)
    for (int i = 0; i < IndicatorDialog->List(l)->count(); ++i)
      if (IndicatorDialog->List(l)->item(i)->text() == "Real Strength Index") {
        list = IndicatorDialog->List(l);
        // The drop is handed the list but no row, so the wanted row is made current first.
        list->setCurrentRow(i);
      }
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(form->DropOnPane(&form->PaneWidget(2), list, nullptr));
  EXPECT_GE(FindGroupByKind(w, 12), 0);

  // The timeframe button's popup lists the ten timeframes.
  form->findChild<QPushButton*>("TimeButton")->click();
  ASSERT_TRUE(form->TimePopup->isVisible());
  EXPECT_EQ(form->TimePopup->actions().size(), 10);
  form->TimePopup->close();

  // The data hint of a point.
  const int index = w.lastshown - 20;
  TChart& pane = w.Pane(1);
  // Screen y grows downwards, so adding 3 puts the click just below the top of the scale, in the
  // column of the chosen bar.
  Click(&form->PaneWidget(1), QPoint(pane.XOfIndex(index), pane.ValueToY(pane.Scale, pane.Scale.Max) + 3));
  EXPECT_TRUE(Tactive_chart::HintWindow()->isVisible());
  EXPECT_TRUE(Tactive_chart::HintWindow()->text().contains("Close: "));
  // The timer's handler is called directly, so the test need not wait for the hint to time out.
  form->htimerTimer();
  EXPECT_FALSE(Tactive_chart::HintWindow()->isVisible());

  // The palette's tool bar holds the main window's drawing actions; the trend line is placed
  // with the palette's pen and the action unchecks itself afterwards.
  auto* bar = DrawingPalette->findChild<QToolBar*>("ActionToolBar1");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->actions().size(), 7);
  QAction* trend = ProgramWindows.Master->Actions.at("dka1");
  EXPECT_TRUE(bar->actions().contains(trend));
  // The colour is chosen before the action starts, as the new drawing takes it from the shared
  // defaults. 0xFF00FF reads the same with red and blue swapped.
  DrawingPalette->findChild<TColorButton*>("colorbox1")->ChooseColor(0xFF00FF);
  EXPECT_EQ(DefaultDrawing.Colour1, 0xFF00FFu);
  trend->trigger();
  EXPECT_EQ(PendingDrawingKind, dkTrendLine);
  // On a scale from 40 to 60 the ends lie at 50 and 52, and 35 bars apart, so the line slopes
  // within the pane.
  const double mid = (pane.Scale.Max + pane.Scale.Min) / 2;
  const QPoint a(pane.XOfIndex(w.lastshown - 40), pane.ValueToY(pane.Scale, mid));
  const QPoint b(pane.XOfIndex(w.lastshown - 5), pane.ValueToY(pane.Scale, mid + 2));
  Click(&form->PaneWidget(1), a);
  Click(&form->PaneWidget(1), b);
  EXPECT_FALSE(trend->isChecked());
  const TStringList lines = LoadLines(DrawingsFileName(logic.Symbol()));
  // One line means the two clicks made a single drawing, already on disk when the second click
  // returned; it also guards the read of lines[0].
  ASSERT_EQ(lines.size(), 1u);
  TDrawing d;
  ReadDrawing(d, lines[0]);
  EXPECT_EQ(d.Kind, dkTrendLine);
  EXPECT_EQ(d.Colour1, 0xFF00FFu);
  form->PaneWidget(1).Render();
  EXPECT_GT(CountColour(form->PaneWidget(1).Image(), Stored(0xFF00FF)), 10);

}

}  // namespace
}  // namespace quorin
