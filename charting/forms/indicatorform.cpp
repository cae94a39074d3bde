/*
 * Shows and edits indicator parameters in two modes told apart by ChartSlot: -1 lists the
 * indicator kinds with their defaults, a slot from 1 up lists the groups of that chart window. A
 * selected row becomes SelectedIndex, ShowParams loads its block into the controls, and
 * ApplyParams writes the controls back to the group, to the defaults or to both. Chart windows
 * drive the dialog through global routines set in FormCreate and cleared in the destructor,
 * passing slot and group in IndicatorFormChart and IndicatorFormGroup. FormBusy and signal
 * blockers keep list rebuilding from being taken for clicks. A further page stores a chart's
 * groups as named sets, where a row's position is the set's number.
 */
#include "charting/forms/indicatorform.h"

#include <algorithm>

#include <QColorDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>

#include "charting/_active_chart_logic.h"
#include "charting/_chartpoints.h"
#include "charting/indicatorengine.h"
#include "charting/indicatorsets.h"
#include "market_data/_consts.h"
#include "market_data/dataevents.h"
#include "market_data/paths.h"
#include "market_data/windowevents.h"
#include "platform/help.h"
#include "ui_indicatorform.h"

namespace quorin {

namespace {

// TColor holds red in the low byte: 0xFF8000 gives red 0, green 128, blue 255. FromQt packs the
// bytes back in that order and drops the alpha.
QColor Qt_(TColor c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }
TColor FromQt(const QColor& q) {
  return static_cast<TColor>(q.red()) | (static_cast<TColor>(q.green()) << 8) | (static_cast<TColor>(q.blue()) << 16);
}
void Paint(QToolButton* b, TColor c) { b->setStyleSheet(QString("background-color: %1").arg(Qt_(c).name())); }
void Back(QLineEdit* e, TColor c) { e->setStyleSheet(QString("background-color: %1").arg(Qt_(c).name())); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

Tindicators::Tindicators(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tindicators>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setFixedSize(235, 410);
  // The array starts out as zeros, which would name group 0; -1 marks a row without a group.
  for (auto& row : GroupOfItem) row.fill(-1);
  for (int l = 0; l < 3; ++l) {
    connect(List(l), &QListWidget::itemSelectionChanged, this, [this, l] { indicator_boxClick(l); });
    List(l)->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List(l), &QListWidget::customContextMenuRequested, this, [this, l](const QPoint& at) {
      // Without a chart the lists hold kinds, not groups, so there is nothing to remove.
      if (ChartSlot < 0) return;
      QMenu indicmen(this);
      QAction* all = indicmen.addAction("Remove All Indicators");
      if (indicmen.exec(List(l)->mapToGlobal(at)) == all) RemoveAllIndicators(l);
    });
  }
  // The shortcuts act only while their button does.
  const std::pair<const char*, QPushButton*> keys[] = {
      {"Ctrl+A", ui->Button1}, {"Ctrl+R", ui->Button2}, {"Ctrl+D", ui->Button3}};
  for (const auto& [key, button] : keys) {
    // A copy, because a structured binding cannot be captured by a lambda before C++20.
    QPushButton* b = button;
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [b] {
      if (b->isEnabled()) b->click();
    });
  }
  // clicked is raised by the user and not by setChecked, so ShowDefaults and ShowChart can set
  // these buttons without calling each other.
  connect(ui->RadioButton1, &QRadioButton::clicked, this, [this] { if (!FormBusy) ShowDefaults(); });
  connect(ui->RadioButton2, &QRadioButton::clicked, this, [this] { if (!FormBusy) ShowChart(LastChartSlot, -1); });
  connect(ui->Button1, &QPushButton::clicked, this, [this] { ApplyParams(true, false); });
  // Storing a default also applies the block to the shown chart; Button1 above applies without
  // touching the defaults.
  connect(ui->Button3, &QPushButton::clicked, this, [this] { ApplyParams(ChartSlot >= 0, true); });
  connect(ui->Button2, &QPushButton::clicked, this, &Tindicators::Button2Click);
  connect(ui->PageControl2, &QTabWidget::currentChanged, this, [this](int page) {
    // Changing the page drops the parameters of the earlier list's row; they come back when a row
    // is selected on the new page.
    EnableControls(false);
    if (ui->PageControl2->widget(page) == ui->TabSheet1) ShowSetPage();
  });
  connect(ui->alert, &QCheckBox::toggled, this, [this](bool on) {
    ui->uline->setEnabled(on);
    ui->lline->setEnabled(on);
  });
  connect(ui->sbands, &QCheckBox::toggled, this, [this](bool on) {
    ui->uband->setEnabled(on);
    ui->lband->setEnabled(on);
    ui->cbands->setEnabled(on);
  });
  for (QToolButton* b : {ui->Image1, ui->Image2, ui->Image3, ui->cbands})
    connect(b, &QToolButton::clicked, this, [this, b] { SwatchClick(b); });
  connect(ui->Add, &QPushButton::clicked, this, &Tindicators::AddClick);
  connect(ui->Name, &QLineEdit::returnPressed, this, &Tindicators::AddClick);
  connect(ui->Name, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The names are loaded again at each edit, so the caption follows the stored sets: a known
    // name is updated, a new one added.
    ui->Add->setText(IndicatorSetPosition(LoadIndicatorSetNames(), S(text)) >= 0 ? "Update" : "Add");
    ui->Add->setEnabled(!text.isEmpty() && (List(0)->count() + List(1)->count() + List(2)->count()) > 0);
  });
  connect(ui->ListBox1, &QListWidget::itemSelectionChanged, this, &Tindicators::ListBox1Click);
  connect(ui->ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
  connect(ui->Button4, &QPushButton::clicked, this, &Tindicators::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &Tindicators::Button5Click);
  FormCreate();
}

void Tindicators::keyReleaseEvent(QKeyEvent* event) {
  // A key a child control does not take comes up to the dialog.
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(HelpTopic);
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

Tindicators::~Tindicators() {
  // These routines capture this and would otherwise call into a destroyed dialog.
  OnChartShowIndicators = nullptr;
  OnChartClosed = nullptr;
  OnChartGroupsChanged = nullptr;
  OnChartGroupSelected = nullptr;
}

QListWidget* Tindicators::List(int number) const {
  // Any number other than 0 and 1 gives the third list, so callers check the range where it
  // matters.
  return number == 0 ? ui->price_box : number == 1 ? ui->volume_box : ui->indicator_box;
}

TChartWindow* Tindicators::ShownChart() const {
  // Slots count from 1. Null means the defaults are shown or the slot has been emptied; callers
  // must test for it.
  return ChartSlot >= 1 && ChartSlot <= ChartWindowSlots ? ChartWindows[static_cast<std::size_t>(ChartSlot)] : nullptr;
}

void Tindicators::FormCreate() {
  OnChartShowIndicators = [this] { ChartShowIndicators(); };
  OnChartClosed = [this] { ChartClosed(); };
  OnChartGroupsChanged = [this] { groupupdated(); };
  OnChartGroupSelected = [this] {
    show();
    raise();
  };
  // ShowDefaults would remember a slot of 0 or more as the last chart, so both start at -1.
  ChartSlot = LastChartSlot = -1;
  ShowDefaults();
}

TIndicatorControls Tindicators::ReadControls() const {
  // Begins with the last written state, so what is not read back below, such as the enabled flags
  // and backgrounds, survives a round trip through WriteControls.
  TIndicatorControls c = controls_;
  c.average = S(ui->average->text());
  c.uline = S(ui->uline->text());
  c.lline = S(ui->lline->text());
  c.data = S(ui->data->text());
  c.iav1 = S(ui->iav1->text());
  c.iav2 = S(ui->iav2->text());
  c.axisgroup = S(ui->_axisgroup->text());
  c.uband = S(ui->uband->text());
  c.lband = S(ui->lband->text());
  c.MA = ui->MA->currentIndex();
  c.drawtype = ui->drawtype->currentIndex();
  c.iavt1 = ui->iavt1->isChecked();
  c.iavt2 = ui->iavt2->isChecked();
  c.alert = ui->alert->isChecked();
  c.sbands = ui->sbands->isChecked();
  c.AlertColor = swatches_[0];
  c.Color1 = swatches_[1];
  c.Color2 = swatches_[2];
  c.BandsColor = swatches_[3];
  return c;
}

void Tindicators::WriteControls(const TIndicatorControls& c) {
  controls_ = c;
  // The toggled handlers would enable the line and band edits on their own; blocked, they leave
  // that to the flags in c.
  const QSignalBlocker b1(ui->alert), b2(ui->sbands);
  ui->average->setText(Q(c.average));
  ui->uline->setText(Q(c.uline));
  ui->lline->setText(Q(c.lline));
  ui->data->setText(Q(c.data));
  ui->iav1->setText(Q(c.iav1));
  ui->iav2->setText(Q(c.iav2));
  ui->_axisgroup->setText(Q(c.axisgroup));
  ui->uband->setText(Q(c.uband));
  ui->lband->setText(Q(c.lband));
  // An index outside 0 to 2 falls back to the first entry.
  ui->MA->setCurrentIndex(c.MA >= 0 && c.MA <= 2 ? c.MA : 0);
  ui->drawtype->setCurrentIndex(c.drawtype >= 0 && c.drawtype <= 2 ? c.drawtype : 0);
  // Qt does not let the checked button of an exclusive group be unchecked by itself. With
  // exclusivity off, both can take their stored state, even if neither is set; it is then restored
  // for the user.
  ui->iavt1->setAutoExclusive(false);
  ui->iavt2->setAutoExclusive(false);
  ui->iavt1->setChecked(c.iavt1);
  ui->iavt2->setChecked(c.iavt2);
  ui->iavt1->setAutoExclusive(true);
  ui->iavt2->setAutoExclusive(true);
  ui->alert->setChecked(c.alert);
  ui->sbands->setChecked(c.sbands);
  swatches_ = {c.AlertColor, c.Color1, c.Color2, c.BandsColor};
  Paint(ui->Image1, c.AlertColor);
  Paint(ui->Image2, c.Color1);
  Paint(ui->Image3, c.Color2);
  // Painted with cbandsBack, while swatches_[3] keeps BandsColor; the button's look can therefore
  // differ from the colour that ReadControls returns.
  Paint(ui->cbands, c.cbandsBack);
  ui->drawtype->setEnabled(c.drawtypeEnabled);
  ui->average->setEnabled(c.averageEnabled);
  ui->MA->setEnabled(c.averageEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{ui->data, ui->iav1, ui->iav2, ui->iavt1, ui->iavt2})
    w->setEnabled(c.constantsEnabled);
  ui->_axisgroup->setEnabled(c.axisgroupEnabled);
  ui->alert->setEnabled(c.alertEnabled);
  ui->uline->setEnabled(c.linesEnabled);
  ui->lline->setEnabled(c.linesEnabled);
  ui->Image1->setEnabled(c.alertEnabled);
  ui->sbands->setEnabled(c.bandsEnabled);
  ui->uband->setEnabled(c.bandEditsEnabled);
  ui->lband->setEnabled(c.bandEditsEnabled);
  ui->cbands->setEnabled(c.bandEditsEnabled);
  ui->Image2->setEnabled(c.swatchesEnabled);
  ui->Image3->setEnabled(c.swatchesEnabled);
  ui->Button3->setEnabled(c.defaultEnabled);
  ui->Button1->setEnabled(c.applyEnabled);
  ui->Button2->setEnabled(c.removeEnabled);
  Back(ui->average, c.averageBack);
  for (QLineEdit* e : {ui->data, ui->iav1, ui->iav2}) Back(e, c.constantsBack);
  Back(ui->uline, c.linesBack);
  Back(ui->lline, c.linesBack);
  Back(ui->_axisgroup, c.axisgroupBack);
  Back(ui->uband, c.bandsBack);
  Back(ui->lband, c.bandsBack);
}

void Tindicators::EnableControls(bool on, int kind) {
  TIndicatorControls c = ReadControls();
  // Qualified, because the member of the same name hides the free function. That one changes just
  // the snapshot, which WriteControls then puts on the screen.
  quorin::EnableControls(c, on, kind);
  WriteControls(c);
}

void Tindicators::SwatchClick(QToolButton* swatch) {
  const std::size_t i = swatch == ui->Image1 ? 0 : swatch == ui->Image2 ? 1 : swatch == ui->Image3 ? 2 : 3;
  const QColor chosen = QColorDialog::getColor(Qt_(swatches_[i]), this);
  if (!chosen.isValid()) return;  // a cancelled dialog leaves the swatch alone
  // Changes just the dialog's copy; the colour reaches a group or the defaults when ApplyParams
  // reads the controls.
  swatches_[i] = FromQt(chosen);
  Paint(swatch, swatches_[i]);
}

void Tindicators::ShowDefaults() {
  FormBusy = true;
  for (int l = 0; l < 3; ++l) {
    const QSignalBlocker block(List(l));
    List(l)->clear();
    // Rows can be dragged out while they name kinds; ShowChart turns this off for a chart's
    // groups.
    List(l)->setDragEnabled(true);
  }
  EnableControls(false);
  ui->PageControl2->setTabVisible(ui->PageControl2->indexOf(ui->TabSheet1), false);
  // Remembered before the reset, so the second radio button can bring the chart back: from
  // ChartSlot 3 this leaves LastChartSlot 3 and ChartSlot -1.
  if (ChartSlot >= 0) LastChartSlot = ChartSlot;
  ChartSlot = -1;
  setWindowTitle("indicators");
  if (LastChartSlot >= 1 && LastChartSlot <= ChartWindowSlots) {
    ui->RadioButton2->setEnabled(true);
    if (TChartWindow* win = ChartWindows[static_cast<std::size_t>(LastChartSlot)]) {
      // The chart's selection is cleared just when some used group is selected, which spares an
      // untouched chart the call.
      bool any = false;
      for (const _group& g : win->w.groups.groups) any = any || (g.used && g.selected);
      if (any) SelectGroup(win->w, -1, 1, 1);
    }
  }
  ui->RadioButton1->setChecked(true);
  const TIndicatorLists lists = DefaultIndicatorLists();
  for (int l = 0; l < 3; ++l) {
    // With signals blocked, adding rows cannot reach indicator_boxClick; SelectedIndex is reset
    // afterwards.
    const QSignalBlocker block(List(l));
    for (const auto& item : lists[static_cast<std::size_t>(l)]) List(l)->addItem(Q(item.Text));
  }
  SelectedIndex = -1;
  FormBusy = false;
}

void Tindicators::ShowChart(int slot, int group) {
  // Also covers a LastChartSlot of -1 and a slot whose window has gone: the dialog then stays as
  // it is.
  if (slot < 1 || slot > ChartWindowSlots || !ChartWindows[static_cast<std::size_t>(slot)]) return;
  TChartWindow* win = ChartWindows[static_cast<std::size_t>(slot)];
  FormBusy = true;
  for (int l = 0; l < 3; ++l) {
    const QSignalBlocker block(List(l));
    List(l)->clear();
    List(l)->setDragEnabled(false);
  }
  ui->RadioButton2->setChecked(true);
  EnableControls(false);
  ui->PageControl2->setTabVisible(ui->PageControl2->indexOf(ui->TabSheet1), true);
  ChartSlot = slot;
  setWindowTitle(Q("indicators (" + win->Symbol() + ")"));
  for (auto& row : GroupOfItem) row.fill(-1);
  int selList = -1, selPos = -1;
  // selList and selPos receive the place of the wanted group; selList stays negative if no row is
  // to be selected.
  const TIndicatorLists lists = ChartIndicatorLists(win->w.groups, group, selList, selPos);
  for (int l = 0; l < 3; ++l) {
    const QSignalBlocker block(List(l));
    const auto& items = lists[static_cast<std::size_t>(l)];
    // Row and map entry are filled together, so row i of list l always leads to GroupOfItem[l][i].
    // Rows past GroupSlots would have no entry and are left out.
    for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(GroupSlots); ++i) {
      List(l)->addItem(Q(items[i].Text));
      GroupOfItem[static_cast<std::size_t>(l)][i] = items[i].Value;
    }
  }
  // Must be cleared before the row is selected below, or indicator_boxClick would return at once
  // and the parameters would stay empty.
  FormBusy = false;
  if (selList >= 0) {
    // List number and page index are the same here, so the first three pages must keep the order
    // of List. The page comes before the row: its change handler disables the controls, which the
    // row's selection then fills.
    ui->PageControl2->setCurrentIndex(selList);
    List(selList)->setCurrentRow(selPos);  // handled as a click
  }
}

void Tindicators::indicator_boxClick(int list) {
  // SelectedIndex means a group slot while a chart is shown and an indicator kind otherwise. If
  // GroupOfItem[1][2] is 7, row 2 of the volume list gives group 7; with the defaults shown, the
  // row's text is looked up among the long names instead.
  if (FormBusy) return;
  QListWidget* box = List(list);
  const int row = box->currentRow();
  if (row < 0 || box->selectedItems().isEmpty())
    SelectedIndex = -1;
  else if (ChartSlot >= 0)
    SelectedIndex = row < GroupSlots ? GroupOfItem[static_cast<std::size_t>(list)][static_cast<std::size_t>(row)] : -1;
  else
    SelectedIndex = IndicatorKindByName(S(box->item(row)->text()), IndicatorLongNames);
  ShowParams();
  TChartWindow* win = ShownChart();
  // A group already marked in the chart, such as the one the dialog was opened for, is not
  // selected again.
  if (win && SelectedIndex >= 0 && SelectedIndex < GroupSlots &&
      !win->w.groups.groups[static_cast<std::size_t>(SelectedIndex)].selected)
    SelectGroup(win->w, SelectedIndex, 1, 0);
}

void Tindicators::ShowParams() {
  if (ProgramReady) raise();
  TIndicatorParams block = ClearedIndicatorParams();
  int kind = -1;
  TChartWindow* win = ShownChart();
  TIndicatorControls c = ReadControls();
  if (win) {
    c.applyEnabled = c.removeEnabled = true;
    // Here the index is a group slot, and the group supplies both block and kind; in the branch
    // below it is the kind itself.
    if (SelectedIndex >= 0 && SelectedIndex < GroupSlots) {
      const _group& g = win->w.groups.groups[static_cast<std::size_t>(SelectedIndex)];
      block = g.parameters;
      kind = g.kind;
    }
  } else {
    c.applyEnabled = c.removeEnabled = false;
    if (SelectedIndex >= 0 && SelectedIndex < IndicatorParamKinds) {
      block = IndicatorDefaults[static_cast<std::size_t>(SelectedIndex)];
      kind = SelectedIndex;
    }
  }
  // With nothing selected, or a kind below 0, the controls are switched off and the cleared block
  // is not shown.
  if (SelectedIndex < 0 || kind < 0) {
    quorin::EnableControls(c, false);
    WriteControls(c);
    return;
  }
  // The kind decides which controls are usable; the values follow, and a single WriteControls
  // shows both.
  quorin::EnableControls(c, true, kind);
  ShowParamsInControls(c, block);
  WriteControls(c);
}

void Tindicators::ApplyParams(bool toChart, bool asDefault) {
  TIndicatorControls c = ReadControls();
  const TIndicatorParams block = ParamsFromControls(c);
  WriteControls(c);  // the edits an empty text turned into "0"
  TChartWindow* win = ShownChart();
  // Right as it stands for the defaults; for a chart it is a group slot and is exchanged for that
  // group's kind below.
  int kind = SelectedIndex;
  if (win) {
    if (SelectedIndex < 0 || SelectedIndex >= GroupSlots) return;
    kind = win->w.groups.groups[static_cast<std::size_t>(SelectedIndex)].kind;
  }
  // Kept apart because ShowChart rebuilds the lists and reselects the row, which sets
  // SelectedIndex anew.
  const int group = SelectedIndex;
  if (toChart && win && ApplyParamsToGroup(win->w, group, block)) ShowChart(ChartSlot, group);
  // DefaultsPath, if set, takes the place of the configured file.
  if (asDefault) ApplyParamsAsDefault(kind, block, DefaultsPath.empty() ? Paths.IndicatorsConfig : DefaultsPath);
}

void Tindicators::Button2Click() {
  TChartWindow* win = ShownChart();
  if (!win || SelectedIndex < 0) return;
  // The group goes first, then the chart is brought up to date and redrawn, and last the lists are
  // rebuilt, since GroupOfItem still names the removed group.
  RemoveGroup(win->w, SelectedIndex);
  win->setmode();
  ChartRedraw(win->w);
  ShowChart(ChartSlot, -1);
}

void Tindicators::RemoveAllIndicators(int list) {
  TChartWindow* win = ShownChart();
  if (!win || list < 0 || list > 2) return;
  const int count = std::min(List(list)->count(), GroupSlots);
  for (int i = 0; i < count; ++i) {
    // The slots were noted when the list was built, so the loop needs RemoveGroup to leave the
    // other groups where they are. setmode and the redraw wait until all are gone.
    const int group = GroupOfItem[static_cast<std::size_t>(list)][static_cast<std::size_t>(i)];
    if (group >= 0) RemoveGroup(win->w, group);
  }
  win->setmode();
  ChartRedraw(win->w);
  ShowChart(ChartSlot, -1);
}

void Tindicators::ChartShowIndicators() {
  // The request is taken and both globals reset before any check, so one that is turned down is
  // not served later.
  const int slot = IndicatorFormChart, group = IndicatorFormGroup;
  IndicatorFormChart = IndicatorFormGroup = -1;
  if (slot < 1 || slot > ChartWindowSlots || !ChartWindows[static_cast<std::size_t>(slot)]) return;
  TChartWindow* win = ChartWindows[static_cast<std::size_t>(slot)];
  LastChartSlot = slot;
  ui->RadioButton2->setText(Q(win->Symbol() + " Indicators"));
  ui->RadioButton2->setEnabled(true);
  EnableControls(false);
  // Group -1 just announces the chart: the radio button gets its name, the lists stay, and the
  // selection is cleared in the chart shown, which may be another one.
  if (group == -1) {
    if (TChartWindow* shown = ShownChart()) SelectGroup(shown->w, -1, 1, 0);
  } else {
    ui->RadioButton2->setChecked(true);
    ShowChart(slot, group);
  }
}

void Tindicators::ChartClosed() {
  const int closing = IndicatorFormChart;
  // Emptying the slot first makes ShownChart return null for the closing window.
  if (closing >= 1 && closing <= ChartWindowSlots) ChartWindows[static_cast<std::size_t>(closing)] = nullptr;
  if (LastChartSlot >= 0) {
    ui->RadioButton1->setChecked(true);
    ui->RadioButton2->setText("Chart Indicators");
    ui->RadioButton2->setEnabled(false);
    LastChartSlot = -1;
  }
  // There is no comparison with the closing slot: whichever chart closes, a dialog showing a chart
  // goes back to the defaults.
  if (ChartSlot >= 0) {
    ChartSlot = -1;  // the shown chart may be the closing one: not remembered
    ShowDefaults();
    LastChartSlot = -1;
    ui->RadioButton2->setEnabled(false);
  }
  OnWindowVisibilityChanged.Raise(this);
}

void Tindicators::groupupdated() {
  if (ChartSlot >= 0) ShowChart(ChartSlot, -1);
}

// ---- indicator sets ----

void Tindicators::ShowSetPage() {
  ui->Name->setText("Name");
  ui->Name->selectAll();
  // Must follow setText, whose textChanged handler may have just enabled the button. The selected
  // placeholder is replaced by the first key typed.
  ui->Add->setEnabled(false);
  // Keeps the row set below from running ListBox1Click, which would overwrite the name edit.
  const QSignalBlocker block(ui->ListBox1);
  ui->ListBox1->clear();
  for (const std::string& n : LoadIndicatorSetNames()) ui->ListBox1->addItem(Q(n));
  if (TChartWindow* win = ShownChart()) {
    const int set = win->w.groups.setnumber;
    if (set < ui->ListBox1->count()) ui->ListBox1->setCurrentRow(set);
  }
}

void Tindicators::AddClick() {
  TChartWindow* win = ShownChart();
  const std::string name = S(ui->Name->text());
  if (!win || name.empty()) return;
  TStringList names = LoadIndicatorSetNames();
  int i = IndicatorSetPosition(names, name);
  // A known name keeps its number and its file is written over; a new one is added to the stored
  // names and to the list, so that rows and numbers stay together.
  if (i < 0) {
    i = AddIndicatorSetName(name);
    ui->ListBox1->addItem(Q(name));
  }
  try {
    grp_saveall(*win, IndicatorSetFile(i));
  } catch (const std::exception&) {
    // The set's name stays listed; a later Update writes the file.
  }
}

void Tindicators::ListBox1Click() {
  // Qt can keep a current row after the selection is gone, so both are tested.
  const bool selected = ui->ListBox1->currentRow() >= 0 && !ui->ListBox1->selectedItems().isEmpty();
  ui->Button4->setEnabled(selected);
  ui->Button5->setEnabled(selected);
  if (selected) {
    ui->Name->setText(ui->ListBox1->currentItem()->text());
    ui->Add->setText("Update");
  } else {
    ui->Add->setText("Add");
  }
}

void Tindicators::ListBox1DblClick() {
  TChartWindow* win = ShownChart();
  const int i = ui->ListBox1->currentRow();
  if (!win || i < 0) return;
  // The row number picks the file. The load changes the chart's groups, so the lists are built
  // again.
  grp_load(*win, IndicatorSetFile(i));
  ShowChart(ChartSlot, -1);
}

void Tindicators::Button4Click() {
  const int i = ui->ListBox1->currentRow();
  TStringList names = LoadIndicatorSetNames();
  if (!RemoveIndicatorSet(names, i)) return;
  // takeItem hands the item over to the caller, who must delete it. The row goes just when the set
  // was removed, which keeps later rows matched to their numbers.
  delete ui->ListBox1->takeItem(i);
}

void Tindicators::Button5Click() {
  const int i = ui->ListBox1->currentRow();
  TStringList names = LoadIndicatorSetNames();
  if (!MakeIndicatorSetDefault(names, i)) return;
  const QSignalBlocker block(ui->ListBox1);
  // The rows are refilled from names as the call left it, because each row's position is used as
  // its set number.
  ui->ListBox1->clear();
  for (const std::string& n : names) ui->ListBox1->addItem(Q(n));
}

}  // namespace quorin
