// The chart window as a user meets it, on a fresh copy of the shipped program root: a stock
// with stored bars opens with the shipped indicator set drawn, indicators come and go through
// the indicator dialog and the popups, the timeframe changes, the seven drawings take the
// palette's style, a saved set and the drawings come back after a reopen, the data hint shows
// and an alert is installed from an indicator. The window's geometry is checked, and its
// pictures are kept when a test fails (or always, into QUORIN_KEEP_PNG).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/_conditionals.h"
#include "analysis/_reactionoperator.h"
#include "analysis/chartproviders.h"
#include "charting/_chartpoints.h"
#include "charting/chartcommands.h"
#include "charting/chartdrawings.h"
#include "charting/drawings.h"
#include "charting/drawtool.h"
#include "charting/indicatorengine.h"
#include "charting/indicatorsets.h"
#include "charting/timeframechoices.h"
#include "charting/forms/_active_chart.h"
#include "charting/forms/chartwiring.h"
#include "charting/forms/drawpickers.h"
#include "charting/forms/drawtoolform.h"
#include "charting/forms/indicatorform.h"
#include "charting/forms/qimagesurface.h"
#include "charting/forms/timeframedialog.h"
#include "market_data/_charting.h"
#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/_tslist.h"
#include "market_data/croutines.h"
#include "market_data/indicatorparams.h"
#include "market_data/SourceProvider.h"
#include "market_data/paths.h"
#include "market_data/sourceevents.h"
#include "market_data/settings.h"
#include "market_data/setdataevents.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "platform/dialogs.h"
#include "tests/charting_gui/formchild.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Answers every input box with a fixed text.
class TAnswering : public TDialogs {
 public:
  // Set by a test before the action that will ask for text.
  std::string Answer = "Label";
  bool InputBox(const std::string&, const std::string&, const std::string&, std::string& text) override {
    // Returning true counts as accepting the box, and nothing modal ever waits for a user.
    text = Answer;
    return true;
  }
  int MessageBox(const std::string&, const std::string&, int) override { return 1; }
};

// A colour as the panes' 16-bit images store it.
QRgb Stored(TColor c) {
  // The lost low bits are the same on both sides, so exact comparison works.
  QImage one(1, 1, QImage::Format_RGB16);
  one.fill(ToQColor(c));
  return one.pixel(0, 0);
}

int CountColour(const QImage& image, QRgb colour, QRect area = QRect()) {
  // A null rectangle means the whole image. Other areas are clipped to it, because pixel() must
  // not be called outside the image.
  if (area.isNull()) area = image.rect();
  area = area.intersected(image.rect());
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

// Local and global positions are given separately, because a widget that moves during a drag has
// the mouse at the same local point but at a new global one. After a release no button is held any
// more, which is why the held set differs from the button that caused the event.
void SendMouseAt(QWidget* w, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// For widgets that stay in place the global position follows from the local one.
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button) {
  SendMouseAt(w, type, p, w->mapToGlobal(p), button);
}

void Click(QWidget* w, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonPress, p, button);
  SendMouse(w, QEvent::MouseButtonRelease, p, button);
}

// The event goes straight to the widget and is handled before sendEvent returns, so neither focus
// nor the event loop matters.
void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(w, &release);
}

// Runs a whole chart window on a temporary copy of the program tree. Much of the program's state
// is global, so SetUp saves the old values before replacing them, and TearDown closes the windows
// first and then puts everything back.
class ChartWindowOnShippedRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = Paths;
    // A fresh copy of the shipped root: nothing but what the build lays out.
    fs::copy(QUORIN_ROOT_DIR, root_.Path(), fs::copy_options::recursive);
    SetProgramRoot(root_.Path());
    SetupPaths(true);
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    LoadStockDatabase(*db_, Paths.Fund);
    StockDatabase = db_.get();
    stock = StockIndexOf(*db_, "AAPL");
    ASSERT_GE(stock, 0);
    other = StockIndexOf(*db_, "MSFT");
    ASSERT_GE(other, 0);
    // Saved before the two loads below overwrite it.
    savedIndicators_ = IndicatorDefaults;
    InitIndicatorNames();
    ASSERT_EQ(LoadIndicatorSettings(), "");
    savedHooks_ = SettingsHooks;
    SettingsHooks.ProgramReady = [] { return true; };
    LoadSettings(TWordList{});
    savedQuotes_ = QuotesBuffer;
    // With no shared buffer and an empty cache, no bars of an earlier test can take the place of
    // the files written below.
    QuotesBuffer = nullptr;
    ClearOHLCCache();
    // Timeframe 9 is daily and 6 hourly. The hourly file has 300 bars, not 260, so a test can tell
    // from the last index which file is loaded.
    WriteQuotes(static_cast<std::uint16_t>(stock), 260, 9);
    WriteQuotes(static_cast<std::uint16_t>(stock), 300, 6);
    WriteQuotes(static_cast<std::uint16_t>(other), 260, 9);
    savedLists_ = SymbolLists;
    list_ = std::make_unique<tslist>();
    list_->Name = "Watch";
    // The chart opens on the first stock of list 0, so AAPL comes first and MSFT is the next
    // stock.
    SymbolLists[0] = list_.get();
    TFixedWordList l;
    l.Init();
    l.Add(static_cast<std::uint16_t>(stock));
    l.Add(static_cast<std::uint16_t>(other));
    list_->LoadStocks(l);
    // The table window that opened the chart keeps the list while charts come and go.
    list_->AttachTable(TTableListener{});
    ChartWindows.fill(nullptr);
    // Has to precede CreateChartToolWindows, which reads the stored style into DefaultDrawing.
    savedDrawing_ = DefaultDrawing;
    savedFont_ = DrawFont;
    dialogs_ = std::make_unique<TScopedDialogs>(answers);

    CreateChartToolWindows();
    InstallChartWiring();
    InstallChartProviders();
    // The alerts root of a fresh tree, as the alert operator keeps it.
    AlertsRoot = ClearedSource();
    AlertsRoot.Path[0] = 3;
    // The order gives the child numbers: "Chart Events" is child 1, where the alert test looks.
    for (const char* c : {"Price Events", "Chart Events", "Event Log"}) AddChildSource(AlertsRoot, c, false);
    Open();
  }

  // The order matters: windows go first, then what they use, and the paths near the end.
  void TearDown() override {
    for (TChartWindow* w : ChartWindows)
      if (w) {
        if (Tactive_chart* f = Tactive_chart::FormOf(*w)) f->close();
      }
    // Closing only posts the deletion. It is carried out here, while the tool windows and the list
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Tactive_chart::HintWindow()->hide();
    FreeChartToolWindows();
    ChartWindowFactory = nullptr;
    for (auto* seam : {&ShowSystemEvaluationMenu}) *seam = nullptr;
    ShowTimePopup = nullptr;
    BuildChartSourcePopup = nullptr;
    InstallChartAlert = nullptr;
    SystemMarkerTrades = nullptr;
    OnShowDrawingPalette = nullptr;
    // The clipboard, the drag and selection lists and the pending drawing outlive a window, so
    // they are emptied for the next test.
    IndicatorClipboard = TIndicatorClipboard{};
    SharedSources.Reset();
    PendingDrawingKind = -1;
    ToolInProgress = nullptr;
    dialogs_.reset();
    DefaultDrawing = savedDrawing_;
    DrawFont = savedFont_;
    // The table gets its old pointers back before the list is freed, so it never holds a dead one.
    SymbolLists = savedLists_;
    list_.reset();
    ClearOHLCCache();
    QuotesBuffer = savedQuotes_;
    // Runs while Paths still names the temporary tree.
    CloseSettings();
    SettingsHooks = savedHooks_;
    IndicatorDefaults = savedIndicators_;
    StockDatabase = savedDb_;
    Paths = savedPaths_;
    TimeframeChoices.fill(false);
  }

  // Writes n bars as the stored history file of one stock and timeframe, so the window loads them
  // like real quotes.
  void WriteQuotes(std::uint16_t s, int n, int timeframe) {
    TOHLCData d;
    AllocOHLCData(d, true);
    d.Key = {s, static_cast<std::uint16_t>(timeframe), -1};
    d.Last = n - 1;
    // Dates are counted in days, so an hourly bar is 1/24 further on.
    const double step = timeframe == 9 ? 1.0 : 1.0 / 24;
    for (int i = 0; i < n; ++i) {
      // A slow rise of 0.08 a bar with a wave of 6 on top, starting at 40. The price stays well
      // above zero.
      const float c = 40.0f + static_cast<float>(i) * 0.08f + 6.0f * static_cast<float>(std::sin(i * 0.11));
      d.Dates[i] = 45000 + i * step;
      // The open is 0.6 below, equal to and 0.6 above the close in turn, so both candle colours
      // occur in any short stretch. High and low lie 1.2 away and always enclose the body.
      d.Open[i] = c + ((i % 3) - 1) * 0.6f;
      d.High[i] = c + 1.2f;
      d.Low[i] = c - 1.2f;
      d.Close[i] = c;
      d.Volume[i] = 100000.0f + static_cast<float>((i * 7919) % 50000);
      d.Valid[i] = 1;
    }
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(d, *image);
    WriteHistoricFile(*image, StockDataFile(d.Key));
  }

  // Opens list 0 on daily bars and makes the new window the current one. An earlier window stays
  // open, and TearDown finds it through ChartWindows.
  void Open() {
    const int slot = OpenChartWindow(0, 9);
    ASSERT_GT(slot, 0);
    ASSERT_NE(ChartWindows[static_cast<std::size_t>(slot)], nullptr) << "the window closed itself";
    form = Tactive_chart::FormOf(*ChartWindows[static_cast<std::size_t>(slot)]);
    ASSERT_NE(form, nullptr);
    QCoreApplication::processEvents();
  }
  TChartWindow& Logic() { return form->Logic(); }
  TChartWindowState& W() { return form->Logic().w; }
  TChart& Chart(int n) { return W().Pane(n); }
  // Returns the image by value, so a picture taken before a change can be compared with one taken
  // after it.
  QImage Render(int n) {
    form->PaneWidget(n).Render();
    return form->PaneWidget(n).Image();
  }
  // Negative when no group of that kind is on the chart.
  int Slot(int kind) { return FindGroupByKind(W(), kind); }
  // Where the point at display index i and the value v lie on pane n.
  QPoint At(int n, int index, double value) {
    // Uses the pane's own scale, not that of a single series.
    TChart& c = Chart(n);
    return QPoint(c.XOfIndex(index), c.ValueToY(c.Scale, value));
  }
  // A failed test writes to /tmp, and the directory in QUORIN_KEEP_PNG gets a picture whether the
  // test passed or not.
  void Keep(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("QUORIN_KEEP_PNG");
    if (HasFailure()) image.save(QString::fromStdString("/tmp/" + name + ".png"));
    if (dir) image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }
  // Looks through the dialog's three lists. On success *list is the one that holds the item, which
  // DropOnPane needs as the drag's source; when nothing is found *list stays as it was.
  QListWidgetItem* DialogItem(const QString& name, QListWidget** list) {
    for (int l = 0; l < 3; ++l)
      for (int i = 0; i < IndicatorDialog->List(l)->count(); ++i)
        if (IndicatorDialog->List(l)->item(i)->text() == name) {
          *list = IndicatorDialog->List(l);
          return IndicatorDialog->List(l)->item(i);
        }
    return nullptr;
  }
  // Every visible control of the window in window coordinates, by name.
  std::vector<std::pair<std::string, QRect>> ControlRects() {
    std::vector<std::pair<std::string, QRect>> out;
    auto add = [&](QWidget* w) {
      // Asks for visibility relative to the form, so a control inside a hidden panel is left out
      // even if it was not hidden itself.
      if (!w->isVisibleTo(form)) return;
      out.push_back({w->objectName().toStdString(), QRect(w->mapTo(form, QPoint(0, 0)), w->size())});
    };
    for (QWidget* w : form->Caption().Controls()) add(w);
    for (int n = 1; n <= ChartPaneCount; ++n) add(&form->PaneWidget(n));
    // There is one splitter fewer than there are panes, each between pane n and n + 1.
    for (int n = 1; n < ChartPaneCount; ++n) add(&form->Splitter(n));
    // Direct children only; controls nested deeper would overlap their own parents.
    for (QObject* o : form->BottomPanel()->children())
      if (auto* w = qobject_cast<QWidget*>(o)) add(w);
    return out;
  }
  // Every visible control has to lie inside the window and no two may overlap. The panes have to
  // end above the scroll bar, and labels and buttons have to be wide enough for their text.
  // Pending layout work should be processed before the call.
  void ExpectSoundGeometry() {
    const auto rects = ControlRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_TRUE(form->rect().contains(rects[i].second)) << rects[i].first << " leaves the window";
      for (std::size_t j = i + 1; j < rects.size(); ++j)
        EXPECT_FALSE(rects[i].second.intersects(rects[j].second)) << rects[i].first << " and " << rects[j].first;
    }
    // The bar sits in a panel of its own, so its top is converted to window coordinates before it
    // is compared. QRect::bottom is the last row inside, hence the - 1.
    const int scrollTop = form->ScrollBar()->mapTo(form, QPoint(0, 0)).y();
    for (int n = 1; n <= ChartPaneCount; ++n)
      if (form->PaneWidget(n).isVisibleTo(form))
        EXPECT_LE(form->PaneWidget(n).geometry().bottom(), scrollTop - 1) << "pane " << n;
    std::vector<QLabel*> labels = {form->PointLabel(), form->Caption().HighLabel(), form->Caption().LowLabel(),
                                   test::Child<QLabel>(*form, "Label4")};
    for (QLabel* l : labels)
      if (l->isVisibleTo(form))
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()))
            << l->objectName().toStdString() << " " << l->text().toStdString();
    for (QAbstractButton* b : form->BottomPanel()->findChildren<QAbstractButton*>())
      if (b->isVisibleTo(form)) EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->objectName().toStdString();
  }

  // Declared first and so destroyed last: the tree outlives the other members.
  test::TempDir root_;
  int stock = -1, other = -1;
  // TScopedDialogs is built on this object, so TearDown drops that one while this is still alive.
  TAnswering answers;
  Tactive_chart* form = nullptr;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  std::unique_ptr<TStockDatabase> db_;
  std::array<TIndicatorParams, IndicatorParamKinds> savedIndicators_{};
  TSettingsHooks savedHooks_;
  TQuotesBuffer* savedQuotes_ = nullptr;
  std::array<tslist*, SymbolListCount> savedLists_{};
  std::unique_ptr<tslist> list_;
  TDrawing savedDrawing_;
  TFont savedFont_;
  std::unique_ptr<TScopedDialogs> dialogs_;
};

TEST_F(ChartWindowOnShippedRoot, DrawsPriceAndVolumeAtTheDefaultSizeWithSoundGeometry) {
  ASSERT_EQ(form->size(), QSize(640, 480));
  EXPECT_TRUE(form->isVisible());
  // Kind 2 is the candles and kind 14 the volume bars.
  const int candles = Slot(2), volume = Slot(14);
  ASSERT_GE(candles, 0);
  ASSERT_GE(volume, 0);
  EXPECT_EQ(W().groups.groups[static_cast<std::size_t>(candles)].pane, &Chart(1));
  EXPECT_EQ(W().groups.groups[static_cast<std::size_t>(volume)].pane, &Chart(2));
  // Up and down candles in their colours, volume bars on the second pane.
  const TIndicatorParams& cp = W().groups.groups[static_cast<std::size_t>(candles)].parameters;
  const TIndicatorParams& vp = W().groups.groups[static_cast<std::size_t>(volume)].parameters;
  const QImage price = Render(1), vol = Render(2);
  // Restricting the count to the plot keeps axis labels and the connectors in the series colour
  // out of it.
  const QRect plot1(Chart(1).LeftOffset(), Chart(1).PlotTop(), Chart(1).PlotWidth(), Chart(1).PlotHeight());
  const QRect plot2(Chart(2).LeftOffset(), Chart(2).PlotTop(), Chart(2).PlotWidth(), Chart(2).PlotHeight());
  EXPECT_GT(CountColour(price, Stored(cp.Color1), plot1), 50) << "up candles";
  EXPECT_GT(CountColour(price, Stored(cp.Color2), plot1), 50) << "down candles";
  EXPECT_GT(CountColour(vol, Stored(vp.Color1), plot2) + CountColour(vol, Stored(vp.Color2), plot2), 200) << "volume";
  // A pane without series paints its background.
  test::Child<QPushButton>(*form, "OSCMin")->click();
  ASSERT_EQ(W().panecount, 3);
  EXPECT_TRUE(Chart(3).Series.empty());
  const QImage empty = Render(3);
  ASSERT_FALSE(empty.isNull());
  // Nine tenths leaves room for the axis line and its labels.
  EXPECT_GT(CountColour(empty, Stored(0xFFFFFF)), empty.width() * empty.height() * 9 / 10) << "not its background";
  test::Child<QPushButton>(*form, "OSCPlu")->click();
  ASSERT_EQ(W().panecount, 2);
  // Lets the layout settle before positions are measured.
  QCoreApplication::processEvents();
  ExpectSoundGeometry();
  // The value axis has room for its labels: the widest of them ends inside the pane.
  EXPECT_GT(Chart(1).RightAxisWidth, 40);
  Keep(price, "chart_default_price_pane");
  Keep(form->grab().toImage(), "chart_window_default_size");
}

TEST_F(ChartWindowOnShippedRoot, IndicatorsComeAndGoThroughTheDialogAndThePopups) {
  // By drag and drop from the dialog's list onto the second pane.
  QListWidget* list = nullptr;
  QListWidgetItem* rsi = DialogItem("Real Strength Index", &list);
  ASSERT_NE(rsi, nullptr);
  list->setCurrentItem(rsi);
  // The list as the drag's source is enough; no mime data is needed for an indicator.
  EXPECT_TRUE(form->AcceptsDrop(list, nullptr));
  ASSERT_TRUE(form->DropOnPane(&form->PaneWidget(2), list, nullptr));
  // Kind 12 is the indicator just dropped.
  const int slot = Slot(12);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(W().groups.groups[static_cast<std::size_t>(slot)].pane, &Chart(2));
  // A stock dragged from elsewhere is not an indicator; a foreign drag is refused.
  EXPECT_FALSE(form->AcceptsDrop(nullptr, nullptr));

  // Copy from the series label's popup (a right click on the label), paste through the first
  // pane's axis popup (a right click on its value-axis strip).
  Render(2);
  const TChartSeries* label = W().groups.groups[static_cast<std::size_t>(slot)].series[0];
  ASSERT_NE(label, nullptr);
  const QPoint onLabel((label->LabelRect.left + label->LabelRect.right) / 2 + 8,
                       (label->LabelRect.top + label->LabelRect.bottom) / 2);
  Click(&form->PaneWidget(2), onLabel, Qt::RightButton);
  EXPECT_TRUE(form->indicpop->isVisible());
  // The Tag property ties a popup to what was clicked: the group's slot here, the pane number for
  // axispop. It stays set after the popup closes, so the actions can be triggered afterwards.
  EXPECT_EQ(form->indicpop->property("Tag").toInt(), slot);
  EXPECT_TRUE(form->InstallAlert1->isVisible());
  form->indicpop->close();
  TIndicatorParams configured = W().groups.groups[static_cast<std::size_t>(slot)].parameters;
  // Changed on a copy and put back, so that an indicator with settings of its own goes to the
  // clipboard.
  configured.Configured = 1;
  W().groups.groups[static_cast<std::size_t>(slot)].parameters = configured;
  form->CopyIndicator1->trigger();
  EXPECT_EQ(IndicatorClipboard.Kind, 12);
  // Three pixels right of the plot is on the value-axis strip.
  const QPoint axis(Chart(1).RightEdge() + 3, Chart(1).PlotTop() + 8);
  Click(&form->PaneWidget(1), axis, Qt::RightButton);
  EXPECT_TRUE(form->axispop->isVisible());
  EXPECT_EQ(form->axispop->property("Tag").toInt(), 1);
  EXPECT_TRUE(form->PasteIndicator1->isVisible());
  EXPECT_TRUE(form->LogarithmicAxis1->isVisible());
  form->axispop->close();
  form->PasteIndicator1->trigger();
  // Both indicators have kind 12, so the new one is found as the used slot that is not the old
  // one.
  int pasted = -1;
  for (int s = 0; s < GroupSlots; ++s)
    if (s != slot && W().groups.groups[static_cast<std::size_t>(s)].used && W().groups.groups[static_cast<std::size_t>(s)].kind == 12)
      pasted = s;
  ASSERT_GE(pasted, 0);
  EXPECT_EQ(W().groups.groups[static_cast<std::size_t>(pasted)].pane, &Chart(1));
  // The indicator dialog was told of the chart.
  EXPECT_EQ(IndicatorDialog->LastChartSlot, Logic().slot);

  // Remove the first one through its popup.
  SeriesLabelClick(W(), slot, TMouseButton::mbRight, 0, 0);
  form->indicpop->close();
  form->Remove1->trigger();
  EXPECT_FALSE(W().groups.groups[static_cast<std::size_t>(slot)].used);

  // The logarithmic axis through the axis popup: every price series follows.
  form->LogarithmicAxis1->setChecked(true);
  // setChecked does not emit triggered, so the signal is raised by hand as a real click would do.
  form->LogarithmicAxis1->triggered(true);
  EXPECT_EQ(W().groups.logaxis, 1);
  const TChartSeries* candles = W().groups.groups[static_cast<std::size_t>(Slot(2))].series[0];
  ASSERT_NE(candles, nullptr);
  EXPECT_TRUE(candles->Scale.Log);
  Keep(Render(1), "chart_log_axis");
}

TEST_F(ChartWindowOnShippedRoot, TimeframeAndMultiplierChangeFromAnyControl) {
  // Ctrl+T with the focus on the scroll bar opens the timeframe popup.
  Key(form->ScrollBar(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(form->TimePopup->isVisible());
  ASSERT_EQ(form->TimePopup->actions().size(), 10);
  EXPECT_EQ(form->TimePopup->actions()[6]->text(), "1 Hour");
  // The open popup keeps its arrow keys: they do not zoom the chart.
  const int zoom = W().zoom;
  // The popup takes the key while it is open, so the zoom behind it must not change.
  Key(form->TimePopup, Qt::Key_Down);
  EXPECT_EQ(W().zoom, zoom);
  form->TimePopup->close();
  // Action 6 is "1 Hour", the same index as the stored timeframe.
  form->TimePopup->actions()[6]->trigger();
  EXPECT_EQ(W().groups.timeframe, 6);
  EXPECT_EQ(test::Child<QPushButton>(*form, "TimeButton")->text(), "1 Hour");
  // 300 hourly bars end at index 299, so the hourly file is the one loaded.
  EXPECT_EQ(W().StoredLast(), 299);
  // PgDn at the scroll bar raises the multiplier; PgUp lowers it again.
  Key(form->ScrollBar(), Qt::Key_PageDown);
  EXPECT_EQ(W().groups.multiplier, 2);
  EXPECT_EQ(form->PointLabel()->text(), "One point represents 2 hours");
  Key(form->ScrollBar(), Qt::Key_PageUp);
  EXPECT_EQ(W().groups.multiplier, 1);
  // The multiplier label asks for a number.
  answers.Answer = "3";
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->PointLabel(), &press);
  EXPECT_EQ(W().groups.multiplier, 3);
  // The timeframe button opens the popup too, back to daily.
  test::Child<QPushButton>(*form, "TimeButton")->click();
  ASSERT_TRUE(form->TimePopup->isVisible());
  form->TimePopup->close();
  form->TimePopup->actions()[9]->trigger();
  EXPECT_EQ(W().groups.timeframe, 9);
  // The timeframe dialog's ticks are the download choices.
  QListWidget* box = test::Child<QListWidget>(*TimeframeDialog, "TimeFrameBox");
  // Ticking the box has to reach the global choices without any further confirmation.
  box->item(6)->setCheckState(Qt::Checked);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TimeframeChoices[static_cast<std::size_t>(i)], i == 6) << i;
}

TEST_F(ChartWindowOnShippedRoot, TheSevenDrawingsTakeThePalettesStyleAndComeBackAfterAReopen) {
  TColorButton* colorbox1 = test::Child<TColorButton>(*DrawingPalette, "colorbox1");
  TColorButton* fontcolor = test::Child<TColorButton>(*DrawingPalette, "fontcolor");
  QComboBox* brushstyle = test::Child<QComboBox>(*DrawingPalette, "brushstyle");
  QComboBox* penwidth = test::Child<QComboBox>(*DrawingPalette, "penwidth");
  // The palette's tool bar carries the drawing actions when the main window has them.
  QWidget mainWindow;
  std::vector<QAction*> actions;
  for (int k = 1; k <= 7; ++k) {
    auto* a = new QAction(QString("kind %1").arg(k), &mainWindow);
    a->setObjectName(QString("dka%1").arg(k));
    a->setCheckable(true);
    // Stands in for the main window's handler: choosing the pending kind again cancels it.
    QObject::connect(a, &QAction::triggered, [k] { PendingDrawingKind = PendingDrawingKind == k ? -1 : k; });
    actions.push_back(a);
  }
  mainWindow.show();
  // A second call, now that a window with actions named dka1 to dka7 exists; the palette's tool
  // bar is filled from them.
  InstallChartWiring();
  EXPECT_EQ(test::Child<QToolBar>(*DrawingPalette, "ActionToolBar1")->actions().size(), 7);

  // Four panes, so that the picture shows drawings on all of them.
  test::Child<QPushButton>(*form, "OSCMin")->click();
  test::Child<QPushButton>(*form, "OSCMin")->click();
  ASSERT_EQ(W().panecount, 4);
  QListWidget* list = nullptr;
  QListWidgetItem* close = DialogItem("Closing-Price line", &list);
  ASSERT_NE(close, nullptr);
  list->setCurrentItem(close);
  // Pane 3 gets the close line and pane 4 the strength index, so every pane has a scale for
  // drawings to lie on.
  ASSERT_TRUE(form->DropOnPane(&form->PaneWidget(3), list, nullptr));
  QListWidgetItem* rsi = DialogItem("Real Strength Index", &list);
  ASSERT_NE(rsi, nullptr);
  list->setCurrentItem(rsi);
  ASSERT_TRUE(form->DropOnPane(&form->PaneWidget(4), list, nullptr));
  QCoreApplication::processEvents();

  struct Case {
    int kind;
    int pane;
    TColor pen;
    int width;
  };
  // Each drawing has a pen colour of its own, so its pixels can be counted and its stored line
  // recognised.
  const Case cases[] = {{dkTrendLine, 1, 0xFF00FF, 2}, {dkText, 1, 0x7F007F, 1},       {dkEllipse, 1, 0xFFFF00, 1},
                        {dkRectangle, 3, 0x00FFFF, 2}, {dkCycleLines, 3, 0x7F7F00, 1}, {dkFibRetracement, 4, 0x007F7F, 1},
                        {dkFibTimeZones, 2, 0xFF0000, 1}};
  int lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    colorbox1->ChooseColor(c.pen);
    // Text takes the font colour, so both are set and one pixel check serves all the kinds.
    fontcolor->ChooseColor(c.pen);
    brushstyle->setCurrentIndex(1);  // clear: the bars stay visible
    // Index 0 of the box is width 1.
    penwidth->setCurrentIndex(c.width - 1);
    EXPECT_EQ(DefaultDrawing.Colour1, c.pen);
    TChart& pane = Chart(c.pane);
    TChartWidget& widget = form->PaneWidget(c.pane);
    // Taken before placing, because the pen colour may already occur in the pane.
    const QImage before = Render(c.pane);
    actions[static_cast<std::size_t>(c.kind - 1)]->trigger();
    ASSERT_EQ(PendingDrawingKind, c.kind);
    const int first = W().lastshown - 40, second = W().lastshown - 10;
    // At 30 % and 70 % of the scale both points are well inside the pane, whatever values it
    // shows.
    const double lo = pane.Scale.Min + (pane.Scale.Max - pane.Scale.Min) * 0.3;
    const double hi = pane.Scale.Min + (pane.Scale.Max - pane.Scale.Min) * 0.7;
    Click(&widget, At(c.pane, first, lo));
    // Text and time zones are finished by the first click. The other kinds follow the mouse and
    // need a second one.
    if (c.kind != dkText && c.kind != dkFibTimeZones) {
      SendMouse(&widget, QEvent::MouseMove, At(c.pane, second, hi), Qt::NoButton);
      Click(&widget, At(c.pane, second, hi));
    }
    // Once placed, the tool is disarmed and the next click draws nothing.
    EXPECT_EQ(DefaultDrawing.Kind, -1);
    const TStringList stored = LoadLines(DrawingsFileName("AAPL"));
    // Every finished drawing is written at once and adds exactly one line, so the newest is the
    // last.
    ASSERT_EQ(static_cast<int>(stored.size()), ++lines);
    TDrawing d;
    ReadDrawing(d, stored.back());
    EXPECT_EQ(d.Kind, c.kind);
    EXPECT_EQ(d.Colour1, c.pen);
    EXPECT_EQ(d.BrushStyle, 1);
    EXPECT_EQ(d.PenWidth, c.width);
    // The pane shows it in the pen's colour.
    const QImage after = Render(c.pane);
    // The pane has to gain more than five pixels of the colour, which also holds for thin lines
    // and small text.
    EXPECT_GT(CountColour(after, Stored(c.pen)), CountColour(before, Stored(c.pen)) + 5);
  }
  // Trend line, text and ellipse went to pane 1.
  EXPECT_EQ(Chart(1).Tools.size(), 3u);
  // Each drawing kept its own style: the click that stored one did not select it.
  {
    const TStringList stored = LoadLines(DrawingsFileName("AAPL"));
    ASSERT_EQ(stored.size(), std::size(cases));
    for (std::size_t k = 0; k < stored.size(); ++k) {
      TDrawing d;
      ReadDrawing(d, stored[k]);
      EXPECT_EQ(d.Colour1, cases[k].pen) << "drawing " << k;
    }
    EXPECT_EQ(Logic().selectedline, -1);
  }
  // Placing drawings on the candles selected none of the groups under the clicks.
  for (const _group& g : W().groups.groups) EXPECT_EQ(g.selected, 0) << g.kind;
  // The style was saved with the settings.
  EXPECT_EQ(ReadTextFile(Paths.Settings).find("Drawtool=") != std::string::npos, true);
  QCoreApplication::processEvents();
  ExpectSoundGeometry();
  Keep(form->grab().toImage(), "chart_four_panes_drawings");

  // Saved as the default set through the dialog, closed and opened again.
  IndicatorDialog->ShowChart(Logic().slot, -1);
  IndicatorDialog->ShowSetPage();
  // A set saved as "Default" is what the next window opens with, as the four panes after Open
  // show.
  test::Child<QLineEdit>(*IndicatorDialog, "Name")->setText("Default");
  IndicatorDialog->AddClick();
  // Candles, volume, close line and strength index.
  const std::vector<int> kinds = {2, 14, 0, 12};
  std::vector<std::size_t> tools;
  // Counted before closing, because the charts go with the form.
  for (int n = 1; n <= 4; ++n) tools.push_back(Chart(n).Tools.size());
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  form = nullptr;
  Open();
  EXPECT_EQ(W().panecount, 4);
  for (int kind : kinds) EXPECT_GE(Slot(kind), 0) << kind;
  // Each pane shows the drawings it showed (a candle pane's also on the close-line pane).
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Chart(n).Tools.size(), tools[static_cast<std::size_t>(n - 1)]) << n;
  // Reopening neither loses a drawing nor writes one twice.
  EXPECT_EQ(LoadLines(DrawingsFileName("AAPL")).size(), 7u);
}

TEST_F(ChartWindowOnShippedRoot, RestylingASelectedDrawingStopsAtTheNextStock) {
  TDrawing d = DefaultDrawing;
  d.Kind = dkRectangle;
  // Ties the drawing to the candles, so it belongs on pane 1.
  d.IndicatorKind = 2;
  d.X1 = W().lastshown - 30;
  d.X2 = W().lastshown - 5;
  d.Y1 = Chart(1).Scale.Min + 1;
  d.Y2 = Chart(1).Scale.Max - 1;
  d.Colour1 = 0x00FF00;
  SaveLines(DrawingsFileName("AAPL"), {DrawingText(d)});
  SaveLines(DrawingsFileName("MSFT"), {DrawingText(d)});
  // The window was already open when the files were written, so it has to read them again.
  LoadDrawings(Logic());
  // Selects tool 0, the rectangle, which links the palette to it.
  ToolClick(Logic(), Chart(1), 0, TMouseButton::mbLeft);
  EXPECT_EQ(test::Child<TColorButton>(*DrawingPalette, "colorbox1")->Color(), 0x00FF00u);  // the palette shows its style
  EXPECT_TRUE(DrawingPalette->isVisible());
  Key(form->ScrollBar(), Qt::Key_2, Qt::KeypadModifier);  // NumPad 2: the next stock
  EXPECT_EQ(Logic().Symbol(), "MSFT");
  // The rectangle was selected on AAPL and the chart now shows MSFT, so this colour must reach
  // neither stock's file.
  test::Child<TColorButton>(*DrawingPalette, "colorbox1")->ChooseColor(0x0000FF);
  for (const char* s : {"AAPL", "MSFT"}) {
    TDrawing back;
    ReadDrawing(back, LoadLines(DrawingsFileName(s))[0]);
    EXPECT_EQ(back.Colour1, 0x00FF00u) << s;
  }
}

TEST_F(ChartWindowOnShippedRoot, TheDataHintShowsAndHides) {
  // A little left of the newest point, where the click lands on a candle's close.
  const int index = W().lastshown - 3;
  const QPoint p = At(1, index, W().displayed.Close[static_cast<std::size_t>(index)]);
  Click(&form->PaneWidget(1), p);
  QLabel* hint = Tactive_chart::HintWindow();
  ASSERT_TRUE(hint->isVisible());
  EXPECT_TRUE(hint->text().contains("Close: "));
  EXPECT_TRUE(hint->text().contains("Mouse@"));
  EXPECT_TRUE(form->HintTimer().isActive());
  EXPECT_GT(hint->width(), 50);
  // The handler is called directly so that the test does not wait for the timer.
  form->HintTimer().stop();
  form->htimerTimer();
  EXPECT_FALSE(hint->isVisible());
}

TEST_F(ChartWindowOnShippedRoot, AnAlertIsInstalledFromAnIndicator) {
  QListWidget* list = nullptr;
  QListWidgetItem* rsi = DialogItem("Real Strength Index", &list);
  ASSERT_NE(rsi, nullptr);
  list->setCurrentItem(rsi);
  ASSERT_TRUE(form->DropOnPane(&form->PaneWidget(2), list, nullptr));
  const int slot = Slot(12);
  ASSERT_GE(slot, 0);
  // The value at the newest point, which becomes the threshold of the alert.
  const double value = W().groups.groups[static_cast<std::size_t>(slot)].series[0]->ValueAt(W().DisplayedLast());
  SeriesLabelClick(W(), slot, TMouseButton::mbRight, 0, 0);
  form->indicpop->close();
  form->InstallAlert1->trigger();
  EXPECT_EQ(Logic().controls.StatusLabel, "Installed alert for AAPL");
  // The first event under "Chart Events".
  const TSourceAddress event = ChildSource(ChildSource(AlertsRoot, 1), 0);
  EXPECT_EQ(SourceCaption(event), "AAPL : 1 Day timeframe");
  treaction r;
  ASSERT_TRUE(ReadReaction(event, r));
  EXPECT_EQ(r.Execution.Actions, 1);
  auto criteria = std::make_unique<TCriteriaList>();
  ClearCriteria(*criteria);
  // Child 2 of the event holds the conditions and child 0 the stocks it watches.
  LoadCriteria(*criteria, SourceFileName(ChildSource(event, 2), false));
  ASSERT_EQ(criteria->Count, 1);
  EXPECT_EQ(criteria->Conditions[0].Operand1.SeriesKind, IndicatorAlertOperands[12]);
  // The number has been through a file, so it is compared with a tolerance.
  EXPECT_NEAR(criteria->Conditions[0].Operand2.Number, value, 1e-4);
  auto stocks = std::make_unique<TFixedWordList>();
  ASSERT_TRUE(stocks->LoadFromFile(SourceFileName(ChildSource(event, 0), false)));
  ASSERT_EQ(stocks->Count, 1);
  EXPECT_EQ(stocks->GetItem(0), stock);
}

TEST_F(ChartWindowOnShippedRoot, SplitterMovesTheBorderBetweenTwoPanes) {
  ASSERT_EQ(W().panecount, 2);
  TPaneSplitter& splitter = form->Splitter(1);
  ASSERT_TRUE(splitter.isVisible());
  // No gap: the bar begins on the row right below the pane.
  EXPECT_EQ(splitter.geometry().top(), form->PaneWidget(1).geometry().bottom() + 1);
  const int before1 = form->PaneWidget(1).height(), before2 = form->PaneWidget(2).height();
  // The mouse moves 40 pixels down; the bar moves along under it.
  const QPoint start = splitter.mapToGlobal(QPoint(10, 1));
  SendMouseAt(&splitter, QEvent::MouseButtonPress, QPoint(10, 1), start, Qt::LeftButton);
  // The bar has not moved yet, so the mouse is 40 pixels down in its own coordinates. At the
  // release it has followed, and the same global point is local (10, 1) again.
  SendMouseAt(&splitter, QEvent::MouseMove, QPoint(10, 41), start + QPoint(0, 40), Qt::LeftButton);
  SendMouseAt(&splitter, QEvent::MouseButtonRelease, QPoint(10, 1), start + QPoint(0, 40), Qt::LeftButton);
  // The split is kept in whole percentages, so the heights may be off by a pixel or two.
  EXPECT_NEAR(form->PaneWidget(1).height(), before1 + 40, 2);
  EXPECT_NEAR(form->PaneWidget(2).height(), before2 - 40, 2);
  // The percentages follow, and the panes still end above the scroll bar.
  EXPECT_GT(Logic().percent[0], 70);
  EXPECT_EQ(Logic().percent[0] + Logic().percent[1], 99);  // the splitter's 3 pixels
  ExpectSoundGeometry();
}

TEST_F(ChartWindowOnShippedRoot, OpensOnScreenOnTopAndFollowsActivation) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(form->frameGeometry())) << "the window opens inside the screen";
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form->Caption().StayOnTopButton()->isChecked());
  // The caption's button takes the window off the top and puts it back.
  form->Caption().StayOnTopButton()->click();
  EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  form->Caption().StayOnTopButton()->click();
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  // Inactive: the caption turns grey and the hint goes; active again: green.
  Logic().FormDeactivate();
  EXPECT_FALSE(form->Caption().Active());
  Logic().FormActivate(true);
  EXPECT_TRUE(form->Caption().Active());
  // Rolled up, only the caption bar shows; unrolled, the panes come back.
  form->Caption().RollButton()->click();
  EXPECT_EQ(form->height(), TChartCaption::BarHeight);
  EXPECT_FALSE(form->BottomPanel()->isVisible());
  form->Caption().RollButton()->click();
  // Back to the height from before rolling up, not to a default.
  EXPECT_EQ(form->height(), 480);
  EXPECT_TRUE(form->BottomPanel()->isVisible());
  EXPECT_TRUE(form->PaneWidget(1).isVisible());
}

TEST_F(ChartWindowOnShippedRoot, AChartOutsideTheProgramHasItsOwnTaskBarButton) {
  const bool saved = ChartExternal;
  // Read while the window opens, so it can be put back right after Open. The form is now the
  // second window.
  ChartExternal = true;
  Open();
  ChartExternal = saved;
  EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  // Qt::Tool is made of several bits, some of which plain windows have as well, so the whole value
  // is compared and not just tested for being nonzero.
  EXPECT_FALSE((form->windowFlags() & Qt::Tool) == Qt::Tool) << "a tool window has no task-bar button";
  EXPECT_FALSE(form->Caption().StayOnTopButton()->isChecked());
}

TEST_F(ChartWindowOnShippedRoot, StocksDraggedOutOfAChartDropOnAnother) {
  Tactive_chart* first = form;
  // A second chart on a list of its own.
  tslist second;
  second.Name = "Other";
  TFixedWordList l;
  l.Init();
  l.Add(static_cast<std::uint16_t>(other));
  second.LoadStocks(l);
  second.AttachTable(TTableListener{});
  tslist* saved = SymbolLists[1];
  SymbolLists[1] = &second;
  const int slot = OpenChartWindow(1, 9);
  ASSERT_GT(slot, 0);
  Tactive_chart* target = Tactive_chart::FormOf(*ChartWindows[static_cast<std::size_t>(slot)]);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Logic().Symbol(), "MSFT");
  // A press on the first chart's candles starts the stock's drag; its data name the stock.
  TChartWidget& pane = first->PaneWidget(1);
  const int index = first->Logic().w.lastshown - 5;
  // At works on the fixture's form, which is still the first chart here.
  SendMouse(&pane, QEvent::MouseButtonPress, At(1, index, first->Logic().w.displayed.Close[static_cast<std::size_t>(index)]),
            Qt::LeftButton);
  SendMouse(&pane, QEvent::MouseButtonRelease, At(1, index, first->Logic().w.displayed.Close[static_cast<std::size_t>(index)]),
            Qt::LeftButton);
  // The unary plus hands over a copy of Count, so the macro does not bind a reference to the
  // member.
  EXPECT_EQ(+SharedSources.DragList.Count, 1);
  EXPECT_EQ(SharedSources.DragList.GetItem(0), stock);
  std::unique_ptr<QMimeData> data(first->StockDragData());
  EXPECT_EQ(data->text(), "AAPL");
  EXPECT_TRUE(target->AcceptsDrop(&pane, data.get()));
  // The other chart's list is asked to take the stock (the hub applies it to the list).
  std::vector<std::pair<TSourceAddress, std::vector<int>>> changes;
  // Stands in for the hub and records only the changes that add stocks.
  OnSourceContentsChanged.Bind(this, [&](const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& stocks) {
    std::vector<int> items;
    for (int i = 0; i < stocks.Count; ++i) items.push_back(stocks.GetItem(i));
    if (flags & cfAdded) changes.push_back({a, items});
  });
  ASSERT_TRUE(target->DropOnPane(&target->PaneWidget(1), &pane, data.get()));
  // The handler refers to the local list of changes, so it is removed as soon as it is no longer
  // needed.
  OnSourceContentsChanged.Unbind();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(SameSource(changes[0].first, second.Source));
  EXPECT_EQ(changes[0].second, std::vector<int>{stock});
  // Dropped on its own window it changes nothing.
  EXPECT_FALSE(first->DropOnPane(&first->PaneWidget(2), &pane, data.get()));
  target->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  second.RemoveListener(lkTable, 0);
  SymbolLists[1] = saved;
}

TEST_F(ChartWindowOnShippedRoot, BottomBarAndCaptionCommandsReachTheirEvents) {
  // Both buttons ask for the same stock and differ only in the mode they send.
  std::vector<std::pair<int, int>> downloads;  // stock, mode
  OnDownloadRequest.Bind(this, [&](const TStockDataRef& r, std::uint8_t mode, const TSourceAddress&) {
    downloads.push_back({r.Stock, mode});
  });
  std::vector<int> shown;
  OnShowSource.Bind(this, [&](const TSourceAddress&, std::uint8_t mode, std::uint8_t, const TStockDataRef&) {
    shown.push_back(mode);
  });
  test::Child<QPushButton>(*form, "ReloadButton")->click();
  test::Child<QPushButton>(*form, "RefreshButton")->click();
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(downloads[0], (std::pair<int, int>{stock, dfReload}));
  EXPECT_EQ(downloads[1], (std::pair<int, int>{stock, dfRefresh}));
  form->Caption().TableButton()->click();
  EXPECT_EQ(shown, std::vector<int>{2});
  // Both handlers write into locals of this test and must not outlive it.
  OnDownloadRequest.Unbind();
  OnShowSource.Unbind();

  // The relative button's right click asks for the reference symbol.
  const TStockDataRef savedRelative = RelativeSymbol;
  answers.Answer = "MSFT";
  auto* relatper = test::Child<QToolButton>(*form, "relatper");
  // Sent as a context-menu event, which is what Qt delivers for a right click with the mouse.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 3), relatper->mapToGlobal(QPoint(3, 3)));
  QApplication::sendEvent(relatper, &menu);
  EXPECT_EQ(RelativeSymbol.Stock, other);
  EXPECT_EQ(W().groups.relativestock, other);
  EXPECT_TRUE(relatper->isChecked());
  EXPECT_NE(Logic().controls.AddCaption.find("Relative Strength against MSFT"), std::string::npos);
  RelativeSymbol = savedRelative;

  // The system-marker button offers the evaluations under "System Evaluations".
  TSourceAddress evaluations = ClearedSource();
  evaluations.Path[0] = 8;
  // Added before the click, so that the popup has one evaluation to offer.
  AddChildSource(evaluations, "Crossing", false);
  test::Child<QToolButton>(*form, "sysmarkbut")->click();
  ASSERT_TRUE(form->sysmarkpop->isVisible());
  ASSERT_EQ(form->sysmarkpop->actions().size(), 1);
  EXPECT_EQ(form->sysmarkpop->actions()[0]->text(), "Crossing");
  // The action carries the address of its evaluation as text in its object name.
  EXPECT_EQ(form->sysmarkpop->actions()[0]->objectName().toStdString(), SourceToText(ChildSource(evaluations, 0)));
  form->sysmarkpop->close();
}

TEST_F(ChartWindowOnShippedRoot, TheCaptionsRightClickOpensTheListsSourceMenu) {
  // The shell's source menu stands in here: two items, the first of which the chart drops.
  std::vector<TSourceAddress> asked;
  const TSeam<void(QMenu*, const TSourceAddress&)> saved = ChartSourceMenu;
  // Replaced only for the one click and restored right after it, since it writes into a local
  // list.
  ChartSourceMenu = [&](QMenu* menu, const TSourceAddress& source) {
    asked.push_back(source);
    menu->addAction("the list itself");
    menu->addAction("Show in Table");
  };
  Click(form->Caption().CaptionLabel(), QPoint(5, 5), Qt::RightButton);
  ChartSourceMenu = saved;
  ASSERT_EQ(asked.size(), 1u);
  // The menu is asked for child 0 of the list's source, while the current source checked below is
  // the list itself.
  EXPECT_TRUE(SameSource(asked[0], ChildSource(Logic().List()->Source, 0)));
  ASSERT_TRUE(form->ChartPopup->isVisible());
  // Two items were added and one is left, so the first was removed.
  ASSERT_EQ(form->ChartPopup->actions().size(), 1);
  EXPECT_EQ(form->ChartPopup->actions()[0]->text(), "Show in Table");
  EXPECT_EQ(+SharedSources.Selection.Count, 1);
  EXPECT_EQ(SharedSources.Selection.GetItem(0), stock);
  EXPECT_TRUE(SameSource(SharedSources.CurrentSource, Logic().List()->Source));
  form->ChartPopup->close();
}

TEST_F(ChartWindowOnShippedRoot, TheStoredDrawingStyleReachesTheNewDrawings) {
  TDrawing style;
  style.Kind = -1;
  style.Colour1 = 0x00007F;
  style.BrushStyle = 1;
  style.PenWidth = 3;
  // The style is read when the tool windows are created, so they are freed and built again after
  // the text is set.
  DefaultDrawingText = DrawingText(style);
  FreeChartToolWindows();
  CreateChartToolWindows();
  EXPECT_EQ(DefaultDrawing.Colour1, 0x00007Fu);
  EXPECT_EQ(DefaultDrawing.PenWidth, 3);
  EXPECT_EQ(DefaultDrawing.Kind, -1);
  EXPECT_EQ(test::Child<TColorButton>(*DrawingPalette, "colorbox1")->Color(), 0x00007Fu);
  // Width 3 is index 2, because the box starts at 1.
  EXPECT_EQ(test::Child<QComboBox>(*DrawingPalette, "penwidth")->currentIndex(), 2);
  // Without a stored style the bars stay visible under a new rectangle.
  DefaultDrawingText.clear();
  ReadStartDrawingStyle();
  EXPECT_EQ(DefaultDrawing.BrushStyle, 1);
  EXPECT_GE(DefaultDrawing.PenWidth, 1);
}


TEST_F(ChartWindowOnShippedRoot, KeyboardScrollingActsAtOnceAndDropsTheStaleHint) {
  // End after a multiplier change and Home reaches the newest point without a click between.
  Key(form, Qt::Key_PageDown);
  ASSERT_EQ(W().groups.multiplier, 2);
  Key(form, Qt::Key_PageUp);
  ASSERT_EQ(W().groups.multiplier, 1);
  Key(form, Qt::Key_Home);
  // The view has to be away from the newest point, or End would have nothing to prove.
  ASSERT_EQ(W().scroll.Position, W().scroll.Min);
  const int lastBefore = W().lastshown;
  Key(form, Qt::Key_End);
  EXPECT_EQ(W().scroll.Position, W().scroll.Max);
  // The position alone could move without a redraw, so the last shown point is checked as well.
  EXPECT_EQ(W().lastshown, W().DisplayedLast()) << "End did not redraw at the newest point";
  EXPECT_GT(W().lastshown, lastBefore);
  // A hint shown by a click goes when the keys move the view under it.
  const int index = W().lastshown - 3;
  Click(&form->PaneWidget(1), At(1, index, W().displayed.Close[static_cast<std::size_t>(index)]));
  QLabel* hint = Tactive_chart::HintWindow();
  ASSERT_TRUE(hint->isVisible());
  Key(form, Qt::Key_Left);
  EXPECT_FALSE(hint->isVisible());
}


TEST_F(ChartWindowOnShippedRoot, EverySeriesOfThePricePaneLiesInsideItsPlot) {
  QListWidget* list = nullptr;
  QListWidgetItem* bands = DialogItem("Bollinger Bands", &list);
  ASSERT_NE(bands, nullptr);
  list->setCurrentItem(bands);
  ASSERT_TRUE(form->DropOnPane(&form->PaneWidget(1), list, nullptr));
  // At the newest points, at the oldest ones (where the bands begin) and with two bars a point.
  for (int key : {0, static_cast<int>(Qt::Key_Home), static_cast<int>(Qt::Key_PageDown), static_cast<int>(Qt::Key_End)}) {
    if (key != 0) Key(form, key);
    Render(1);
    TChart& pane = Chart(1);
    int checked = 0;
    for (auto& series : pane.Series) {
      auto* line = dynamic_cast<TValueSeries*>(series.get());
      // Candles and other series without a single value array are passed over.
      if (!line || !line->Values) continue;
      // The first shown index can be negative when the window reaches past the oldest point.
      for (int i = std::max(W().firstshown, 0); i <= W().lastshown; ++i) {
        const double v = line->Values[i];
        // Zero marks a point without a value, such as those before the bands begin.
        if (v == 0) continue;
        const int y = pane.ValueToY(line->Scale, v);
        ++checked;
        if (y < pane.PlotTop() || y > pane.PlotBottom()) {
          Keep(form->grab().toImage(), "chart_series_outside_plot");
          FAIL() << "after key " << key << ": series " << series->Tag << " point " << i << " value " << v << " at y " << y;
        }
      }
    }
    // Without this the loop would also pass if it had found nothing to check.
    EXPECT_GT(checked, 0) << key;
  }
}

}  // namespace
}  // namespace quorin
