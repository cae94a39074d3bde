/*
 * Runs the program's main window: its menu, caption clock, symbol box, stock search, lists of open
 * windows, drawing tools and docked main table. Menu choices are looked up by action name in
 * ActionHooks, so other code supplies the behaviour, while status texts pass through director_ to
 * the main table, the big label or the activity display. The constructor builds the menu and
 * signals, but the clock and director run only between StartTimers and StopTimers. Places of the
 * tool windows are written to and read from a text file with a fixed number of lines, where the
 * line index selects the window.
 */
#include "shell/forms/_master.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "market_data/_tslist.h"
#include "market_data/dataevents.h"
#include "market_data/markettime.h"
#include "market_data/sourceevents.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/qtplatform.h"
#include "ui__master.h"

namespace quorin {

Tmaster::Tmaster(QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::Tmaster>()),
      director_(TStatusDirector::THooks{
          [] { return ProgramReady.load(); },
          [](const std::string& text) {
            // A status text is dropped while no main table exists, since its status bar is where
            // the text appears.
            if (MainTableWindow != nullptr) MainTableWindow->SetSimpleText(text);
          },
          [this](const std::string& text) {
            ui->bigstat->setText(ToQ(text));
            ui->bigstat->show();
          },
          [this](const std::deque<std::string>& lines) { ShowActivities(lines); }}) {
  ui->setupUi(this);
  smb = ui->smb;
  setAutoFillBackground(true);
  formcaption = new TCustomCaption(this);
  ui->mainlayout->insertWidget(0, formcaption);
  formcaption->SetCaption("Quorin");
  formcaption->SetButtonMinimize(true);
  formcaption->SetButtonMaximize(false);
  formcaption->SetIcon(true);
  formcaption->SetCaptionAddAlign(TCustomCaption::TAddAlign::Right);
  formcaption->SetCaptionAddColor(Qt::black);
  formcaption->SetCaptionAddBold(true);
  formcaption->OnRollClick = [this](TCustomCaption*, int rolled) { formcaptionRollClick(rolled); };
  formcaption->OnMinimizeClick = [this](TCustomCaption*) { formcaptionMinimizeClick(); };
  formcaption->OnMouseDown = [this](TCustomCaption*, Qt::MouseButton button, int, int) {
    if (button == Qt::RightButton) {
      // setChecked emits no clicked signal, so the handler has to be called by hand for the panel
      // to follow the button.
      ui->IndiShow->setChecked(!ui->IndiShow->isChecked());
      IndiShowClick();
    }
  };
  BuildMenu();
  OpenPop = new QMenu(this);
  OpenPop->setObjectName(QStringLiteral("OpenPop"));
  ui->OpenGrids->hide();
  connect(ui->smb, &QLineEdit::returnPressed, this, &Tmaster::smbKeyPress);
  connect(ui->smb, &QLineEdit::textEdited, this, [this](const QString& t) {
    // The box takes upper-case input.
    int at = ui->smb->cursorPosition();
    // setText moves the cursor to the end, which would break typing in the middle of a symbol;
    // hence the saved position. It emits textChanged but not textEdited, so this handler doesn't
    // call itself.
    ui->smb->setText(t.toUpper());
    ui->smb->setCursorPosition(at);
  });
  connect(ui->findbut, &QToolButton::clicked, this, &Tmaster::findbutClick);
  // Bound to pressed, not clicked, so the menu opens as the button goes down; ShowOpenPop then
  // raises the button itself.
  connect(ui->OpenCharts, &QToolButton::pressed, this, &Tmaster::OpenChartsMouseDown);
  connect(ui->OpenGrids, &QToolButton::pressed, this, &Tmaster::OpenGridsMouseDown);
  connect(ui->IndiShow, &QToolButton::clicked, this, &Tmaster::IndiShowClick);
  ui->IndiShow->setCheckable(true);
  ui->FlatPanel1->installEventFilter(this);
  // The index is the zero-based line in the tools file, so SaveEnvironment and RestoreEnvironment
  // treat this window's caption like those of the tool windows.
  ToolCaptions[4] = formcaption;
}

// The clock callback holds a pointer to this window and must not fire after it is gone.
Tmaster::~Tmaster() { StopTimers(); }

// Registers the action under its name in Actions. The hook is looked up when the action fires, not
// here, so ActionHooks may be filled or changed after the menu is built; an absent or empty hook
// does nothing.
QAction* Tmaster::AddAction(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key) {
  auto* a = new QAction(caption, this);
  a->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) a->setShortcut(key);
  // The shortcut also works while another window of the program has the focus, such as a table of
  // its own.
  a->setShortcutContext(Qt::ApplicationShortcut);
  menu->addAction(a);
  addAction(a);
  std::string n = name;
  Actions[n] = a;
  connect(a, &QAction::triggered, this, [this, n] {
    auto it = ActionHooks.find(n);
    if (it != ActionHooks.end() && it->second) it->second();
  });
  return a;
}

void Tmaster::BuildMenu() {
  ActionMainMenuBar1 = new QMenuBar(ui->toppanel);
  ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
  QFont f(QStringLiteral("Verdana"));
  f.setPixelSize(12);
  ActionMainMenuBar1->setFont(f);
  ui->toplayout->addWidget(ActionMainMenuBar1, 1);

  QMenu* app = ActionMainMenuBar1->addMenu(tr("&Application"));
  AddAction(app, "Action16", tr("Status"));
  AddAction(app, "Action7", tr("Preferences"));
  // Ctrl+E belongs to the alerts action; the exit item only shows the key.
  AddAction(app, "Action6", tr("Exit\tCtrl+E"));
  QMenu* portfolio = ActionMainMenuBar1->addMenu(tr("&Portfolio Functions"));
  AddAction(portfolio, "Action9", tr("Custom Lists"), QKeySequence(tr("Ctrl+L")));
  AddAction(portfolio, "Action3", tr("Alerts"), QKeySequence(tr("Ctrl+E")));
  AddAction(portfolio, "Action12", tr("Transactions"));
  AddAction(portfolio, "Action17", tr("Statistics"))->setVisible(false);
  QMenu* data = ActionMainMenuBar1->addMenu(tr("&Data Processing"));
  AddAction(data, "Action11", tr("Database Filters"));
  AddAction(data, "Action1", tr("Sectors && Industries"), QKeySequence(tr("Ctrl+F")));
  AddAction(data, "Action2", tr("Scan for Stocks"), QKeySequence(tr("Ctrl+S")));
  AddAction(data, "Action18", tr("System Evaluations"));
  QMenu* tools = ActionMainMenuBar1->addMenu(tr("&Chart Tools"));
  AddAction(tools, "Action4", tr("Indicators"), QKeySequence(tr("Ctrl+I")));
  AddAction(tools, "Action10", tr("Drawing"), QKeySequence(tr("Ctrl+D")));
  QMenu* help = ActionMainMenuBar1->addMenu(tr("&Help"));
  AddAction(help, "Action14", tr("Help"));
  AddAction(help, "Action15", tr("Idea Submit"));
  AddAction(help, "Action5", tr("About"));

  QMenu* drawing = new QMenu(tr("&Drawing"), this);
  const char* names[7] = {"dka1", "dka2", "dka3", "dka4", "dka5", "dka6", "dka7"};
  const QString captions[7] = {tr("Trend&line"), tr("Text"),  tr("Ellipse"), tr("Rectangle"),
                               tr("Cycle"),      tr("Fibonacci Retracement"), tr("Fib. Time Targets")};
  for (int i = 0; i < 7; ++i) {
    QAction* a = AddAction(drawing, names[i], captions[i]);
    a->setCheckable(true);
    // AddAction connected its hook lookup first, so a hook set for a drawing action would run
    // before dka1Execute has updated DrawingKind.
    connect(a, &QAction::triggered, this, &Tmaster::dka1Execute);
  }
  AddAction(drawing, "Action13", tr("Color Selection"))->setVisible(false);
  AddAction(drawing, "Action8", tr("Font Selection"))->setVisible(false);

  // Exit goes through close(), so closeEvent can still refuse it when CloseRequested answers
  // false.
  ActionHooks["Action6"] = [this] { close(); };
  ActionHooks["Action14"] = [] { ShowHelpTopic("html/0main.htm"); };
}

// ---- timers ----

void Tmaster::StartTimers() {
  director_.Start();
  clock_.Start(1000, [this] { clockTimer(); });
}

void Tmaster::StopTimers() {
  director_.Stop();
  clock_.Stop();
}

void Tmaster::textdirectorTimer() { director_.Direct(); }

void Tmaster::stclearTimer() { director_.ClearStatus(); }

void Tmaster::clockTimer() {
  if (Closing) return;
  ClockText = ClockTextOf(EasternNow());
  ShowClockText();
}

// The caption text has two cached halves, IndicesText and ClockText. Each updater renews its own
// half and redraws both, so a clock tick doesn't wipe the indices.
void Tmaster::ShowIndicesText() {
  if (Closing) return;
  IndicesText = IndicesTextOf();
  ShowClockText();
}

std::string Tmaster::CaptionAddText() const { return ClockCaptionText(IndicesText, ClockText); }

void Tmaster::ShowClockText() { formcaption->SetCaptionAdd(CaptionAddText()); }

// ---- symbol box and search ----

void Tmaster::smbKeyPress() {
  // SymbolBoxEnter works on a local string, and whatever that holds afterwards is put back into
  // the box.
  std::string text = FromQ(ui->smb->text());
  SymbolBoxEnter(text);
  ui->smb->setText(ToQ(text));
}

// Shows the matches of a name search in the main table, under a temporary source instead of the
// one it had. Cancelling the dialog, or having no main table or list, changes nothing.
void Tmaster::findbutClick() {
  std::string answer;
  if (!Dialogs().InputBox("Stock Search", "Find in long stock name:", "", answer)) return;
  Tactive_grid* table = MainTableWindow;
  tslist* list = table != nullptr ? table->List() : nullptr;
  if (list == nullptr) return;
  auto found = std::make_unique<TFixedWordList>();
  FindStocksByName(answer, *found);
  TSourceAddress temp = ClearedSource();
  temp.Scope = ssTemp;
  temp.Depth = 0;
  // The list is bound to the temporary source before its content is replaced, so the matches are
  // not applied under the source shown before. The caption is rebuilt last, once the new name is
  // set.
  list->Bind(table->ListNumber, temp, false, false, -1);
  list->Name = SearchResultsName(answer);
  list->ApplyChange(cfReplace | cfAdded, *found);
  table->SetupCaption();
}

// ---- open windows ----

void Tmaster::ProduceOpenMenu(int mode) {
  // Clearing deletes the actions the menu owns and their connections, so entries from the previous
  // opening don't pile up.
  OpenPop->clear();
  // mode is a bit set: 1 lists charts, 2 lists tables, and 3 would list the tables first and then
  // the charts.
  if (mode & 2) {
    // Starts at 1 because slot 0 holds the hidden start-up window, which must not be offered.
    for (int s = 1; s < TableSlotCount; ++s) {
      Tactive_grid* w = TableWindows[static_cast<std::size_t>(s)];
      if (w == nullptr || w->List() == nullptr) continue;
      QAction* a = OpenPop->addAction(ToQ(w->List()->Name));
      // With w as the context object, Qt drops the connection when that table is destroyed, so a
      // leftover entry can't call into a deleted window.
      connect(a, &QAction::triggered, w, [w] {
        w->show();
        w->raise();
        w->activateWindow();
      });
    }
  }
  if ((mode & 1) && OpenChartItems) {
    for (auto& [caption, front] : OpenChartItems()) {
      QAction* a = OpenPop->addAction(ToQ(caption));
      connect(a, &QAction::triggered, this, front);
    }
  }
}

void Tmaster::ShowOpenPop(QWidget* button, int mode) {
  ProduceOpenMenu(mode);
  QPoint at = QCursor::pos() + QPoint(0, 10);
  // The popup takes over the mouse, so the button may never see its release and would stay drawn
  // as pressed.
  if (auto* b = qobject_cast<QToolButton*>(button)) b->setDown(false);
  if (!OpenPop->isEmpty()) OpenPop->popup(at);
}

void Tmaster::OpenChartsMouseDown() { ShowOpenPop(ui->OpenCharts, 1); }
void Tmaster::OpenGridsMouseDown() { ShowOpenPop(ui->OpenGrids, 2); }

// The docked table fills a slot but doesn't count as an open window: with it alone in slot 1,
// OpenGrids stays disabled.
void Tmaster::UpdateOpenButtons() {
  bool tables = false;
  for (int s = 1; s < TableSlotCount; ++s)
    if (TableWindows[static_cast<std::size_t>(s)] != nullptr && TableWindows[static_cast<std::size_t>(s)] != docked_)
      tables = true;
  ui->OpenGrids->setEnabled(tables);
  ui->OpenCharts->setEnabled(OpenChartItems && !OpenChartItems().empty());
}

void Tmaster::IndiShowClick() {
  SetIndicesPanelVisible(ui->IndiShow->isChecked());
}

// Changes the button alone. No clicked signal follows, so the panel's visibility is left as it is
// and no loop arises when the panel reports its own state.
void Tmaster::SetIndicesButton(bool down) { ui->IndiShow->setChecked(down); }
bool Tmaster::IndicesButtonDown() const { return ui->IndiShow->isChecked(); }

void Tmaster::SetMainTitle() {
  static const char* const title = "Quorin : Omvel";
  setWindowTitle(QString::fromLatin1(title));
  formcaption->SetCaption(title);
  formcaption->SetButtonMaximize(true);
  formcaption->SetButtonRoll(false);
  ui->OpenGrids->hide();
  // Sizeable, no narrower than the symbol-box panel, at most the screen height less 100.
  setMinimumWidth(ui->FlatPanel1->width());
  // The window's own screen is preferred, with the primary one as fallback. A screen 1080 high
  // gives a maximum height of 980.
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) setMaximumHeight(screen->geometry().height() - 100);
}

void Tmaster::ShrinkToStrip() {
  ui->toppanel->hide();
  // Equal minimum and maximum pin the height at 50. SetMainTitle later raises the maximum, which
  // makes the window sizeable again.
  setMinimumHeight(50);
  setMaximumHeight(50);
  resize(width(), 50);
}

// A value of 1 means rolled up and hides the panel; other values show it.
void Tmaster::formcaptionRollClick(int rolled) { ui->FlatPanel1->setVisible(rolled != 1); }

void Tmaster::formcaptionMinimizeClick() { showMinimized(); }

void Tmaster::FormActivate() {
  // A hidden panel, as after rolling up, can't take the focus, so activation then leaves it alone.
  if (!Closing && ui->FlatPanel1->isVisible()) ui->smb->setFocus();
}

// ---- drawing tools ----

void Tmaster::releaseall() {
  // Needs BuildMenu to have run: for an unknown name, Actions[n] would insert a null pointer and
  // the call would go through it. Unticking doesn't emit triggered, so dka1Execute isn't
  // re-entered.
  for (const char* n : {"dka1", "dka2", "dka3", "dka4", "dka5", "dka6", "dka7"}) Actions[n]->setChecked(false);
}

// Works from sender(), so it does nothing when called directly rather than by a drawing action's
// signal.
void Tmaster::dka1Execute() {
  auto* a = qobject_cast<QAction*>(sender());
  if (a == nullptr) return;
  releaseall();
  QString name = a->objectName();
  // The tool number is the last character of the object name: "dka4" gives 4. A name ending in two
  // digits would lose the first.
  int n = name.right(1).toInt();
  DrawingKind = NextDrawingKind(DrawingKind, n);
  // Qt has already flipped the tick before this slot runs, so it is set anew from the result. If
  // NextDrawingKind returns something other than n, no tool stays ticked.
  a->setChecked(DrawingKind == n);
  if (DrawingKindChanged) DrawingKindChanged(DrawingKind);
}

// ---- docking ----

void Tmaster::DockTable(Tactive_grid* table) {
  // Remembered so that UpdateOpenButtons can leave this table out of its count.
  docked_ = table;
  table->setParent(this);
  table->setWindowFlags(Qt::Widget);
  table->formcaption->hide();
  ui->docklayout->addWidget(table);
  // Giving a widget a new parent hides it, so it has to be shown again at the end.
  table->show();
}

// ---- environment ----

void Tmaster::SaveEnvironment(const std::string& toolsPath) {
  // Lines without a window or caption stay empty rather than being skipped, because reading back
  // relies on the position and on the exact line count.
  TStringList lines(ToolsFileLines);
  for (int i = 0; i < ToolsFileLines; ++i) {
    if (i == 2 || i == 3) {
      QWidget* w = ToolWindows[static_cast<std::size_t>(i)];
      // For a missing window the default bounds are written, marked as not visible.
      TBounds b;
      if (w != nullptr) b = {w->x(), w->y(), w->width(), w->height()};
      lines[static_cast<std::size_t>(i)] = ToolPlaceLine(b, w != nullptr && w->isVisible());
    } else if (TCustomCaption* c = ToolCaptions[static_cast<std::size_t>(i)]) {
      lines[static_cast<std::size_t>(i)] = c->WindowText();
    }
  }
  SaveLines(toolsPath, lines);
}

// Returns false only when a number in the file can't be converted. A missing file or a different
// line count leaves the windows as they are and counts as success.
bool Tmaster::RestoreEnvironment(const std::string& toolsPath) {
  if (!FileExists(toolsPath)) return true;
  TStringList lines = LoadLines(toolsPath);
  if (static_cast<int>(lines.size()) != ToolsFileLines) return true;
  try {
    for (int i = 0; i < ToolsFileLines; ++i) {
      const std::string& line = lines[static_cast<std::size_t>(i)];
      if (i == 2 || i == 3) {
        TBounds b;
        bool visible = false;
        ReadToolPlaceLine(line, b, visible);
        if (QWidget* w = ToolWindows[static_cast<std::size_t>(i)]) {
          w->setGeometry(b.left, b.top, b.width, b.height);
          w->setVisible(visible);
        }
        // Keeps the indices button in step with the restored panel; setChecked doesn't run
        // IndiShowClick.
        if (i == 3) ui->IndiShow->setChecked(visible);
      } else if (TCustomCaption* c = ToolCaptions[static_cast<std::size_t>(i)]) {
        c->SetWindowText(line);
      }
    }
  } catch (const EConvertError&) {
    // Lines before the bad one have already been applied and are not taken back.
    return false;
  }
  return true;
}

// ---- window events ----

void Tmaster::closeEvent(QCloseEvent* event) {
  // A refusal returns before StopTimers, so the clock and status texts go on in a window that
  // stays open. Without a hook the window closes.
  if (CloseRequested && !CloseRequested()) {
    event->ignore();
    return;
  }
  StopTimers();
  event->accept();
}

void Tmaster::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) ShowHelpTopic("html/0main.htm");
  QWidget::keyReleaseEvent(event);
}

bool Tmaster::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ui->FlatPanel1 && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    // The window system moves the window by its caption while the button is held.
    if (QWindow* handle = windowHandle()) handle->startSystemMove();
    // The press is consumed even when there is no native window to move, so the panel doesn't
    // handle it as well.
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

bool Tmaster::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(e);
}

}  // namespace quorin
