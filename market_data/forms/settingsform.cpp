/*
 * Builds the preferences window and keeps its controls, the program's global settings and the
 * settings file in step. BuildPages creates the controls with handlers that change a global and
 * store it; ShowGlobals carries values the other way, with showing_ set so that those handlers
 * stay silent. BuildTree links tree nodes to pages by object name. Exceptions caught while loading
 * or storing end up as text in lastError_, so they do not escape into Qt's event loop.
 */
#include "market_data/forms/settingsform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <tuple>
#include <exception>

#include "market_data/_consts.h"
#include "market_data/dataevents.h"
#include "market_data/logon.h"
#include "market_data/paths.h"
#include "market_data/settings.h"
#include "market_data/timeframes.h"
#include "ui_settingsform.h"

namespace quorin {

namespace {

// Settings strings hold one byte per character, read as Latin-1. The length is passed along, so
// the conversion does not depend on a terminating zero.
QString Q(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }
// The way back from Q. Characters outside Latin-1 have no byte to go to and do not survive, which
// matters for font names, file paths and the editor's command.
std::string S(const QString& text) { return text.toLatin1().toStdString(); }

// Packs the style into bits: 1 bold, 2 italic, 4 underline, 8 strikeout, so a bold underlined font
// gives 5. The colour is passed in because QFont carries none.
TFont FontFromQt(const QFont& font, TColor color) {
  TFont result;
  result.Name = S(font.family());
  // pointSize() is -1 for a font whose size was set in pixels; the lower limit turns that into 1.
  result.Size = std::max(1, font.pointSize());
  result.Style = static_cast<std::uint8_t>((font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) |
                                           (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0));
  result.Color = color;
  return result;
}

// Must use the same style bits as FontFromQt, or a font would change on its way through the
// dialog. The colour is lost here, which is why callers hold on to the original TFont.
QFont FontToQt(const TFont& font) {
  QFont result(Q(font.Name), std::max(1, font.Size));
  result.setBold((font.Style & 1) != 0);
  result.setItalic((font.Style & 2) != 0);
  result.setUnderline((font.Style & 4) != 0);
  result.setStrikeOut((font.Style & 8) != 0);
  return result;
}

void SetChecked(QCheckBox* box, bool checked) {
  if (box) box->setChecked(checked);
}

}  // namespace

Tsettingsform::Tsettingsform(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tsettingsform>()) {
  ui->setupUi(this);
  // The caption bar replaces the system's title bar.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
  // The order counts: the caption bar goes into the layout that setupUi made, and the tree names
  // the pages that BuildPages adds. The tree's signal is connected last, so the node BuildTree
  // selects does not run PanelsChange.
  BuildCaptionBar();
  BuildPages();
  BuildTree();
  connect(ui->Panels, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { PanelsChange(current); });
  // Both dialogs are held as replaceable functions, so the click handlers can run without a real
  // dialog. A cancelled font dialog returns the font it was given; an accepted one takes over that
  // font's colour.
  RunFontDialog = [this](const TFont& current) {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, FontToQt(current), this, QString(),
                                        QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
    return ok ? FontFromQt(chosen, current.Color) : current;
  };
  RunSoundDialog = [this](const std::string& current) {
    QFileInfo info(Q(current));
    QFileDialog dialog(this, QString(), info.absolutePath(), QStringLiteral("Wave Files (*.wav)"));
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!current.empty()) dialog.selectFile(Q(current));
    // An empty string stands for "nothing chosen", and SetSoundClick then leaves the stored sound
    // alone.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return S(dialog.selectedFiles().front());
  };
  // Sized to the content, the width fixed.
  adjustSize();
  setFixedWidth(505);
  setFixedHeight(sizeHint().height());
}

Tsettingsform::~Tsettingsform() = default;

void Tsettingsform::BuildCaptionBar() {
  FormCaption = new QFrame(this);
  FormCaption->setObjectName(QStringLiteral("FormCaption"));
  FormCaption->setFixedHeight(19);
  auto* bar = new QHBoxLayout(FormCaption);
  bar->setContentsMargins(4, 0, 2, 0);
  bar->setSpacing(2);
  CaptionLabel = new QLabel(QStringLiteral("Settings"), FormCaption);
  CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
  bar->addWidget(CaptionLabel, 1);
  // The tuples hold the addresses of the member pointers, so the loop stores each new button in
  // its own member. The bar's layout receives them in this order, after the label, which takes up
  // the spare width.
  for (auto [button, name, text, tip] :
       {std::tuple{&OnTopButton, "OnTopButton", "^", "Stay on top"}, std::tuple{&RollButton, "RollButton", "-", "Roll up"},
        std::tuple{&CloseButton, "CloseButton", "x", "Close"}}) {
    *button = new QPushButton(QString::fromLatin1(text), FormCaption);
    (*button)->setObjectName(QString::fromLatin1(name));
    (*button)->setToolTip(QString::fromLatin1(tip));
    (*button)->setFixedSize(15, 15);
    (*button)->setFlat(true);
    bar->addWidget(*button);
  }
  OnTopButton->setCheckable(true);
  // Matches the stay-on-top flag set in the constructor; OnTopClick later copies the button's
  // state into that flag.
  OnTopButton->setChecked(true);
  connect(CloseButton, &QPushButton::clicked, this, [this] { hide(); });
  connect(RollButton, &QPushButton::clicked, this, &Tsettingsform::RollClick);
  connect(OnTopButton, &QPushButton::clicked, this, &Tsettingsform::OnTopClick);
  // Index 0 puts the bar above everything else, and RollClick relies on it by starting at item 1.
  // The cast needs the form's outer layout to be a vertical box.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, FormCaption);
  PaintCaption();
}

// Red while the window is active, grey while it is not.
void Tsettingsform::PaintCaption() {
  // The selector uses the object name given in BuildCaptionBar. A QLabel is a QFrame too, so
  // without the name the gradient would be drawn again behind the caption text.
  FormCaption->setStyleSheet(captionActive_ ? QStringLiteral("QFrame#FormCaption { background: qlineargradient(x1:0, "
                                                             "y1:0, x2:0, y2:1, stop:0 #D03030, stop:1 #901010); } "
                                                             "QLabel { color: white; font-weight: bold; }")
                                            : QStringLiteral("QFrame#FormCaption { background: qlineargradient(x1:0, "
                                                             "y1:0, x2:0, y2:1, stop:0 #B0B0B0, stop:1 #808080); } "
                                                             "QLabel { color: white; font-weight: bold; }"));
}

void Tsettingsform::FormActivate() {
  captionActive_ = true;
  PaintCaption();
}

void Tsettingsform::FormDeactivate() {
  captionActive_ = false;
  PaintCaption();
}

bool Tsettingsform::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  else if (e->type() == QEvent::WindowDeactivate) FormDeactivate();
  return QWidget::event(e);
}

// Hides or shows the widgets one level inside the nested layouts below the caption bar. A widget
// placed directly in the outer layout, or nested deeper, is not touched.
void Tsettingsform::RollClick() {
  rolledUp_ = !rolledUp_;
  for (int i = 1; i < layout()->count(); ++i) {
    QLayoutItem* item = layout()->itemAt(i);
    if (QLayout* inner = item->layout())
      for (int k = 0; k < inner->count(); ++k)
        if (QWidget* w = inner->itemAt(k)->widget()) w->setVisible(!rolledUp_);
  }
  // Rolled up, only the bar and the margins remain: with margins of 9 above and below that is 19 +
  // 9 + 9 = 37. The full height is taken from sizeHint, which depends on the widgets having been
  // made visible first.
  setFixedHeight(rolledUp_ ? FormCaption->height() + layout()->contentsMargins().top() +
                                 layout()->contentsMargins().bottom()
                           : sizeHint().height());
}

void Tsettingsform::OnTopClick() {
  // Changing a window flag hides a visible window in Qt, so the visibility is read before the
  // change and restored after it.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, OnTopButton->isChecked());
  if (visible) show();
}

void Tsettingsform::reset_Click() {
  // The ini object is released before its file is removed, so no open object stands for a deleted
  // file while the defaults are loaded.
  if (SettingsIni) {
    try {
      SettingsIni.reset();
    } catch (...) {
    }
  }
  std::error_code ignored;
  // The error_code overload does not throw, and a file that was never there is no error either.
  std::filesystem::remove(Paths.Settings, ignored);
  // Twice: the first load writes the defaults back, the second reads them as the file has them.
  for (int pass = 0; pass < 2; ++pass) {
    try {
      // Uses the index list FormCreate stored, so a reset loads with the same input as the start
      // did.
      LoadSettings(indexStocks_);
    } catch (const std::exception& e) {
      lastError_ = e.what();
    }
  }
  ShowGlobals();
}

void Tsettingsform::reinitdbClick() { StatusText.Set("Updating all indices data from internet sources..."); }

// The object name is the key by which PanelsChange finds the page, so it must equal the page name
// in BuildTree's table. The vertical layout is needed at once, because AddCheck and AddSpin add to
// page->layout(). The page belongs to EmptyPanel.
QWidget* Tsettingsform::AddPage(const char* name) {
  auto* page = new QWidget(ui->EmptyPanel);
  page->setObjectName(QString::fromLatin1(name));
  new QVBoxLayout(page);
  ui->EmptyPanel->addWidget(page);
  return page;
}

QCheckBox* Tsettingsform::AddCheck(QWidget* page, const char* name, const char* caption,
                                   std::function<void(bool)> onClick) {
  auto* box = new QCheckBox(QString::fromLatin1(caption), page);
  box->setObjectName(QString::fromLatin1(name));
  page->layout()->addWidget(box);
  // toggled also fires when code changes the box, unlike clicked. That lets one handler set
  // another box and have its value stored too, and it is why the showing_ test is needed while
  // ShowGlobals fills the window.
  connect(box, &QCheckBox::toggled, this, [this, onClick = std::move(onClick)](bool checked) {
    if (!showing_) onClick(checked);
  });
  return box;
}

QSpinBox* Tsettingsform::AddSpin(QWidget* page, const char* name, const char* label, int min, int max,
                                 std::function<void(int)> onChange) {
  auto* caption = new QLabel(QString::fromLatin1(label), page);
  auto* spin = new QSpinBox(page);
  spin->setObjectName(QString::fromLatin1(name));
  // The range is set before the signal is connected. A minimum above 0 moves the new box's value,
  // and that change must not be stored as if the user had made it.
  spin->setRange(min, max);
  caption->setBuddy(spin);
  page->layout()->addWidget(caption);
  page->layout()->addWidget(spin);
  connect(spin, &QSpinBox::valueChanged, this, [this, onChange = std::move(onChange)](int value) {
    if (!showing_) onChange(value);
  });
  return spin;
}

void Tsettingsform::Write(const std::function<void()>& write) {
  // Without an open settings file the change lives only in the global. A failed write is likewise
  // kept as text while the global retains its new value.
  if (!SettingsIni) return;
  try {
    write();
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
}
void Tsettingsform::WriteBool(const char* section, const char* key, bool value) {
  // Capturing by reference is enough here and in the two functions below, since Write runs the
  // function before it returns.
  Write([&] { SettingsIni->WriteBool(section, key, value); });
}
void Tsettingsform::WriteInt(const char* section, const char* key, int value) {
  Write([&] { SettingsIni->WriteInteger(section, key, value); });
}
void Tsettingsform::WriteText(const char* section, const char* key, const std::string& value) {
  Write([&] { SettingsIni->WriteString(section, key, value); });
}

void Tsettingsform::BuildPages() {
  // Each box keeps its global and its key in step the moment it changes.
  auto box = [this](bool& global, const char* section, const char* key) {
    // The returned handler refers to the global itself and keeps the two key pointers without
    // copying the text. Pass only variables that outlive the window, and string literals for
    // section and key.
    return [this, &global, section, key](bool checked) {
      global = checked;
      WriteBool(section, key, checked);
    };
  };

  QWidget* page = AddPage("DataPanel");
  AutoConnect = AddCheck(page, "AutoConnect", "Automatically go online", box(AssumeOnline, "Data", "Auto Connect"));
  alwaysconfirm = AddCheck(page, "alwaysconfirm", "Confirm connection also when online",
                           [this](bool checked) { alwaysconfirmClick(checked); });

  page = AddPage("DownloadPanel");
  Threads = AddSpin(page, "Threads", "Simultaneous downloads", SpinThreadsMin, SpinThreadsMax, [this](int value) {
    DownloadThreads = value;
    WriteInt("Download", "Threads", value);
  });
  page->layout()->addWidget(new QLabel(QStringLiteral("Download these Timeframes per default:"), page));
  TimeFrameBox = new QListWidget(page);
  TimeFrameBox->setObjectName(QStringLiteral("TimeFrameBox"));
  page->layout()->addWidget(TimeFrameBox);
  // Row i stands for entry i of DefaultTimeframes, so the list must not be sorted. The items get
  // their check state before itemChanged is connected, so building the list does not save it.
  for (int i = 0; i < TimeframeCount; ++i) {
    auto* item = new QListWidgetItem(Q(TimeframeText(i, 1)), TimeFrameBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  connect(TimeFrameBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!showing_) TimeFrameBoxClickCheck(item);
  });

  page = AddPage("SourcePanel");
  DtkSupport = AddCheck(page, "DtkSupport", "Datek Streaming Support", [this](bool c) { DtkSupportClick(c); });
  QuoteSup = AddCheck(page, "QuoteSup", "Live chart support of the intraday feed", [this](bool c) { QuoteSupClick(c); });
  // Hidden controls are still created, because ShowGlobals sets them along with the visible ones.
  QuoteSup->setVisible(false);
  refindic = AddCheck(page, "refindic", "Refresh Indices", [this](bool checked) {
    IndicesEnabled = checked;
    WriteBool("Download", "Indices", checked);
  });
  YhoSupport = AddCheck(page, "YhoSupport", "Yahoo ECN Fetch", [this](bool c) { YhoSupportClick(c); });
  simulfetch = AddSpin(page, "simulfetch", "Simultaneous Loads:", SpinThreadsMin, SpinThreadsMax, [this](int value) {
    FetchThreads = value;
    WriteInt("Download", "Fetchthreads", value);
  });
  refreshtime = AddSpin(page, "refreshtime", "Refresh Interval:", FetchtimeMin, FetchtimeMax, [this](int value) {
    // Clamped before the value is narrowed to a byte, as a cast alone would wrap 300 to 44. The
    // file gets the narrowed value, the same one the global holds.
    FetchInterval = static_cast<std::uint8_t>(std::clamp(value, FetchtimeMin, FetchtimeMax));
    WriteInt("Download", "Fetchtime", FetchInterval);
  });

  page = AddPage("WindowPanel");
  LoadWindows = AddCheck(page, "LoadWindows", "Reopen all windows automatically",
                         box(AutoReopenWindows, "Windows", "Auto Reopen"));

  page = AddPage("ChartPanel");
  page->layout()->addWidget(new QLabel(QStringLiteral("Label  Font on Chart Axes"), page));
  StaticText4 = new QPushButton(QStringLiteral("A"), page);
  StaticText4->setObjectName(QStringLiteral("StaticText4"));
  page->layout()->addWidget(StaticText4);
  connect(StaticText4, &QPushButton::clicked, this, &Tsettingsform::StaticText4Click);
  maxshown = AddSpin(page, "maxshown", "Maximum Days to show:", MaxShownMin, MaxShownMax, [this](int value) {
    ChartMaxShown = value;
    WriteInt("Chart", "MaxShown", value);
  });
  hidhint = AddCheck(page, "hidhint", "Hide Price-Info on mouse move", box(ChartHideHint, "Chart", "HideHint"));
  fname = AddCheck(page, "fname", "Show full name of stocks in the Chart windows", box(ChartFullName, "Chart", "Fullname"));
  movinf = AddCheck(page, "movinf", "Show Price information in caption when moving the mouse",
                    box(ChartShowInfo, "Chart", "ShowInfo"));
  movinf->setVisible(false);
  extchart = AddCheck(page, "extchart", "Show Chart Windows on Taskbar", box(ChartExternal, "Chart", "External"));
  SkipGroup = new QGroupBox(QStringLiteral("If data for a requested chart is missing"), page);
  SkipGroup->setObjectName(QStringLiteral("SkipGroup"));
  // AddCheck adds to the layout of the widget it is given, so the group needs its own before the
  // first box is created in it.
  new QVBoxLayout(SkipGroup);
  page->layout()->addWidget(SkipGroup);
  SkipBox = AddCheck(SkipGroup, "SkipBox", "Open the next one available", [this](bool checked) {
    ChartSkip = checked;
    WriteBool("Chart", "Skip", checked);
  });
  // Shows the same flag as SkipBox from the other side: checking this box stores Skip as false.
  SkipBox2 = AddCheck(SkipGroup, "SkipBox2", "Wait till the download is finished and open it", [this](bool checked) {
    ChartSkip = !checked;
    WriteBool("Chart", "Skip", !checked);
  });
  SkipGroup->setVisible(false);
  AutoRef = AddCheck(page, "AutoRef", "Automatically refresh charts per default", box(ChartAutoRefresh, "Chart", "Refresh"));

  page = AddPage("GridPanel");
  extgrid = AddCheck(page, "extgrid", "Show Stock Tables on Taskbar", box(GridExternal, "Grid", "External"));
  extgrid->setVisible(false);
  FlatGroupBox1 = new QGroupBox(QStringLiteral("Streaming Visualization"), page);
  FlatGroupBox1->setObjectName(QStringLiteral("FlatGroupBox1"));
  new QVBoxLayout(FlatGroupBox1);
  page->layout()->addWidget(FlatGroupBox1);
  BlinkExtreme = AddCheck(FlatGroupBox1, "BlinkExtreme", "Color new Highs/Lows",
                          box(StreamIndicateHL, "Streaming", "Indicate HL"));
  BlinkBid = AddCheck(FlatGroupBox1, "BlinkBid", "Color Bid (and Ask) changes",
                      box(StreamIndicateBidAsk, "Streaming", "Indicate Bid/Ask"));
  BlinkTradeBid = AddCheck(FlatGroupBox1, "BlinkTradeBid", "Color trades which hit the Bid/Ask",
                           box(StreamIndicateTradeBidAsk, "Streaming", "Indicate Trade Bid/Ask"));
  BlinkTradeExt = AddCheck(FlatGroupBox1, "BlinkTradeExt", "Color trades which hit the High/Low",
                           box(StreamIndicateTradeHL, "Streaming", "Indicate Trade HL"));

  page = AddPage("OperationPanel");
  LoadOps = AddCheck(page, "LoadOps", "Restart all running Operations automatically",
                     box(AutoRestartOperations, "Operations", "Auto Restart"));

  page = AddPage("MiscPanel");
  page->layout()->addWidget(new QLabel(QStringLiteral("External Editor"), page));
  editbox = new QLineEdit(page);
  editbox->setObjectName(QStringLiteral("editbox"));
  page->layout()->addWidget(editbox);
  // textChanged fires for each keystroke, so the file follows the typing without a confirmation.
  // It also fires for setText, hence the showing_ test.
  connect(editbox, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (showing_) return;
    ExternalEditor = S(text);
    WriteText("Misc", "Editor", ExternalEditor);
  });
  reset_ = new QPushButton(QStringLiteral("Reset all Settings"), page);
  reset_->setObjectName(QStringLiteral("reset_"));
  reset_->setVisible(false);
  page->layout()->addWidget(reset_);
  connect(reset_, &QPushButton::clicked, this, &Tsettingsform::reset_Click);

  page = AddPage("AlertPanel");
  SetSound = new QPushButton(QStringLiteral("Select a Sound"), page);
  SetSound->setObjectName(QStringLiteral("SetSound"));
  page->layout()->addWidget(SetSound);
  connect(SetSound, &QPushButton::clicked, this, &Tsettingsform::SetSoundClick);
  DoEditDefaultReaction = new QPushButton(QStringLiteral("Edit Default Reaction"), page);
  DoEditDefaultReaction->setObjectName(QStringLiteral("DoEditDefaultReaction"));
  page->layout()->addWidget(DoEditDefaultReaction);
  connect(DoEditDefaultReaction, &QPushButton::clicked, this, [this] { EditDefaultReaction(); });
  AutoRefAl = AddCheck(page, "AutoRefAl", "Automatically refresh data used in alerts",
                       box(AlertAutoRefresh, "Alert", "Refresh"));

  page = AddPage("UpdatePanel");
  dldatabase_start = AddCheck(page, "dldatabase_start", "Update Database && Program at the start",
                              [this](bool c) { dldatabase_startClick(c); });
  page->layout()->addWidget(new QLabel(QStringLiteral("Check for updates"), page));
  dlupdate_time = new QComboBox(page);
  dlupdate_time->setObjectName(QStringLiteral("dlupdate_time"));
  dlupdate_time->addItems({QStringLiteral("when connecting"), QStringLiteral("at the program start (quicker)")});
  page->layout()->addWidget(dlupdate_time);
  // activated reports a choice by the user only, so the setCurrentIndex calls in ShowGlobals and
  // dlupdate_timeChange do not lead back here.
  connect(dlupdate_time, &QComboBox::activated, this, [this](int index) {
    if (!showing_) dlupdate_timeChange(index);
  });
  dlupdate_auto = AddCheck(page, "dlupdate_auto", "Ask before checking for updates", [this](bool checked) {
    // The caption asks the opposite of what is stored: a checked box means Automatic is false.
    // ShowGlobals inverts it again.
    UpdateAutomatic = !checked;
    WriteBool("Update", "Automatic", UpdateAutomatic);
  });
  dlupdateask = AddCheck(page, "dlupdateask", "Ask before downloading update",
                         box(UpdateAskBeforeDownload, "Update", "Ask"));

  page = AddPage("SimulPanel");
  netsimul = AddCheck(page, "netsimul", "Connect to random broker as Delay", box(NetSimulation, "Simulation", "NetSimul"));

  page = AddPage("ScanPanel");
  ScanDown = AddCheck(page, "ScanDown", "Automatically update all data before scanning",
                      box(ScanUpdateFirst, "Scan", "Update"));
  scidrc = AddSpin(page, "scidrc", "", IntradayRecencyMin, IntradayRecencyMax, [this](int value) {
    ScanIntradayRecency = static_cast<std::uint8_t>(value);
    WriteInt("Scan", "IntradayRecency", value);
  });
  scidrc->setVisible(false);

  // Administration: no tree node leads here.
  adminpanel = page = AddPage("adminpanel");
  for (auto [button, name, caption] : {std::tuple{&reinitdb, "reinitdb", "Re-Initialize Database"},
                                       std::tuple{&Chartexport, "Chartexport", "Re-Export Charts"},
                                       std::tuple{&prodindi, "prodindi", "Produce Indicesfile"}}) {
    *button = new QPushButton(QString::fromLatin1(caption), page);
    (*button)->setObjectName(QString::fromLatin1(name));
    page->layout()->addWidget(*button);
  }
  connect(reinitdb, &QPushButton::clicked, this, &Tsettingsform::reinitdbClick);

  // The stretch keeps the controls at the top of a page and has to come after the last of them, so
  // it is added once the pages are complete. The cast expects each page in EmptyPanel to have a
  // vertical box layout, as AddPage gives it.
  for (int i = 0; i < ui->EmptyPanel->count(); ++i)
    static_cast<QVBoxLayout*>(ui->EmptyPanel->widget(i)->layout())->addStretch(1);
}

void Tsettingsform::BuildTree() {
  struct Node {
    const char* text;
    const char* page;
    bool child;
  };
  // The order of the rows makes the tree: a child row goes under the nearest earlier row that is
  // not a child. "Download" and "Real Time Sources" thus fall under "Stock Quotes", and "Window
  // Behaviour" opens the next branch. The second column must match a name passed to AddPage.
  static const Node kNodes[] = {
      {"Stock Quotes", "DataPanel", false},       {"Download", "DownloadPanel", true},
      {"Real Time Sources", "SourcePanel", true}, {"Window Behaviour", "WindowPanel", false},
      {"Charts", "ChartPanel", true},             {"Tables", "GridPanel", true},
      {"Opeartion Behaviour", "OperationPanel", false}, {"Miscellaneous", "MiscPanel", false},
      {"Alerts", "AlertPanel", true},             {"Updates", "UpdatePanel", false},
      {"Trading Simulation", "SimulPanel", false},
  };
  QTreeWidgetItem* parent = nullptr;
  for (const Node& node : kNodes) {
    // A child row with no parent before it becomes a top-level node instead of being lost.
    auto* item = node.child && parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->Panels);
    item->setText(0, QString::fromLatin1(node.text));
    item->setData(0, Qt::UserRole, QString::fromLatin1(node.page));
    if (!node.child) parent = item;
  }
  ui->Panels->expandAll();
  ui->Panels->setCurrentItem(ui->Panels->topLevelItem(0));
}

void Tsettingsform::PanelsChange(QTreeWidgetItem* current) {
  // Qt passes null when the tree has no current item.
  if (!current) return;
  // The search covers all descendants of EmptyPanel, so no control may share an object name with a
  // page. An unknown name leaves the present page showing.
  if (auto* page = ui->EmptyPanel->findChild<QWidget*>(current->data(0, Qt::UserRole).toString()))
    ui->EmptyPanel->setCurrentWidget(page);
}

// Loads the window file, the settings, the default timeframes and the logon accounts, then shows
// them. One step's reported failure does not stop the next, and lastError_ keeps the first
// message, since a later one is often only its consequence.
void Tsettingsform::FormCreate(const TWordList& indexStocks) {
  lastError_.clear();
  // Kept for reset_Click, which has to load the settings again without a caller to supply the
  // list.
  indexStocks_ = indexStocks;
  try {
    OpenWindowsIni();
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
  try {
    LoadSettings(indexStocks);
  } catch (const std::exception& e) {
    if (lastError_.empty()) lastError_ = e.what();
  }
  std::string error;
  // The load stands left of the && and therefore runs even when an earlier error is already held.
  if (!LoadDefaultTimeframes(&error) && lastError_.empty()) lastError_ = error;
  if (!LoadLogonRecords(&error) && lastError_.empty()) lastError_ = error;
  ShowGlobals();
}

// Copies the globals into the controls. A control added to BuildPages needs a line here as well,
// or it will show its initial state instead of the setting. Since the handlers are silent
// meanwhile, the enabled states they normally maintain are set here too.
void Tsettingsform::ShowGlobals() {
  showing_ = true;
  SetChecked(AutoConnect, AssumeOnline);
  SetChecked(alwaysconfirm, AlwaysConfirm);
  AutoConnect->setEnabled(!AlwaysConfirm);
  // Only the display is limited. With a maximum of 10, a stored 25 shows as 10 while the global
  // stays 25 until the user changes the box.
  Threads->setValue(std::clamp(DownloadThreads.load(), SpinThreadsMin, SpinThreadsMax));
  for (int i = 0; i < TimeframeCount && i < TimeFrameBox->count(); ++i)
    TimeFrameBox->item(i)->setCheckState(DefaultTimeframes[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  {
    // The accounts are read under their lock. Setting the boxes emits toggled at once, and only
    // showing_ keeps that from entering DtkSupportClick, which would take the same lock again on
    // this thread.
    std::lock_guard lock(LogonLock);
    SetChecked(DtkSupport, StreamerLogon.Enabled != 0);
    SetChecked(QuoteSup, FeedLogon.Enabled != 0);
  }
  FlatGroupBox1->setEnabled(DtkSupport->isChecked());
  SetChecked(refindic, IndicesEnabled);
  SetChecked(YhoSupport, FetchEnabled);
  simulfetch->setValue(std::clamp(FetchThreads.load(), SpinThreadsMin, SpinThreadsMax));
  refreshtime->setValue(std::clamp<int>(FetchInterval.load(), FetchtimeMin, FetchtimeMax));
  simulfetch->setEnabled(FetchEnabled);
  refreshtime->setEnabled(FetchEnabled);
  StaticText4->setFont(FontToQt(ChartFont));
  maxshown->setValue(ChartMaxShown);
  SetChecked(hidhint, ChartHideHint);
  SetChecked(fname, ChartFullName);
  SetChecked(movinf, ChartShowInfo);
  SetChecked(extchart, ChartExternal);
  SetChecked(SkipBox, ChartSkip);
  SetChecked(SkipBox2, !ChartSkip);
  SetChecked(AutoRef, ChartAutoRefresh);
  SetChecked(extgrid, GridExternal);
  SetChecked(BlinkExtreme, StreamIndicateHL);
  SetChecked(BlinkBid, StreamIndicateBidAsk);
  SetChecked(BlinkTradeBid, StreamIndicateTradeBidAsk);
  SetChecked(BlinkTradeExt, StreamIndicateTradeHL);
  SetChecked(LoadWindows, AutoReopenWindows);
  SetChecked(LoadOps, AutoRestartOperations);
  editbox->setText(Q(ExternalEditor));
  SetChecked(AutoRefAl, AlertAutoRefresh);
  SetChecked(dldatabase_start, UpdateDatabaseAtStart);
  dlupdate_time->setCurrentIndex(UpdateCheckAtStart ? 1 : 0);
  SetChecked(dlupdate_auto, !UpdateAutomatic);
  dlupdate_auto->setEnabled(UpdateDatabaseAtStart);
  SetChecked(dlupdateask, UpdateAskBeforeDownload);
  SetChecked(netsimul, NetSimulation);
  SetChecked(ScanDown, ScanUpdateFirst);
  scidrc->setValue(std::clamp<int>(ScanIntradayRecency, IntradayRecencyMin, IntradayRecencyMax));
  showing_ = false;
}

// Confirming each connection excludes going online automatically, so checking this box clears
// AutoConnect and disables it. Unchecking only enables AutoConnect again; its earlier value is not
// restored. When AutoConnect was already clear, no signal fires and nothing more is written.
void Tsettingsform::alwaysconfirmClick(bool checked) {
  AlwaysConfirm = checked;
  WriteBool("Data", "Always Confirm", checked);
  if (checked) AutoConnect->setChecked(false);  // its handler writes Auto Connect false
  AutoConnect->setEnabled(!checked);
}

void Tsettingsform::dldatabase_startClick(bool checked) {
  UpdateDatabaseAtStart = checked;
  WriteBool("Update", "Database", checked);
  dlupdate_auto->setEnabled(checked);
  if (!InStartupPart1()) dlupdateask->setChecked(false);
}

void Tsettingsform::dlupdate_timeChange(int index) {
  UpdateCheckAtStart = index == 1;
  WriteBool("Update", "Program", UpdateCheckAtStart);
  bool atStart = SettingsIni ? SettingsIni->ReadBool("Update", "Database", false) : UpdateDatabaseAtStart;
  dlupdate_time->setCurrentIndex(atStart ? 1 : 0);
  dlupdate_time->setEnabled(!atStart);
  dlupdate_auto->setChecked(atStart);
  dlupdate_auto->setEnabled(!atStart);
}

void Tsettingsform::RaiseQuoteSupportChanged() {
  // Changes made before the program is ready are stored without an announcement.
  if (ProgramReady) QuoteSupportChanged();
}

void Tsettingsform::DtkSupportClick(bool checked) {
  FlatGroupBox1->setEnabled(checked);
  {
    // The lock covers the change and the save, so the record is written as it was set. Its scope
    // ends before the event is raised, which leaves handlers free to take LogonLock themselves.
    std::lock_guard lock(LogonLock);
    StreamerLogon.Enabled = checked ? 1 : 0;
    try {
      SaveLogonRecord(StreamerLogon);
    } catch (const std::exception& e) {
      lastError_ = e.what();
    }
  }
  RaiseQuoteSupportChanged();
}

void Tsettingsform::QuoteSupClick(bool checked) {
  // Held to the end of the function, which is possible because no event is raised here, unlike in
  // DtkSupportClick.
  std::lock_guard lock(LogonLock);
  FeedLogon.Enabled = checked ? 1 : 0;
  try {
    SaveLogonRecord(FeedLogon);
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
}

void Tsettingsform::YhoSupportClick(bool checked) {
  simulfetch->setEnabled(checked);
  refreshtime->setEnabled(checked);
  // The global and the file are updated before the event, so a handler that reads FetchEnabled
  // sees the new state.
  FetchEnabled = checked;
  WriteBool("Download", "Yahoo", checked);
  RaiseQuoteSupportChanged();
}

void Tsettingsform::StaticText4Click() {
  // A cancelled dialog hands back the current font, which is written all the same.
  ChartFont = RunFontDialog ? RunFontDialog(ChartFont) : ChartFont;
  // The button doubles as the sample, and both it and the stored text are taken from the updated
  // ChartFont.
  StaticText4->setFont(FontToQt(ChartFont));
  WriteText("Chart", "Font", FontToString(ChartFont));
}

void Tsettingsform::SetSoundClick() {
  if (!RunSoundDialog) return;
  std::string chosen = RunSoundDialog(AlertSoundFile);
  // A cancelled dialog changes nothing, which also means that a sound, once set, cannot be cleared
  // from here.
  if (chosen.empty()) return;
  AlertSoundFile = chosen;
  WriteText("Alert", "Sound", AlertSoundFile);
}

void Tsettingsform::TimeFrameBoxClickCheck(QListWidgetItem* item) {
  int row = TimeFrameBox->row(item);
  // row() is -1 for an item that is not in the list, and the upper limit protects the array behind
  // the cast.
  if (row < 0 || row >= TimeframeCount) return;
  DefaultTimeframes[static_cast<std::size_t>(row)] = item->checkState() == Qt::Checked ? 1 : 0;
  try {
    // Stores the whole set, not just the changed row. If that fails, the new choice still holds in
    // memory.
    SaveDefaultTimeframes();
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
}

void Tsettingsform::closeEvent(QCloseEvent* event) {
  // Closing only hides the window. The object and its controls live on, so the Preferences pointer
  // stays valid and the window can be shown again; FreeDataWindows deletes it.
  event->ignore();
  hide();
}

}  // namespace quorin
