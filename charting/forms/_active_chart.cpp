/*
 * The Qt window around one chart logic object. User input arrives through Qt signals, event
 * overrides and an event filter, and is handed to the logic or to free functions that work on its
 * state; Sync then copies the logic's state back into the widgets. The logic also calls back
 * through hooks for hints, popups, closing and redraws. Ownership is split: the window owns the
 * logic, while the pane widgets show charts that belong to the logic and so must go first. Signals
 * are blocked and nested syncs dropped so that showing a state is not taken for user input.
 */
#include "charting/forms/_active_chart.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QCoreApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <set>

#include "charting/_chartpoints.h"
#include "charting/chartcommands.h"
#include "charting/chartdrawings.h"
#include "charting/forms/qimagesurface.h"
#include "charting/indicatorengine.h"
#include "charting/indicatorsets.h"
#include "market_data/SourceProvider.h"
#include "market_data/settings.h"
#include "market_data/sources.h"
#include "platform/help.h"
#include "ui__active_chart.h"

namespace quorin {

namespace {

constexpr int BottomPanelHeight = 47;  // the bar of scroll bar, labels and buttons
constexpr int SplitterHeight = 3;
constexpr int RowTop = 20;             // the button row below the scroll bar
constexpr int RowHeight = 24;
constexpr int PaneButtonsWidth = 44;   // OSCMin and OSCPlu right of the scroll bar

QString Text(const std::string& s) { return TextToQString(s); }

// The set of living windows: the constructor adds to it, the destructor removes from it, and
// FormOf searches it. As a function static it exists from the first use.
std::set<Tactive_chart*>& Forms() {
  static std::set<Tactive_chart*> forms;
  return forms;
}

TChartKey KeyOf(const QKeyEvent* e) {
  // A keypad 8 arrives as Key_8 with Num Lock on and as Key_Up with it off; both become NumPad8
  // with the help of this flag. The 8 in the top row of the keyboard stays Other.
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  switch (e->key()) {
    case Qt::Key_Left: return TChartKey::Left;
    case Qt::Key_Right: return TChartKey::Right;
    case Qt::Key_Up: return keypad ? TChartKey::NumPad8 : TChartKey::Up;
    case Qt::Key_Down: return keypad ? TChartKey::NumPad2 : TChartKey::Down;
    case Qt::Key_8: return keypad ? TChartKey::NumPad8 : TChartKey::Other;
    case Qt::Key_2: return keypad ? TChartKey::NumPad2 : TChartKey::Other;
    case Qt::Key_End: return TChartKey::End;
    case Qt::Key_Home: return TChartKey::Home;
    case Qt::Key_Delete: return TChartKey::Delete;
    case Qt::Key_PageUp: return TChartKey::PageUp;
    case Qt::Key_PageDown: return TChartKey::PageDown;
    case Qt::Key_T: return TChartKey::T;
    case Qt::Key_F1: return TChartKey::F1;
    default: return TChartKey::Other;
  }
}

// Counts as not ready while no hook is installed.
bool ProgramIsReady() { return SettingsHooks.ProgramReady && SettingsHooks.ProgramReady(); }

// The popup opens at (x, y) in screen pixels, or at the mouse for -1, -1.
QPoint PopupPoint(int x, int y) { return (x == -1 && y == -1) ? QCursor::pos() : QPoint(x, y); }

}  // namespace

// ---- splitter ----

TPaneSplitter::TPaneSplitter(int index, QWidget* parent) : QWidget(parent), index_(index) {
  setObjectName(QString("Splitter%1").arg(index));
  setCursor(Qt::SplitVCursor);
  setFixedHeight(SplitterHeight);
}

void TPaneSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Screen coordinates are used because the splitter itself moves during the drag; positions
  // relative to it would shift under the mouse.
  pressY_ = event->globalPosition().toPoint().y();
  dragging_ = true;
  if (Pressed) Pressed(index_);
}

void TPaneSplitter::mouseMoveEvent(QMouseEvent* event) {
  // Passes the whole distance since the press, not the step since the last move. The receiver must
  // therefore add it to the heights taken at the press.
  if (dragging_ && Moved) Moved(index_, event->globalPosition().toPoint().y() - pressY_);
}

void TPaneSplitter::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // Reports the final position before Released, so the closing handler works on the last layout.
  if (Moved) Moved(index_, event->globalPosition().toPoint().y() - pressY_);
  dragging_ = false;
  if (Released) Released(index_);
}

void TPaneSplitter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xE0, 0xE0, 0xE0));
}

// ---- construction ----

void Tactive_chart::InstallFactory() {
  // The caller receives the logic object and not the window; FormOf leads back from one to the
  // other.
  ChartWindowFactory = [] { return &(new Tactive_chart())->Logic(); };
}

Tactive_chart* Tactive_chart::FormOf(const TChartWindow& logic) {
  for (Tactive_chart* f : Forms())
    if (f->logic_ == &logic) return f;
  // Null when no living window holds this logic.
  return nullptr;
}

QLabel* Tactive_chart::HintWindow() {
  // One hint window for every chart window, made when first needed and again should whoever
  // frees the program's windows have freed it.
  static QPointer<QLabel> hint;
  if (hint.isNull()) {
    hint = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    hint->setObjectName("ChartHintWindow");
    // The hint must not take the activation, as that would deactivate the chart window it belongs
    // to.
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    hint->setWordWrap(true);
    hint->setMargin(3);
    hint->setStyleSheet("QLabel { background: #FFFFE1; color: black; border: 1px solid black; }");
  }
  return hint.data();
}

// The order matters: the logic has to exist before panes, splitters and hooks are tied to it, and
// the child controls and menus before WatchKeys walks through them. The size is passed to the
// logic last, when there is a full set of panes to lay out.
Tactive_chart::Tactive_chart(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tactive_chart>()) {
  ui->setupUi(this);
  setObjectName("active_chart");
  setAttribute(Qt::WA_DeleteOnClose);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  QFont arial("Arial");
  arial.setPixelSize(11);
  setFont(arial);
  Forms().insert(this);
  formcaption_ = new TChartCaption(this);
  logic_ = new TChartWindow();
  TChartWindow& l = *logic_;
  l.w.Canvas = &canvas_;
  l.Changed = [this] { Sync(); };
  l.Released = [this] {
    // The logic is letting go of its window. Changed is cleared first so that no further sync is
    // asked for, and deletion is deferred because this call comes from inside the logic that the
    // destructor deletes.
    logic_->Changed = nullptr;
    deleteLater();
  };
  l.BringToFront = [this] {
    // A place is chosen only while the window is hidden, so a window already on screen stays where
    // the user put it.
    if (!isVisible()) PlaceOnScreen();
    show();
    raise();
    activateWindow();
  };
  l.ProcessMessages = [] { QCoreApplication::processEvents(); };
  l.IsActive = [this] { return isActiveWindow(); };
  // The maximum height is the screen's less 100 pixels.
  if (QScreen* s = QGuiApplication::primaryScreen()) setMaximumHeight(std::max(s->availableGeometry().height() - 100, 200));
  for (int i = 0; i < ChartPaneCount; ++i) {
    // Pane numbers in the logic start at 1, while the arrays here start at 0.
    TChart& chart = l.w.Pane(i + 1);
    auto* widget = new TChartWidget(chart, this);
    widget->setObjectName(Text(l.w.panenames[static_cast<std::size_t>(i)]));
    widget->setMouseTracking(true);
    widget->setAcceptDrops(true);
    // The filter sees a pane's mouse events before the pane does. That is why drawingclick_ is
    // already set when the click callbacks below run.
    widget->installEventFilter(this);
    panes_[static_cast<std::size_t>(i)] = widget;
    chart.OnToolClick = [this](TChart& sender, int index, int, TMouseButton button, TShiftState, int, int) {
      // The click that stored a drawing lies on it: it must not select it, or the next style
      // chosen for another drawing would restyle this one.
      if (drawingclick_) return;
      ToolClick(*logic_, sender, index, button);
    };
    chart.OnSeriesClick = [this](TChart&, int, int tag, TMouseButton button, TShiftState, int x, int y) {
      // A click that places a drawing is the drawing's: it does not select the series under it.
      if (drawingclick_) return;
      SeriesLabelClick(logic_->w, tag, button, x, y);
    };
    chart.OnChartClick = [this, widget](TChart& sender, int, int, TMouseButton button, TShiftState, int x, int y) {
      // The point under the mouse, as the pane's geometry gives it.
      const int index = sender.Series.empty() ? -1 : sender.IndexAtX(x);
      const QPoint g = widget->mapToGlobal(QPoint(x, y));
      // Passes the position twice: relative to the pane for finding what was clicked, and in
      // screen pixels.
      quorin::ChartClick(logic_->w, sender, button, index, x, y, TPoint{g.x(), g.y()});
    };
    connect(widget, &TChartWidget::mouseReleased, this,
            [this](TChartWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
              // A button released without a drag ends the chance of one, so later moves do not
              // start it.
              dragpending_ = false;
              Chart1MouseUp(*logic_, sender->Chart(), ToChartButton(button), x, y);
            });
  }
  for (int i = 0; i < ChartPaneCount - 1; ++i) {
    auto* s = new TPaneSplitter(i + 1, this);
    s->hide();
    s->Moved = [this](int index, int dy) {
      // The border between pane index and the next one follows the mouse; both keep 5 pixels.
      std::array<int, ChartPaneCount> h = dragheights_;
      const std::size_t a = static_cast<std::size_t>(index - 1), b = a + 1;
      const int total = h[a] + h[b];
      // With heights 200 and 100 and a move of 120, the upper pane is held at 295 and the lower
      // gets 5. The inner max keeps the upper limit from falling below the lower one, which
      // std::clamp does not allow.
      h[a] = std::clamp(h[a] + dy, 5, std::max(total - 5, 5));
      h[b] = total - h[a];
      logic_->OnSplitChange(h);
      logic_->setmode();
      ChartRedraw(logic_->w);
    };
    // Takes the heights at the press as the fixed base for the whole drag, because Moved reports
    // distances from that point.
    s->Pressed = [this](int) {
      for (int k = 0; k < ChartPaneCount; ++k)
        dragheights_[static_cast<std::size_t>(k)] = logic_->layout[static_cast<std::size_t>(k)].Height;
    };
    s->Released = [this](int) { OnSplitChange(); };
    splitters_[static_cast<std::size_t>(i)] = s;
  }
  BuildPopups();
  BindHooks();
  // The zoom repeats every 10 milliseconds while active. The hint timer runs once, for 5 seconds,
  // each time a hint is shown.
  ZoomEr.setInterval(10);
  htimer.setInterval(5000);
  htimer.setSingleShot(true);
  connect(&ZoomEr, &QTimer::timeout, this, &Tactive_chart::ZoomErTimer);
  connect(&htimer, &QTimer::timeout, this, &Tactive_chart::htimerTimer);
  connect(ui->ListPlu, &QToolButton::clicked, this, &Tactive_chart::ListPluClick);
  connect(ui->ListMin, &QToolButton::clicked, this, &Tactive_chart::ListMinClick);
  connect(ui->RightOnly, &QToolButton::clicked, this, &Tactive_chart::RightOnlyClick);
  connect(ui->EndLeft, &QToolButton::clicked, this, &Tactive_chart::EndLeftClick);
  connect(ui->EndRight, &QToolButton::clicked, this, &Tactive_chart::EndRightClick);
  connect(ui->ZoomIn, &QToolButton::pressed, this, &Tactive_chart::ZoomInMouseDown);
  connect(ui->ZoomOut, &QToolButton::pressed, this, &Tactive_chart::ZoomOutMouseDown);
  // Both zoom buttons share one release handler, since ending a zoom is the same for either
  // direction.
  connect(ui->ZoomIn, &QToolButton::released, this, &Tactive_chart::ZoomInMouseUp);
  connect(ui->ZoomOut, &QToolButton::released, this, &Tactive_chart::ZoomInMouseUp);
  connect(ui->scroll, &QScrollBar::valueChanged, this, &Tactive_chart::scrollChange);
  connect(ui->IntradayRefresh, &QCheckBox::clicked, this, &Tactive_chart::IntradayRefreshClick);
  connect(ui->ReloadButton, &QPushButton::clicked, this, &Tactive_chart::ReloadButtonClick);
  connect(ui->RefreshButton, &QPushButton::clicked, this, &Tactive_chart::RefreshButtonClick);
  connect(ui->TimeButton, &QPushButton::clicked, this, &Tactive_chart::TimeButtonClick);
  connect(ui->relatper, &QToolButton::clicked, this, &Tactive_chart::relatperClick);
  // The right click on this button arrives as a context menu request, which is handled as a second
  // function of the button and opens no menu here.
  ui->relatper->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->relatper, &QWidget::customContextMenuRequested, this, [this] { relatperRightClick(); });
  // A label has no click signal; eventFilter turns a mouse press on it into tulabelClick.
  ui->tulabel->installEventFilter(this);
  ui->tulabel->setCursor(Qt::PointingHandCursor);
  connect(ui->sysmarkbut, &QToolButton::clicked, this, &Tactive_chart::sysmarkbutClick);
  connect(ui->OSCPlu, &QPushButton::clicked, this, &Tactive_chart::OSCPluClick);
  connect(ui->OSCMin, &QPushButton::clicked, this, &Tactive_chart::OSCMinClick);
  QFont status = ui->StatusLabel->font();
  status.setItalic(true);
  status.setPixelSize(20);
  ui->StatusLabel->setFont(status);
  ui->BottomPanel->setAutoFillBackground(true);
  ui->BottomPanel->setPalette(white);
  connect(formcaption_, &TChartCaption::closeClicked, this, &QWidget::close);
  connect(formcaption_, &TChartCaption::maximizeClicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
  connect(formcaption_, &TChartCaption::minimizeClicked, this, &QWidget::showMinimized);
  connect(formcaption_, &TChartCaption::rollClicked, this, &Tactive_chart::formcaptionRollClick);
  connect(formcaption_, &TChartCaption::stayOnTopClicked, this, &Tactive_chart::formcaptionStayOnTopClick);
  connect(formcaption_, &TChartCaption::tableClicked, this, [this] { formcaptionTableClick(*logic_); });
  connect(formcaption_, &TChartCaption::addClicked, this, [this] { formcaptionAddClick(*logic_); });
  connect(formcaption_, &TChartCaption::removeClicked, this, [this] { formcaptionRemoveClick(*logic_); });
  connect(formcaption_, &TChartCaption::popupRequested, this, &Tactive_chart::ShowChartPopup);
  // The window's keys act whatever control has the focus.
  WatchKeys(this);
  ApplyWindowFlags();
  resize(640, 480);
  // Qt holds back the resize event of a hidden widget until it is shown, so the logic is given its
  // size directly here.
  ResizeLogic();
}

// The panes are deleted by hand because Qt would delete child widgets only after this body, when
// the charts they show are already gone with the logic. The callbacks are silenced before
// FormClose: Changed would sync into deleted panes, and Released would ask for the deletion of a
// window already being destroyed.
Tactive_chart::~Tactive_chart() {
  Forms().erase(this);
  for (TChartWidget*& p : panes_) {
    delete p;
    p = nullptr;
  }
  if (logic_) {
    logic_->Changed = nullptr;
    logic_->Released = [] {};
    // Skipped when the closing began elsewhere, so FormClose runs once.
    if (!logic_->Closing()) logic_->FormClose();
    delete logic_;
  }
}

// Gives the logic its way to menus and the hint window without knowing Qt. Hooks that capture this
// window must not be called after it is gone; the destructor keeps to that by deleting the logic
// with it.
void Tactive_chart::BindHooks() {
  TChartWindowState& w = logic_->w;
  w.IndicatorPopup = [this](int slot, bool alert, int, int) { IndicatorPopup(slot, alert); };
  w.AxisPopup = [this](int pane, int x, int y) { AxisPopup(pane, x, y); };
  w.CalcHintRect = [](const std::string& text, int maxWidth) {
    QLabel* hint = HintWindow();
    // Wraps the text at maxWidth with practically no limit on the height; the rectangle starts at
    // 0, 0 and carries only a size.
    const QRect r = hint->fontMetrics().boundingRect(QRect(0, 0, maxWidth, 10000), Qt::TextWordWrap, Text(text));
    // The margin on both sides plus 4 pixels for the border and some slack: a margin of 3 adds 10
    // to width and height.
    const int pad = 2 * hint->margin() + 4;
    return TRect{0, 0, r.width() + pad, r.height() + pad};
  };
  w.HintShowing = [] { return HintWindow()->isVisible(); };
  w.ActivateHint = [this](const TRect& r, const std::string& text) {
    QLabel* hint = HintWindow();
    hint->setText(Text(text));
    // The hint window has no parent, so this rectangle is in screen pixels.
    hint->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    hint->show();
    hint->raise();
    // Starting a running timer restarts it, so each new hint gets its full time.
    htimer.start();
  };
  w.ReleaseHint = [this] {
    HintWindow()->hide();
    htimer.stop();
  };
}

// The menus are built once and reused. The first two have fixed items; the other three stay empty
// here and are filled anew each time they open.
void Tactive_chart::BuildPopups() {
  indicpop = new QMenu(this);
  indicpop->setObjectName("indicpop");
  Remove1 = indicpop->addAction("&Remove Indicator");
  CutIndicator1 = indicpop->addAction("&Cut Indicator");
  CopyIndicator1 = indicpop->addAction("Copy Indicator");
  InstallAlert1 = indicpop->addAction("Install &Alert");
  Remove1->setObjectName("Remove1");
  CutIndicator1->setObjectName("CutIndicator1");
  CopyIndicator1->setObjectName("CopyIndicator1");
  InstallAlert1->setObjectName("InstallAlert1");
  // Read when an item is chosen, not when the menu is built, so one menu serves whichever slot it
  // was last opened for.
  auto slotOf = [this] { return indicpop->property("Tag").toInt(); };
  connect(Remove1, &QAction::triggered, this, [this, slotOf] { Remove1Click(*logic_, slotOf()); });
  connect(CutIndicator1, &QAction::triggered, this, [this, slotOf] { CutIndicator1Click(*logic_, slotOf()); });
  connect(CopyIndicator1, &QAction::triggered, this, [this, slotOf] { CopyIndicator1Click(*logic_, slotOf()); });
  connect(InstallAlert1, &QAction::triggered, this, [this, slotOf] { InstallAlert1Click(*logic_, slotOf()); });

  axispop = new QMenu(this);
  axispop->setObjectName("axispop");
  PasteIndicator1 = axispop->addAction("&Paste Indicator");
  LogarithmicAxis1 = axispop->addAction("Logarithmic Axis");
  PasteIndicator1->setObjectName("PasteIndicator1");
  LogarithmicAxis1->setObjectName("LogarithmicAxis1");
  LogarithmicAxis1->setCheckable(true);
  connect(PasteIndicator1, &QAction::triggered, this,
          [this] { PasteIndicator1Click(*logic_, axispop->property("Tag").toInt()); });
  connect(LogarithmicAxis1, &QAction::triggered, this, [this](bool checked) { LogarithmicAxis1Click(*logic_, checked); });

  TimePopup = new QMenu(this);
  TimePopup->setObjectName("TimePopup");
  sysmarkpop = new QMenu(this);
  sysmarkpop->setObjectName("sysmarkpop");
  ChartPopup = new QMenu(this);
  ChartPopup->setObjectName("ChartPopup");
}

void Tactive_chart::IndicatorPopup(int slot, bool alertItemVisible) {
  // popup returns at once, before the user has chosen, so the slot is left on the menu for the
  // item handlers.
  indicpop->setProperty("Tag", slot);
  InstallAlert1->setVisible(alertItemVisible);
  indicpop->popup(QCursor::pos());
}

void Tactive_chart::AxisPopup(int paneNumber, int x, int y) {
  axispop->setProperty("Tag", paneNumber);
  // The logic decides which items fit this pane, and the menu only shows the answer.
  const TAxisPopupItems items = axispopPopup(*logic_, paneNumber);
  PasteIndicator1->setVisible(items.PasteVisible);
  LogarithmicAxis1->setVisible(items.LogVisible);
  LogarithmicAxis1->setChecked(items.LogChecked);
  // A menu without a visible item would open as an empty frame.
  if (items.PasteVisible || items.LogVisible) axispop->popup(PopupPoint(x, y));
}

void Tactive_chart::ExecuteTimePopup(const std::vector<TTimePopupItem>& items, int x, int y) {
  // Clearing also deletes the old actions together with their connections, so handlers do not pile
  // up from one opening to the next.
  TimePopup->clear();
  for (const TTimePopupItem& item : items) {
    QAction* a = TimePopup->addAction(Text(item.Caption));
    a->setProperty("Tag", item.Tag);
    // Copied by value because the item list may be gone by the time the user picks an entry.
    const int tag = item.Tag;
    connect(a, &QAction::triggered, this, [this, tag] { PopupTimeframe(*logic_, tag); });
  }
  TimePopup->popup(PopupPoint(x, y));
}

void Tactive_chart::ShowSystemEvaluations() {
  // One item per evaluation under "System Evaluations" (root 8 of the user tree); the item's
  // name holds the evaluation's address text.
  sysmarkpop->clear();
  TSourceAddress root = ClearedSource();
  root.Depth = 0;
  root.Scope = ssUser;
  root.Path[0] = 8;
  const int count = std::min(SourceChildCount(root), MaxSourceChildren);
  for (int i = 0; i < count; ++i) {
    const TSourceAddress child = ChildSource(root, i);
    QAction* a = sysmarkpop->addAction(Text(SourceCaption(child)));
    // Each action keeps its own copy of the address as text, so a choice made later does not
    // depend on the loop's variables.
    const std::string address = SourceToText(child);
    a->setObjectName(Text(address));
    connect(a, &QAction::triggered, this, [this, address] { onsysmarkSelect(*logic_, address); });
  }
  if (count > 0) sysmarkpop->popup(QCursor::pos());
}

void Tactive_chart::ShowChartPopup(const QPoint& globalPos) {
  ChartPopup->clear();
  ChartPopupPopup(*logic_);  // fills ChartPopup through BuildChartSourcePopup
  if (!ChartPopup->actions().isEmpty()) ChartPopup->popup(globalPos);
}

QAbstractButton* Tactive_chart::ZoomInButton() const { return ui->ZoomIn; }
QAbstractButton* Tactive_chart::ZoomOutButton() const { return ui->ZoomOut; }
QScrollBar* Tactive_chart::ScrollBar() const { return ui->scroll; }
QLabel* Tactive_chart::PointLabel() const { return ui->tulabel; }
QWidget* Tactive_chart::BottomPanel() const { return ui->BottomPanel; }

// ---- showing the logic ----

int Tactive_chart::PaneTop() const { return TChartCaption::BarHeight; }

void Tactive_chart::ResizeLogic() {
  // The logic gives its panes the window height less 50; the panes here lie between the
  // caption bar and the bottom panel, so the logic is told the height that leaves exactly
  // that room.
  const int room = std::max(height() - PaneTop() - BottomPanelHeight, 0);
  // BottomBarHeight is added because the logic takes it off again; what is left for the panes is
  // room.
  logic_->FormResize(room + BottomBarHeight);
}

void Tactive_chart::Sync() {
  // Showing the state can itself cause resize and show events, and these end in Sync again. Such
  // nested calls are dropped.
  if (syncing_) return;
  syncing_ = true;
  ShowControls();
  syncing_ = false;
}

void Tactive_chart::ApplyWindowFlags() {
  const TChartControls& c = logic_->controls;
  // setWindowFlags hides a window, so it is called only when one of the two settings has changed.
  // flagsset_ makes the first call go through whatever the settings are.
  if (flagsset_ && flagsstayontop_ == c.StayOnTop && flagsowntask_ == c.OwnTaskbarButton) return;
  flagsset_ = true;
  flagsstayontop_ = c.StayOnTop;
  flagsowntask_ = c.OwnTaskbarButton;
  // Without its own task-bar button a chart is a tool window of the program.
  Qt::WindowFlags f = Qt::Window | Qt::FramelessWindowHint;
  if (!c.OwnTaskbarButton) f |= Qt::Tool;
  if (c.StayOnTop) f |= Qt::WindowStaysOnTopHint;
  // Remembered before the flags are set, since the window has to be shown again only if it was
  // visible.
  const bool visible = isVisible();
  setWindowFlags(f);
  if (visible) show();
  // Keeps the button from reporting this change as if the user had made it.
  QSignalBlocker block(formcaption_->StayOnTopButton());
  formcaption_->StayOnTopButton()->setChecked(c.StayOnTop);
}

// Runs its choice once per window, so hiding and showing again does not move it.
void Tactive_chart::PlaceOnScreen() {
  if (placed_) return;
  placed_ = true;
  // A place given before the window first shows (a stored one, restored at start-up) stays.
  if (testAttribute(Qt::WA_Moved)) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect avail = screen->availableGeometry();
  // Cascaded by slot, inside the screen, below the main window's strip at the top.
  const int step = 24 * ((ChartWindowSlots - std::max(logic_->slot, 1)) % 8);
  const int w = std::min(width(), avail.width());
  const int h = std::min(height(), avail.height() - 100);
  int x = avail.left() + 40 + step;
  int y = avail.top() + 100 + step;
  // The inner max covers a window as wide as the screen, where the right limit would otherwise lie
  // left of the left one.
  x = std::clamp(x, avail.left(), std::max(avail.right() - w, avail.left()));
  y = std::clamp(y, avail.top(), std::max(avail.bottom() - h, avail.top()));
  setGeometry(x, y, w, h);
}

// Copies state one way, from the logic to the widgets. Visibility is settled before
// LayoutBottomBar runs, because the layout skips hidden controls.
void Tactive_chart::ShowControls() {
  const TChartControls& c = logic_->controls;
  const TChartWindowState& w = logic_->w;
  ApplyWindowFlags();
  setWindowTitle(Text(c.WindowText));
  formcaption_->SetCaption(Text(c.Caption), Text(c.AddCaption));
  formcaption_->SetHighLow(Text(c.t52h), Text(c.t52l));
  formcaption_->SetActive(c.CaptionActive);
  formcaption_->AddButton()->setVisible(c.AddButtonVisible);
  formcaption_->RemoveButton()->setVisible(c.RemoveButtonVisible);
  ui->Label4->setText(Text(c.Label4));
  ui->tulabel->setText(Text(c.tulabel));
  ui->TimeButton->setText(Text(c.TimeButtonCaption.empty() ? "Timeframe" : c.TimeButtonCaption));
  ui->StatusLabel->setText(Text(c.StatusLabel));
  ui->StatusLabel->setVisible(c.StatusVisible);
  // A status text takes the place of these five controls, so they are hidden while it shows.
  for (QWidget* control : {static_cast<QWidget*>(ui->tulabel), static_cast<QWidget*>(ui->sysmarkbut),
                           static_cast<QWidget*>(ui->TimeButton), static_cast<QWidget*>(ui->relatper),
                           static_cast<QWidget*>(ui->ReloadButton)})
    control->setVisible(!c.StatusVisible);
  // Without a status text exactly one of the two refresh controls is visible; with one, neither
  // is. They share one place in the bar.
  ui->IntradayRefresh->setVisible(!c.StatusVisible && c.IntradayRefreshVisible);
  ui->RefreshButton->setVisible(!c.StatusVisible && !c.IntradayRefreshVisible);
  ui->IntradayRefresh->setChecked(c.IntradayRefreshChecked);
  ui->ListMin->setVisible(c.ListButtonsVisible);
  ui->ListPlu->setVisible(c.ListButtonsVisible);
  ui->relatper->setChecked(c.relatperDown);
  ui->sysmarkbut->setChecked(c.sysmarkbutDown);
  ui->RightOnly->setChecked(w.RightOnly);
  ui->BottomPanel->setVisible(c.BottomPanelVisible && !rolled_);
  {
    // The logic set the range itself; only the user's moves are reported back.
    QSignalBlocker block(ui->scroll);
    // Kept to tell whether setRange or setValue really moved the bar; setRange alone can do so
    // when the old value lies outside the new range.
    const int before = ui->scroll->value();
    ui->scroll->setRange(w.scroll.Min, w.scroll.Max);
    ui->scroll->setValue(w.scroll.Position);
    ui->scroll->setEnabled(w.scroll.Enabled);
    // The bar moved by the logic's hand is the change event a multiplier change waits for to
    // clear its skip flag; blocked here, it would instead swallow the user's next scroll (End
    // after PgUp did nothing).
    if (ui->scroll->value() != before && logic_->w.skipscroll) logic_->w.skipscroll = 0;
  }
  const int top = PaneTop();
  const int bottom = height() - BottomPanelHeight;
  for (int i = 0; i < ChartPaneCount; ++i) {
    const TPaneLayout& p = logic_->layout[static_cast<std::size_t>(i)];
    TChartWidget* widget = panes_[static_cast<std::size_t>(i)];
    const int paneTop = top + p.Top;
    // Cuts a pane off at the bottom panel and keeps at least one pixel: with bottom at 400, a pane
    // starting at 350 with a height of 100 gets 50.
    const int paneHeight = std::max(std::min(p.Height, bottom - paneTop), 1);
    widget->setVisible(p.Visible && !rolled_);
    widget->setGeometry(0, paneTop, width(), paneHeight);
    if (i < ChartPaneCount - 1) {
      TPaneSplitter* s = splitters_[static_cast<std::size_t>(i)];
      s->setVisible(p.SplitterVisible && !rolled_);
      // The splitter is placed right below the pane as cut, not below the height the logic asked
      // for.
      s->setGeometry(0, paneTop + paneHeight, width(), SplitterHeight);
    }
  }
  // The logic asks for the window to appear through Shown; the place is chosen before it becomes
  // visible so that it does not jump.
  if (c.Shown && !isVisible()) {
    PlaceOnScreen();
    show();
    raise();
  }
  LayoutBottomBar();
  for (TChartWidget* widget : panes_)
    if (widget->isVisible()) widget->update();
}

void Tactive_chart::LayoutBottomBar() {
  formcaption_->setGeometry(0, 0, width(), TChartCaption::BarHeight);
  const int barTop = height() - BottomPanelHeight;
  ui->BottomPanel->setGeometry(0, barTop, width(), BottomPanelHeight);
  // The scroll bar leaves the pane-count buttons their own room at its right.
  ui->scroll->setGeometry(0, 0, std::max(width() - PaneButtonsWidth - 2, 0), 16);
  ui->OSCMin->setGeometry(width() - PaneButtonsWidth, 0, 20, 16);
  ui->OSCPlu->setGeometry(width() - PaneButtonsWidth + 22, 0, 20, 16);
  // order and gaps belong together position by position, both with 12 entries. Position 7 must
  // stay IntradayRefresh, because RefreshButton takes its place from items[7] below.
  std::vector<QWidget*> order = {ui->RightOnly, ui->ZoomIn,       ui->ZoomOut,      ui->EndRight, ui->EndLeft,
                                 ui->ListPlu,   ui->ListMin,      ui->IntradayRefresh, ui->ReloadButton,
                                 ui->TimeButton, ui->relatper,    ui->sysmarkbut};
  const std::vector<int> gaps = {5, 3, 3, 5, 3, 5, 3, 5, 5, 5, 5, 5};
  std::vector<TBarItem> items;
  // Buttons as wide as their captions need (the style's minimum push-button width would leave
  // the point label no room at the default size).
  auto buttonWidth = [](QWidget* control) {
    // A caption 40 pixels wide gives 54 for a push button and 48 for a tool button, and no button
    // gets less than 18. Check boxes keep their own size hint, which includes the box.
    if (auto* b = qobject_cast<QAbstractButton*>(control); b && !qobject_cast<QCheckBox*>(control))
      return std::max(b->fontMetrics().horizontalAdvance(b->text()) + (qobject_cast<QPushButton*>(b) ? 14 : 8), 18);
    return control->sizeHint().width();
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    QWidget* control = order[i];
    int width = buttonWidth(control);
    // IntradayRefresh and RefreshButton share one place.
    if (control == ui->IntradayRefresh) width = std::max(width, buttonWidth(ui->RefreshButton));
    // isHidden is asked rather than isVisible: before the window first shows, its children are not
    // visible although they are meant to be, and the bar would be laid out empty.
    const bool shown = control == ui->IntradayRefresh ? !ui->IntradayRefresh->isHidden() || !ui->RefreshButton->isHidden()
                                                      : !control->isHidden();
    items.push_back({width, gaps[i], shown});
  }
  LayoutBarRightToLeft(items, width());
  // Starts at the full width, so the labels get the whole row when no button is shown.
  int leftmost = width();
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i]->setGeometry(items[i].Left, RowTop, items[i].Width, RowHeight);
    if (items[i].Visible) leftmost = std::min(leftmost, items[i].Left);
  }
  ui->RefreshButton->setGeometry(items[7].Left, RowTop, items[7].Width, RowHeight);
  // The point label keeps clear of the leftmost button; the summary label shows only where it
  // fits between them.
  const int labelRoom = std::max(leftmost - 5 - 5, 0);
  ui->tulabel->setGeometry(5, RowTop, std::min(ui->tulabel->sizeHint().width(), labelRoom), RowHeight);
  const int labelLeft = ui->tulabel->geometry().right() + 1 + 20;
  const int labelWidth = ui->Label4->sizeHint().width();
  ui->Label4->setGeometry(labelLeft, RowTop, labelWidth, RowHeight);
  ui->Label4->setVisible(!ui->Label4->text().isEmpty() && labelLeft + labelWidth + 5 <= leftmost &&
                         !logic_->controls.StatusVisible);
  // The status label takes the place of the controls it hides, up to the buttons that stay.
  ui->StatusLabel->setGeometry(5, RowTop - 2, std::max(leftmost - 5 - 5, 0), RowHeight + 4);
}

// ---- events ----

void Tactive_chart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The charts learn the new width before ResizeLogic and Sync run, so both work with it.
  for (TChartWidget* p : panes_) p->Chart().Width = width();
  // While rolled up, the window is only as high as its caption; passing that on would squeeze the
  // panes in the logic.
  if (!rolled_) ResizeLogic();
  Sync();
}

void Tactive_chart::WatchKeys(QWidget* widget) {
  // Covers the children that exist now; a control added later needs its own filter for the window
  // keys to work while it has the focus.
  widget->installEventFilter(this);
  // An open popup keeps its own keys (arrows move through its items).
  for (QWidget* child : widget->findChildren<QWidget*>())
    if (!qobject_cast<QMenu*>(child)) child->installEventFilter(this);
}

// A press is consumed when it maps to a chart key. A release is passed to the logic for any key,
// stops the zoom timer and is never consumed, so the focused child still sees it.
bool Tactive_chart::HandleKey(QKeyEvent* event, bool press) {
  const TChartKey key = KeyOf(event);
  if (!press) {
    FormKeyUp(*logic_, key);
    ZoomEr.stop();
    return false;
  }
  if (key == TChartKey::Other) return false;
  // A key that moves or zooms the view leaves the data hint naming a bar no longer under the
  // mouse: it goes.
  switch (key) {
    case TChartKey::Left: case TChartKey::Right: case TChartKey::Up: case TChartKey::Down:
    case TChartKey::End: case TChartKey::Home: case TChartKey::PageUp: case TChartKey::PageDown:
      if (logic_->w.ReleaseHint) logic_->w.ReleaseHint();
      break;
    default: break;
  }
  FormKeyDown(*logic_, key, event->modifiers() & Qt::ControlModifier);
  // Some keys zoom for as long as they are held. The test for a running timer keeps the keyboard's
  // repeated presses from restarting it over and over.
  if (logic_->w.ZoomErEnabled && !ZoomEr.isActive()) ZoomEr.start();
  Sync();
  // The window acted on the key: a child (the scroll bar above all) must not act on it again.
  return true;
}

void Tactive_chart::keyPressEvent(QKeyEvent* event) {
  if (!HandleKey(event, true)) QWidget::keyPressEvent(event);
}

void Tactive_chart::keyReleaseEvent(QKeyEvent* event) {
  HandleKey(event, false);
  QWidget::keyReleaseEvent(event);
}

void Tactive_chart::wheelEvent(QWheelEvent* event) {
  if (logic_->w.ReleaseHint) logic_->w.ReleaseHint();  // the zoom moves the bar under the mouse
  if (event->angleDelta().y() < 0) FormMouseWheelDown(logic_->w);
  else FormMouseWheelUp(logic_->w);
  Sync();
  event->accept();
}

void Tactive_chart::closeEvent(QCloseEvent* event) {
  htimer.stop();
  // The logic may have started the closing itself; the test keeps FormClose from running a second
  // time.
  if (!logic_->Closing()) logic_->FormClose();
  event->accept();
}

void Tactive_chart::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Activation still changes while a window closes, and the logic must not act on that any more.
  if (event->type() != QEvent::ActivationChange || logic_->Closing()) return;
  if (isActiveWindow()) logic_->FormActivate(ProgramIsReady());
  else logic_->FormDeactivate();
}

void Tactive_chart::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  logic_->FormHide();
}

void Tactive_chart::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!logic_->Closing()) logic_->FormHide();
}

bool Tactive_chart::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The window's own key events are left to keyPressEvent and keyReleaseEvent, which would
  // otherwise handle them a second time. Menus keep their keys.
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched != this && !qobject_cast<QMenu*>(watched)) {
    // Keys reach the window whatever child has the focus.
    if (HandleKey(static_cast<QKeyEvent*>(event), type == QEvent::KeyPress)) return true;
    return false;
  }
  if (watched == ui->tulabel && type == QEvent::MouseButtonPress) {
    tulabelClick();
    return true;
  }
  auto* widget = qobject_cast<TChartWidget*>(watched);
  if (!widget) return QWidget::eventFilter(watched, event);
  switch (type) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      // Taken before Chart1MouseDown, so it records what the click found and not what the handling
      // left behind.
      drawingclick_ = PendingDrawingKind >= 0 || DefaultDrawing.Kind > 0;
      dragpending_ = Chart1MouseDown(*logic_, widget->Chart(), ToChartButton(e->button()), p.x(), p.y());
      dragstart_ = p;
      dragpane_ = widget;
      // Leaves the switch for the base filter, so the pane widget gets the press as well and can
      // report clicks on tools, series or the chart.
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      // A drag begins once the button is held and the mouse has gone far enough, counted as
      // horizontal plus vertical distance: 6 across and 5 down make 11, enough for a start
      // distance of 10.
      if (dragpending_ && (e->buttons() & Qt::LeftButton) &&
          (p - dragstart_).manhattanLength() >= QApplication::startDragDistance()) {
        // The shown stock is dragged out of the chart (to a list, a table or another chart).
        dragpending_ = false;
        auto* drag = new QDrag(widget);
        drag->setMimeData(StockDragData());
        drag->exec(Qt::CopyAction);
        return true;
      }
      const QPoint g = e->globalPosition().toPoint();
      Chart1MouseMove(*logic_, widget->Chart(), p.x(), p.y(), TPoint{g.x(), g.y()});
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // A drag-enter event is derived from the drag-move event in Qt, so one cast serves both
      // cases.
      auto* e = static_cast<QDragMoveEvent*>(event);
      if (AcceptsDrop(e->source(), e->mimeData())) e->acceptProposedAction();
      else e->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      if (DropOnPane(widget, e->source(), e->mimeData())) e->acceptProposedAction();
      else e->ignore();
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- drag and drop ----

QMimeData* Tactive_chart::StockDragData() const {
  // Carries the stock twice: its symbol as plain text for any target, and its number as decimal
  // digits under StockMimeType, the format AcceptsDrop looks for. The QDrag that receives the data
  // owns it.
  auto* data = new QMimeData();
  data->setText(Text(logic_->Symbol()));
  data->setData(StockMimeType, QByteArray::number(logic_->stock));
  return data;
}

namespace {

// The indicator dialog's lists are named price_box, volume_box and indicator_box.
QListWidget* IndicatorList(QObject* source) {
  auto* list = qobject_cast<QListWidget*>(source);
  return list && list->objectName().contains("_box") ? list : nullptr;
}

// A control of one of the program's own windows: every widget of this process is one.
bool FromProgramWindow(QObject* source) { return qobject_cast<QWidget*>(source) != nullptr; }

}  // namespace

bool Tactive_chart::AcceptsDrop(QObject* source, const QMimeData* data) const {
  const std::string name = source ? source->objectName().toStdString() : std::string();
  const bool fromList = IndicatorList(source) != nullptr;
  // The source is null for a drag from another program. A list passes its name; another widget of
  // this program passes only the flag. When neither is accepted, the stock format in the data
  // decides.
  if (Chart1DragOver(fromList ? name : std::string(), !fromList && FromProgramWindow(source))) return true;
  return data && data->hasFormat(StockMimeType);
}

bool Tactive_chart::DropOnPane(TChartWidget* pane, QObject* source, const QMimeData* data) {
  // Checked again at the drop itself, so the code below can count on an acceptable source.
  if (!AcceptsDrop(source, data)) return false;
  if (QListWidget* list = IndicatorList(source)) {
    QListWidgetItem* item = list->currentItem();
    if (!item) return false;
    // A negative slot means that the indicator was not placed; the drop is then reported as
    // ignored.
    const int slot = DropIndicator(*logic_, pane->Chart(), item->text().toLatin1().toStdString());
    Sync();
    return slot >= 0;
  }
  // Stocks from another window: the program's shared drag state names them. A drag out of
  // this very window carries its own stock and changes nothing.
  if (source && qobject_cast<QWidget*>(source) && qobject_cast<QWidget*>(source)->window() == this) return false;
  DropStocks(*logic_);
  Sync();
  return true;
}

// ---- handlers ----

void Tactive_chart::ListPluClick() { quorin::ListPluClick(*logic_); }
// The quorin:: prefix in these handlers is needed: the member of the same name hides the free
// function that does the work.
void Tactive_chart::ListMinClick() { quorin::ListMinClick(*logic_); }

void Tactive_chart::RightOnlyClick() {
  // The button has already changed its state, so it goes into the logic first; Sync would
  // otherwise put the old state back on the button.
  logic_->w.RightOnly = ui->RightOnly->isChecked();
  quorin::RightOnlyClick(logic_->w);
  Sync();
}

void Tactive_chart::EndLeftClick() {
  quorin::EndLeftClick(logic_->w);
  Sync();
}

void Tactive_chart::EndRightClick() {
  quorin::EndRightClick(logic_->w);
  Sync();
}

void Tactive_chart::ZoomInMouseDown() {
  quorin::ZoomInMouseDown(logic_->w);
  // Takes the first step at once, so a short click zooms too; the timer then repeats it until the
  // button is released.
  ZoomErTimer();
  ZoomEr.start();
}

void Tactive_chart::ZoomOutMouseDown() {
  quorin::ZoomOutMouseDown(logic_->w);
  ZoomErTimer();
  ZoomEr.start();
}

void Tactive_chart::ZoomInMouseUp() {
  quorin::ZoomInMouseUp(logic_->w);
  ZoomEr.stop();
}

void Tactive_chart::ZoomErTimer() {
  // The logic can end the zoom by clearing its flag; the timer then stops itself at the next tick.
  if (!logic_->w.ZoomErEnabled) {
    ZoomEr.stop();
    return;
  }
  quorin::ZoomErTimer(logic_->w);
  Sync();
}

void Tactive_chart::scrollChange(int position) {
  // The logic's position is set before its handler runs. Sync writes the position back to the bar
  // with signals blocked, so this handler is not called again by its own result.
  logic_->w.scroll.SetPosition(position);
  quorin::scrollChange(logic_->w);
  Sync();
}

void Tactive_chart::IntradayRefreshClick(bool checked) { logic_->IntradayRefreshClick(checked); }
void Tactive_chart::ReloadButtonClick() { quorin::ReloadButtonClick(*logic_); }
void Tactive_chart::RefreshButtonClick() { quorin::RefreshButtonClick(*logic_); }

void Tactive_chart::TimeButtonClick() {
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  // The button's x counts from the bottom panel, so the panel's own x is added to get a position
  // within the window.
  const int buttonLeft = ui->BottomPanel->x() + ui->TimeButton->x();
  quorin::TimeButtonClick(*logic_, buttonLeft, ui->TimeButton->height(), origin.x(), QCursor::pos().y());
}

void Tactive_chart::relatperClick() {
  quorin::relatperClick(*logic_);
  Sync();
}

void Tactive_chart::relatperRightClick() {
  quorin::relatperRightClick(*logic_);
  Sync();
}

void Tactive_chart::tulabelClick() {
  quorin::tulabelClick(*logic_);
  Sync();
}

void Tactive_chart::sysmarkbutClick() {
  quorin::sysmarkbutClick(*logic_);
  Sync();
}

void Tactive_chart::OSCPluClick() { quorin::OSCPluClick(*logic_, false); }
// Both buttons use the same function; the flag tells the minus button from the plus button.
void Tactive_chart::OSCMinClick() { quorin::OSCPluClick(*logic_, true); }

void Tactive_chart::htimerTimer() {
  htimer.stop();
  quorin::htimerTimer(logic_->w);
}

void Tactive_chart::OnSplitChange() {
  std::array<int, ChartPaneCount> h{};
  for (int i = 0; i < ChartPaneCount; ++i)
    h[static_cast<std::size_t>(i)] = logic_->layout[static_cast<std::size_t>(i)].Visible
                                         ? panes_[static_cast<std::size_t>(i)]->height()
                                         : 0;
  logic_->OnSplitChange(h);
  logic_->setmode();
  ChartRedraw(logic_->w);
  // The next drag starts from the heights just accepted.
  dragheights_ = h;
  Sync();
}

void Tactive_chart::formcaptionRollClick(bool rolled) {
  // A repeated call must stop here, or rolling up twice would store the caption's height as the
  // one to return to.
  if (rolled == rolled_) return;
  // Set before the resize, because resizeEvent tests it to leave the logic's pane heights alone.
  rolled_ = rolled;
  if (rolled) {
    unrolledheight_ = height();
    // The minimum has to be lowered before the resize, which would otherwise stop at the old
    // minimum. Unrolling sets it to 50 and restores the stored height, but never less than 50.
    setMinimumHeight(TChartCaption::BarHeight);
    resize(width(), TChartCaption::BarHeight);
  } else {
    setMinimumHeight(50);
    resize(width(), std::max(unrolledheight_, 50));
  }
  logic_->formcaptionRollClick(rolled);
  Sync();
}

void Tactive_chart::formcaptionStayOnTopClick(bool onTop) {
  // Only the logic's state changes here; Sync reaches ApplyWindowFlags, which compares it with the
  // last flags and rebuilds them.
  logic_->controls.StayOnTop = onTop;
  Sync();
}

}  // namespace quorin
