#include "shell/forms/assembly.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "analysis/_conditionals.h"
#include "analysis/chartproviders.h"
#include "analysis/forms/_conditionform.h"
#include "analysis/_reactionoperator.h"
#include "analysis/_scanoperator.h"
#include "analysis/_systemoperator.h"
#include "analysis/forms/_pieform.h"
#include "analysis/forms/analysiswiring.h"
#include "analysis/forms/editorwiring.h"
#include "analysis/forms/_reactiondesign.h"
#include "analysis/forms/scanformunit.h"
#include "charting/_active_chart_logic.h"
#include "charting/forms/_active_chart.h"
#include "charting/forms/chartwiring.h"
#include "charting/forms/drawtoolform.h"
#include "charting/forms/indicatorform.h"
#include "market_data/_fetchoperator.h"
#include "market_data/_setdataoperator.h"
#include "market_data/_tslist.h"
#include "market_data/connection.h"
#include "market_data/dataevents.h"
#include "market_data/dbfilters.h"
#include "market_data/forms/conformform.h"
#include "market_data/forms/datawiring.h"
#include "market_data/forms/livewiring.h"
#include "market_data/forms/logonform.h"
#include "market_data/forms/settingsform.h"
#include "market_data/indicesthread.h"
#include "market_data/logon.h"
#include "market_data/paths.h"
#include "market_data/quoteevents.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/sourcelists.h"
#include "market_data/stockdataref.h"
#include "market_data/windowevents.h"
#include "platform/dialogs.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "platform/seams.h"
#include "platform/sound.h"
#include "shell/_active_grid_logic.h"
#include "shell/aboutlogic.h"
#include "shell/forms/CustomCaption.h"
#include "shell/forms/_about.h"
#include "shell/forms/_active_grid.h"
#include "shell/forms/_master.h"
#include "shell/forms/_stateform.h"
#include "shell/forms/_submitform.h"
#include "shell/forms/_transactionform.h"
#include "shell/forms/chartlink.h"
#include "shell/forms/explorerwiring.h"
#include "shell/forms/indicesform.h"
#include "shell/forms/intro.h"
#include "shell/forms/qtplatform.h"
#include "shell/forms/savedialog.h"
#include "shell/forms/setdataform.h"
#include "shell/forms/sourcemenu.h"
#include "shell/forms/sourceexplorer.h"
#include "shell/shellservices.h"
#include "shell/shutdown.h"
#include "shell/updateprovider.h"

namespace quorin {

TProgramWindows ProgramWindows;

namespace {

bool shutdownDone = false;
// The launcher accepted in the about box, started once the shutdown has saved everything.
struct TPendingLauncher {
  bool Wanted = false;
  std::string Path;
  std::vector<std::string> Args;
} pendingLauncher;

TSchedulerTimer restoreTimer;  // ActiveSecondTimer: once, 500 ms after start-up part 2
TSchedulerTimer closeTimer;    // closetimer: every 15 s once "update" n has started

Tmaster* Master() { return ProgramWindows.Master; }

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

// ---- finding the windows of other units by their class ----
TCustomCaption* CaptionOf(QWidget* w) { return w != nullptr ? w->findChild<TCustomCaption*>() : nullptr; }

void Toggle(QWidget* w) {
  if (w == nullptr) return;
  if (w->isVisible()) {
    w->hide();
    return;
  }
  w->show();
  w->raise();
  w->activateWindow();
}

bool Visible(const QWidget* w) { return w != nullptr && w->isVisible(); }

// ---- the sound player of the alerts ----
// The desktop's sound service; silent with a trace line where no audio device answers.
std::unique_ptr<TSoundPlayer> desktopSound;

// ---- show and hide of the tool windows reach the main window's menu checks ----
class TVisibilityWatcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && !Closing)
      OnWindowVisibilityChanged.Raise(watched);
    return QObject::eventFilter(watched, event);
  }
};
TVisibilityWatcher visibilityWatcher;

void WatchVisibility(QWidget* w) {
  if (w != nullptr) w->installEventFilter(&visibilityWatcher);
}

// ---- the main window's handlers of the change events ----
void SetCheck(const char* action, const QWidget* window) {
  Tmaster* m = Master();
  if (m == nullptr || window == nullptr) return;
  auto it = m->Actions.find(action);
  if (it == m->Actions.end()) return;
  it->second->setCheckable(true);
  it->second->setChecked(window->isVisible());
}

void WindowVisibilityChanged(const void*) {
  if (Closing || Master() == nullptr) return;
  SetCheck("Action1", ProgramWindows.FilterWindow);
  static const std::pair<const char*, int> explorers[] = {{"Action2", 1},  {"Action9", 0},  {"Action3", 3},
                                                          {"Action11", 2}, {"Action12", 6}, {"Action18", 8}};
  for (const auto& [action, root] : explorers) SetCheck(action, ExplorerWindow(root));
  SetCheck("Action4", IndicatorDialog);
  SetCheck("Action5", ProgramWindows.About);
  SetCheck("Action7", Preferences);
  SetCheck("Action10", DrawingPalette);
  SetCheck("Action16", StatusForm());
  SetCheck("Action17", PieWindow);
  Master()->SetIndicesButton(Visible(IndicesForm()));
}

void WindowsChanged(const void*) {
  if (Master() != nullptr) Master()->UpdateOpenButtons();
}

void SourceVisited(const TSourceAddress& address, const std::string& caption) {
  if (Tstatusform* s = StatusForm()) s->SourceVisited(address, caption);
}

void OperatorStateChanged(const void*) {
  if (Tstatusform* s = StatusForm()) s->OperatorStateChanged();
}

// ---- the main menu ----
void BindMenu(Tmaster& m) {
  auto& a = m.ActionHooks;
  a["Action16"] = [] { Toggle(StatusForm()); };
  a["Action7"] = [] { Toggle(Preferences); };
  a["Action9"] = [] { OnToggleExplorer.Raise(0); };
  a["Action3"] = [] { OnToggleExplorer.Raise(3); };
  a["Action12"] = [] { OnToggleExplorer.Raise(6); };
  a["Action17"] = [] {};  // hidden, without effect: its check follows the pie window
  a["Action11"] = [] { OnToggleExplorer.Raise(2); };
  a["Action1"] = [] { Toggle(ProgramWindows.FilterWindow); };
  a["Action2"] = [] { OnToggleExplorer.Raise(1); };
  a["Action18"] = [] { OnToggleExplorer.Raise(8); };
  a["Action4"] = [] {
    if (IndicatorDialog == nullptr) return;
    if (IndicatorDialog->isVisible()) {
      IndicatorDialog->hide();
      return;
    }
    IndicatorDialog->ShowDefaults();
    IndicatorDialog->show();
    IndicatorDialog->raise();
  };
  a["Action10"] = [] {
    if (DrawingPalette == nullptr) return;
    if (DrawingPalette->isVisible()) DrawingPalette->hide();
    else DrawingPalette->VisibleTop();
  };
  a["Action15"] = [] {
    if (ProgramWindows.IdeaSubmit == nullptr) return;
    ProgramWindows.IdeaSubmit->show();
    ProgramWindows.IdeaSubmit->raise();
  };
  a["Action5"] = [] { Toggle(ProgramWindows.About); };
  a["Action13"] = [] {};  // hidden drawing actions without effect
  a["Action8"] = [] {};
  // The items whose check follows a window.
  for (const char* name : {"Action1", "Action2", "Action3", "Action4", "Action5", "Action7", "Action9", "Action10",
                           "Action11", "Action12", "Action16", "Action17", "Action18"})
    if (auto it = m.Actions.find(name); it != m.Actions.end()) it->second->setCheckable(true);
  m.SetIndicesPanelVisible = [](bool visible) { ShowIndicesPanel(visible); };
  m.ShowActivities = [](const std::deque<std::string>& lines) {
    if (Tstatusform* s = StatusForm(); s != nullptr && !lines.empty()) s->AddActivity(lines.back());
  };
}

// ---- the window environment: the explorers and Environment/sources, then Environment/tools ----
void SaveEnvironment() {
  for (int root = 0; root < static_cast<int>(RootKinds.size()); ++root)
    if (TSource* e = ExplorerWindow(root)) e->SaveState();
  SaveSourceWindows(Paths.SourcesEnv);
  if (Master() != nullptr) Master()->SaveEnvironment(Paths.ToolsEnv);
}

void RestoreEnvironment() {
  // An entry that does not read ends the restore there.
  if (!RestoreSourceWindows(Paths.SourcesEnv)) return;
  for (int root = 0; root < static_cast<int>(RootKinds.size()); ++root)
    if (TSource* e = ExplorerWindow(root)) e->LoadState();
  if (Master() != nullptr) Master()->RestoreEnvironment(Paths.ToolsEnv);
}

void ShowIndexCaption() {
  if (Closing || Master() == nullptr) return;
  Master()->ShowIndicesText();
  RefreshIndicesPanel();
}

// ---- the start-up's windows, in the order of the main block ----
// An analysis window's caption bar takes the active picture while its window is active and the
// inactive one otherwise.
class TCaptionActivation : public QObject {
 public:
  TCaptionActivation(QWidget* window, TCustomCaption* bar) : QObject(window), bar_(bar) {
    window->installEventFilter(this);
    bar_->SetBackgroundImage(CaptionBackground(TCaptionPicture::Gray));
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate)
      bar_->SetBackgroundImage(CaptionBackground(TCaptionPicture::Blue));
    else if (event->type() == QEvent::WindowDeactivate)
      bar_->SetBackgroundImage(CaptionBackground(TCaptionPicture::Gray));
    return QObject::eventFilter(watched, event);
  }

 private:
  TCustomCaption* bar_;
};

// The analysis windows live in a library below the shell, so their caption bars are attached
// here: the bar shows the window's title and follows it; the contents move down under the bar.
void AttachAnalysisCaptions() {
  auto attach = [](QWidget* w, bool roll) -> TCustomCaption* {
    if (w == nullptr || w->findChild<TCustomCaption*>() != nullptr) return nullptr;
    auto* bar = new TCustomCaption(w);
    bar->SetButtonClose(true);
    bar->SetButtonMaximize(false);
    bar->SetButtonMinimize(false);
    bar->SetButtonRoll(roll);
    bar->SetCaption(w->windowTitle().toStdString());
    bar->OnCloseClick = [w](TCustomCaption*) { w->close(); };
    QObject::connect(w, &QWidget::windowTitleChanged, bar,
                     [bar](const QString& title) { bar->SetCaption(title.toStdString()); });
    const int h = bar->CaptionHeight();
    if (QLayout* layout = w->layout()) {
      QMargins m = layout->contentsMargins();
      m.setTop(m.top() + h);
      layout->setContentsMargins(m);
    } else {
      for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != bar) child->move(child->x(), child->y() + h);
      w->resize(w->width(), w->height() + h);
    }
    bar->setGeometry(0, 0, w->width(), h);
    bar->raise();
    new TCaptionActivation(w, bar);
    return bar;
  };
  attach(ConditionWriter, false);
  attach(ScanEditor, false);
  attach(AlertDesigner, false);
  if (PieWindow != nullptr) {
    // The pie's own caption label gives way to the bar, which rolls the window up.
    auto* label = PieWindow->findChild<QLabel*>(QStringLiteral("formcaption"));
    if (label != nullptr && PieWindow->windowTitle().isEmpty()) PieWindow->setWindowTitle(label->text());
    if (TCustomCaption* bar = attach(PieWindow, true)) {
      if (label != nullptr) label->hide();
      bar->OnRollClick = [](TCustomCaption*, int rolled) {
        if (PieWindow != nullptr) PieWindow->formcaptionRollClick(rolled != 0);
      };
    }
  }
}

void CreateWindows(TWindowGroup group) {
  switch (group) {
    case TWindowGroup::MainWindow: {
      auto* m = new Tmaster();
      ProgramWindows.Master = m;
      m->setAttribute(Qt::WA_DeleteOnClose, false);
      m->move(m->x(), 3000);  // parked off screen until the restore or start-up moves it
      m->hide();
      m->OpenChartItems = OpenChartMenuItems;
      ConnectDrawingActions(*m);
      BindMenu(*m);
      m->CloseRequested = [] {
        const TCloseResult r = RunShutdown();
        if (r != TCloseResult::Closed) return false;
        shutdownDone = true;
        // The loop ends now, whatever windows of the areas still stand. Without a running loop
        // (a test driving the program) there is nothing to end, and exit would leave every later
        // modal loop ending at once.
        if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
        return true;
      };
      break;
    }
    case TWindowGroup::Splash: {
      ProgramWindows.Intro = new Tintro();
      ProgramWindows.Intro->OnHandOver = [] { StartupHooks.ShowMainWindow(); };
      ProgramWindows.Intro->show();
      ProgramWindows.Connection = new TConformForm();
      conform().SetView(ProgramWindows.Connection);
      ProgramWindows.OrderEntry = new Ttransactionform();
      ProgramWindows.IdeaSubmit = new Tforumsubmit();
      break;
    }
    case TWindowGroup::AfterData:
      InstallLogonForm();
      break;
    case TWindowGroup::AfterSettings: {
      // The preferences' creation opens the explorers' state file (Environment/windows).
      if (!WindowsIni) OpenWindowsIni();
      CreateDataWindows();
      CreateChartToolWindows();
      CreateAnalysisWindows();
      AttachAnalysisCaptions();
      // Slot 0: the hidden table window that stays in creation and listens to no list.
      if (TableWindows[0] == nullptr) {
        TableWindows[0] = new Tactive_grid();
        TableWindows[0]->State = 1;
      }
      ProgramWindows.FilterWindow = new Tsetdata();
      ProgramWindows.About = new Taboutform();
      // "Check for Updates": the launcher waits until the shutdown has saved everything.
      ProgramWindows.About->OnTerminate = [] {
        if (Master() != nullptr) Master()->close();
      };
      for (QWidget* w : std::initializer_list<QWidget*>{ProgramWindows.FilterWindow, ProgramWindows.About,
                                                         Preferences, IndicatorDialog, DrawingPalette, PieWindow})
        WatchVisibility(w);
      break;
    }
  }
}

void BindWindowEvents() {
  ShowSourceHooks.StartupFinished = [] { return StartupFinished.load(); };
  ShowSourceHooks.SourceVisited = [](const TSourceAddress& a, const std::string& caption) {
    OnSourceVisited.Raise(a, caption);
  };
  ShowSourceHooks.ListShown = [](const TSourceAddress& a) { OnListShown.Raise(a); };
  InstallTableHooks();
  InstallChartWindows();
  OnShowSource.Bind(nullptr, ShowSourceHandler);
  TableWindowsChanged = [] { OnWindowsChanged.Raise(nullptr); };
  OnWindowsChanged.Bind(nullptr, WindowsChanged);
  OnWindowVisibilityChanged.Bind(nullptr, WindowVisibilityChanged);
  OnToggleExplorer.Bind(nullptr, [](int root) { ToggleExplorerWindow(root); });
  OnSourceVisited.Bind(nullptr, SourceVisited);
  // The save dialog exists from the explorers' creation on; the handler looks for it then.
  OnSaveListAs.Bind(nullptr, [](int list) {
    if (Tsavedialog* d = SaveAsDialog()) d->OnSaveListAs(list);
  });
}

// The "Wait for" alert of a download without data: a chart event of that name and timeframe
// (reused by name) that opens the chart on the request's list once the stock's data arrive.
void FileWaitAlert(const TWaitAlert& wait) {
  treaction r;
  InitReaction(r, false);
  r.Execution.Actions = smChart;
  r.Execution.Source = wait.Source;
  r.Decay = wait.DecayMinutes;
  TSourceAddress event = ClearedSource();
  try {
    CreateReactionNode(wait.Ref.Timeframe, wait.Name, r, 1, false, event);
  } catch (const ESourceError&) {
    return;  // "Chart Events" is full: the download still runs, only no chart opens by itself
  }
  const std::string stocksFile = SourceFileName(ChildSource(event, 0), false);
  auto stocks = std::make_unique<TFixedWordList>();
  if (!stocks->LoadFromFile(stocksFile)) stocks->Init();
  stocks->Add(wait.Ref.Stock);
  stocks->SaveToFile(stocksFile);
}

// Before an update: the feed account's logon dialog when the account is used but lacks its
// user name or password; false while that dialog is up or when it is cancelled.
bool FeedLogonReady() {
  static bool showing = false;
  {
    std::lock_guard lock(LogonLock);
    if (FeedLogon.Enabled == 0 || (!FeedLogon.UserName.Empty() && !FeedLogon.Password.Empty())) return true;
  }
  if (showing) return false;
  showing = true;
  const bool ok = ShowLogonDialog(FeedLogon);
  showing = false;
  return ok;
}

// The seams that no area window owns, then every area's wiring, once the operators exist.
void ConnectOperatorWindows() {
  OnOperatorStateChanged.Bind(nullptr, OperatorStateChanged);
  OnWasteBasketChanged.Bind(nullptr, [](const void*) {});  // the main window does nothing with it
  if (ProgramWindows.OrderEntry != nullptr) ProgramWindows.OrderEntry->BindTradeStock();
  if (ProgramWindows.FilterWindow != nullptr) ProgramWindows.FilterWindow->InstallHooks();

  QuoteServiceHooks.ConnectionCheck = [](const std::string& reason, bool ask) { return ConnectionCheck(reason, ask); };
  SetDataHooks.ConnectionCheck = [](const std::string& reason, bool ask) { return ConnectionCheck(reason, ask); };
  FilterHooks.ProcessMessages = Pump;
  FilterHooks.FormulaIsTrue = [](const std::string& formula, int stock) {
    try {
      return static_cast<std::int8_t>(FormulaResult(stock, FormulaExpression(formula), nullptr, true)) == 1;
    } catch (const std::exception&) {
      return false;
    }
  };
  InstallSymbolListFormulaFilter();
  Operators.Reaction->Events.ShowStatusWindow = ShowStatusWindow;

  Operators.System->ActiveFilterSource = [] { return ActiveFilter; };
  SetDataHooks.CreateWaitAlert = FileWaitAlert;
  SetDataHooks.FeedLogonReady = FeedLogonReady;
  SetDataHooks.OpenConditionWriter = [](const TSourceAddress& node) {
    if (ConditionWriter != nullptr) ConditionWriter->EditCondition(node);
  };
  SetDataHooks.ConditionWriterSourceRenamed = [](const TSourceAddress& filter) {
    // The writer edits a child of the renamed filter: its caption follows the new name.
    if (ConditionWriter == nullptr || !ConditionWriter->Logic().FilterNode()) return;
    if (!SameSource(ParentSource(ConditionWriter->Logic().Node()), filter)) return;
    ConditionWriter->setWindowTitle(ToQ(SourceCaption(filter) + " Filter"));
  };
  // The editors of the scans and alerts; the alert operator hands its close callback (the
  // routine that arms or disarms an alert) to them as it does when it is made with its windows.
  if (ScanEditor != nullptr) {
    BindScanEditor(Operators.Scan->Editor, *ScanEditor);
    // The editor lives for the whole run (FreeAnalysisWindows frees it at the end): the scan
    // operator going away at shutdown only hides it.
    Operators.Scan->Editor.FreeEditor = [] {
      if (ScanEditor != nullptr) ScanEditor->hide();
    };
  }
  if (ConditionWriter != nullptr && ScanEditor != nullptr && AlertDesigner != nullptr) {
    BindAlertEditors(Operators.Reaction->Windows, *ConditionWriter, *ScanEditor, *AlertDesigner);
    Operators.Reaction->Windows.SetCloseCallback(SetReactionActive);
  }
  // The charts reach the alerts, the trading systems and the quick actions through these.
  InstallChartProviders();
  ChartSourceMenu = [](QMenu* menu, const TSourceAddress& source) { FillSourcePopupMenu(menu, source, false); };
  SettingsHooks.ClosePreferences = [] {
    if (Preferences != nullptr) Preferences->hide();
  };

  InstallDataWiring();
  InstallLiveQuoteWiring();
  InstallChartWiring();
  InstallAnalysisWiring();
}

void CreateExplorers() {
  CreateExplorerWindows();
  InstallExplorerWiring();
  WatchVisibility(StatusForm());
  WatchVisibility(IndicesForm());
  for (int root = 0; root < static_cast<int>(RootKinds.size()); ++root) WatchVisibility(ExplorerWindow(root));
  if (Master() != nullptr) {
    Master()->ToolCaptions[0] = CaptionOf(ProgramWindows.FilterWindow);
    Master()->ToolCaptions[1] = CaptionOf(IndicatorDialog);
    Master()->ToolCaptions[5] = CaptionOf(StatusForm());
    Master()->ToolCaptions[6] = CaptionOf(PieWindow);
    Master()->ToolWindows[2] = DrawingPalette;
    Master()->ToolWindows[3] = IndicesForm();
  }
}

// The hub's way to the explorers, the save dialog and the table windows (their own wiring may
// replace these once they offer more).
void InstallHubHooks() {
  auto& h = UpdateProviderHooks;
  h.ExplorerExists = [](int root) { return ExplorerWindow(root) != nullptr; };
  h.ExplorerContentsChanged = [](int root, const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& l) {
    if (TSource* e = ExplorerWindow(root)) e->ContentsChanged(a, flags, l);
  };
  h.ExplorerRemoveNode = [](int root, const TSourceAddress& a) {
    if (TSource* e = ExplorerWindow(root)) e->RemoveNode(a);
  };
  h.ExplorerRenameNode = [](int root, const TSourceAddress& a) {
    if (TSource* e = ExplorerWindow(root)) e->RenameNode(a, false);
  };
  h.ExplorerAddNode = [](int root, const TSourceAddress& a) {
    if (TSource* e = ExplorerWindow(root)) e->AddNode(a, false);
  };
  h.ExplorerSetActiveFilter = [](int root, const TSourceAddress& a) {
    if (TSource* e = ExplorerWindow(root)) e->MarkActiveFilter(a);
  };
  h.ExplorerStartRename = [](const TSourceAddress& a) {
    if (auto* e = dynamic_cast<TSource*>(QApplication::activeWindow())) e->StartRename(a);
  };
  h.SaveDialogVisible = [] { return Visible(SaveAsDialog()); };
  h.SaveDialogRemoveNode = [](const TSourceAddress& a) {
    if (Tsavedialog* d = SaveAsDialog()) d->RemoveNode(a);
  };
  h.SaveDialogAddNode = [](const TSourceAddress& a) {
    if (Tsavedialog* d = SaveAsDialog()) d->AddNode(a, false);
  };
  // Flag 4: the change goes through the source's list (bound for the occasion when no window
  // shows it), which saves it and tells whoever listens; a list nobody listens to is let go.
  h.TableApplyChange = [](const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& stocks) {
    const int n = OpenSymbolList(a, -1);
    if (n < 0) return;
    tslist* l = SymbolLists[static_cast<std::size_t>(n)];
    l->ApplyChange(static_cast<std::uint8_t>((flags & ~cfApply) | cfSave), stocks);
    l->ReleaseIfUnused();
  };
  h.TableStartRename = [](const TSourceAddress&) {
    auto* t = dynamic_cast<Tactive_grid*>(QApplication::activeWindow());
    if (t != nullptr && t->formcaption != nullptr && t->formcaption->RenameCaption()) t->formcaption->StartRename();
  };
  h.ActiveWindow = [] {
    QWidget* w = QApplication::activeWindow();
    if (dynamic_cast<TSource*>(w) != nullptr) return TActiveWindowKind::Explorer;
    if (dynamic_cast<Tactive_grid*>(w) != nullptr) return TActiveWindowKind::Table;
    return TActiveWindowKind::Other;
  };
}

void InstallStartupHooks() {
  StartupHooks.CreateWindows = CreateWindows;
  StartupHooks.PumpMessages = Pump;
  StartupHooks.Pause = [](int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
    Pump();
  };
  StartupHooks.BindWindowEvents = BindWindowEvents;
  StartupHooks.ConnectOperatorWindows = ConnectOperatorWindows;
  StartupHooks.CreateExplorers = CreateExplorers;
  StartupHooks.SetMainTitle = [] {
    if (Master() != nullptr) Master()->SetMainTitle();
  };
  StartupHooks.ShowHelp = [](const std::string& topic) { ShowHelpTopic(topic); };
  StartupHooks.ShowMessage = [](const std::string& text, const std::string& caption) {
    Dialogs().MessageBox(text, caption, mbOK);
  };
  StartupHooks.ShowMainWindow = [] {
    if (ProgramWindows.Intro != nullptr) ProgramWindows.Intro->hide();
    if (Master() == nullptr || Master()->isVisible()) return;
    Master()->show();
    Master()->StartTimers();
    Master()->clockTimer();
  };
  StartupHooks.MainTableOpened = [] { return MainTableWindow != nullptr; };
  StartupHooks.DockMainTable = [] {
    Tmaster* m = Master();
    if (m == nullptr || MainTableWindow == nullptr) return;
    m->DockTable(MainTableWindow);
    if (TCustomCaption* c = MainTableWindow->formcaption) {
      c->SetMoveAble(false);
      c->SetButtonClose(false);
      c->SetButtonStayOnTop(false);
      c->SetButtonRoll(false);
    }
    if (m->y() == 3000) m->move(m->x(), 10);
  };
  StartupHooks.StartRestoreTimer = [] {
    restoreTimer.Start(500, [] {
      restoreTimer.Stop();
      ActiveSecondTimerTimer();
    });
  };
  StartupHooks.IndexCaptionUpdate = [](const void*) { MainThreadExecutor::Instance().Post(ShowIndexCaption); };
  StartupHooks.RestoreEnvironment = RestoreEnvironment;
  StartupHooks.RestartOperations = RestartOperations;
  StartupHooks.ArmCloseTimer = [] { closeTimer.Start(15000, closetimerTimer); };
}

void InstallShutdownHooks() {
  ShutdownHooks.PumpMessages = Pump;
  ShutdownHooks.ClearCaptionText = [] {
    if (Master() == nullptr) return;
    Master()->IndicesText.clear();
    Master()->ClockText.clear();
    Master()->ShowClockText();
  };
  ShutdownHooks.SaveOperations = SaveOperations;
  ShutdownHooks.MainTableSource = [](TSourceAddress& a) {
    tslist* l = MainTableWindow != nullptr ? MainTableWindow->List() : nullptr;
    if (l == nullptr || !l->Bound) return false;
    a = l->Source;
    return true;
  };
  ShutdownHooks.SaveEnvironment = SaveEnvironment;
  ShutdownHooks.ShrinkMainWindow = [] {
    if (Master() != nullptr) Master()->ShrinkToStrip();
  };
  ShutdownHooks.CloseToolWindows = [] {
    if (IndicatorDialog != nullptr) IndicatorDialog->hide();
    if (DrawingPalette != nullptr) DrawingPalette->hide();
  };
  ShutdownHooks.FreeExplorers = FreeExplorerWindows;
  ShutdownHooks.CloseChartWindows = CloseChartWindows;
  ShutdownHooks.CloseTableWindows = [] {
    TableWindowsChanged = nullptr;
    CloseTableWindows();
    MainTableWindow = nullptr;
  };
  ShutdownHooks.HideOtherWindows = [] {
    for (QWidget* w : std::initializer_list<QWidget*>{IndicesForm(), ProgramWindows.About, ProgramWindows.FilterWindow,
                                                      ProgramWindows.IdeaSubmit, StatusForm(), PieWindow})
      if (w != nullptr) w->hide();
  };
  ShutdownHooks.StepFailed = [](const std::string& step, const std::string& error) {
    DebugLog("Shutdown step " + step + ": " + error);
  };
}

// Stops what runs on its own (index thread, operators and their threads and timers) when the
// shutdown did not: nothing is saved, but nothing outlives the scheduler and the executor.
void StopWithoutShutdown() {
  Closing = true;
  DownloadsClosing = true;
  if (IndicesThread) IndicesThread->Terminate();
  IndicesThread.reset();
  try {
    HaltOperators();
    ReleaseOperators();
  } catch (const std::exception&) {
  }
  CloseChartWindows();
  MainThreadExecutor::Instance().Drain();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TableWindowsChanged = nullptr;
  CloseTableWindows();
  MainTableWindow = nullptr;
  FreeExplorerWindows();
  UnbindHubEvents();
  FreeSymbolLists();
}

template <class W>
void Free(W*& w) {
  delete w;
  w = nullptr;
}

}  // namespace

TQuorinApplication::TQuorinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQuorinApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ReportEscapedException(e.what());
  } catch (...) {
    ReportEscapedException("unknown error");
  }
  return false;
}

void ReportEscapedException(const std::string& what) {
  std::fprintf(stderr, "Quorin: %s\n", what.c_str());
  DebugLog("Error: " + what);
  Dialogs().MessageBox(what, "Quorin", mbOK);
}

void closetimerTimer() {
  if (Closing || !Operators.SetData) return;
  if (Operators.SetData->Updating()) return;
  closeTimer.Stop();
  if (Master() != nullptr) Master()->close();
}

bool ShutdownDone() { return shutdownDone; }
bool CloseTimerArmed() { return closeTimer.Running(); }

TStartupResult AssembleProgram(const TCommandLine& line) {
  shutdownDone = false;
  pendingLauncher = {};
  SetSeamTraceWriter([](const std::string& text) { DebugLog(text); });
  if (!desktopSound) desktopSound = NewDesktopSoundPlayer([](const std::string& line) { DebugLog(line); });
  SetSoundPlayer(desktopSound.get());
  // The about box's launcher is started only after the shutdown's saves (DisassembleProgram).
  SetProgramStarter([](const std::string& path, const std::vector<std::string>& args) {
    pendingLauncher = {true, path, args};
    return true;
  });
  InstallStartupHooks();
  InstallShutdownHooks();
  InstallHubHooks();
  return RunStartup(line);
}

void DisassembleProgram() {
  restoreTimer.Stop();
  closeTimer.Stop();
  if (!shutdownDone && DataInitialised) StopWithoutShutdown();
  OnUncheckDrawingActions.Unbind();
  OnWindowsChanged.Unbind();
  OnWindowVisibilityChanged.Unbind();
  OnToggleExplorer.Unbind();
  OnSourceVisited.Unbind();
  OnSaveListAs.Unbind();
  OnOperatorStateChanged.Unbind();
  OnWasteBasketChanged.Unbind();
  OnShowSource.Unbind();
  OnTradeStock.Unbind();
  TableWindowsChanged = nullptr;
  conform().SetView(nullptr);
  FreeAnalysisWindows();
  FreeChartToolWindows();
  FreeDataWindows();
  Free(ProgramWindows.Master);
  Free(TableWindows[0]);
  Free(ProgramWindows.FilterWindow);
  Free(ProgramWindows.About);
  Free(ProgramWindows.IdeaSubmit);
  Free(ProgramWindows.OrderEntry);
  Free(ProgramWindows.Connection);
  Free(ProgramWindows.Intro);
  CloseWindowsIni();
  SetSoundPlayer(nullptr);
  SetProgramStarter({});
  if (pendingLauncher.Wanted && shutdownDone) {
    QProcess::startDetached(QString::fromStdString(pendingLauncher.Path), [] {
      QStringList args;
      for (const std::string& a : pendingLauncher.Args) args << QString::fromStdString(a);
      return args;
    }());
  }
  pendingLauncher = {};
}

}  // namespace quorin
