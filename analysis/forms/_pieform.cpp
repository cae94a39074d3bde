/*
 * Shows a pie of how many members of a source satisfy a formula, with stat_ doing the counting and
 * the window only feeding it and drawing the result. A request carries a source and the text of
 * the condition edit into stat_, whose Changed callback leads to UpdateView, which copies status,
 * slices and caption into the widgets. Slice clicks go the other way, through
 * stat_.ApplySliceSelection to the table window's list. That callback is empty until
 * InstallProgramHooks has run, so the window can exist before the rest of the program is wired.
 */
#include "analysis/forms/_pieform.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include "ui__pieform.h"
#include "charting/forms/chartwidget.h"
#include "charting/forms/chartwiring.h"
#include "market_data/_tslist.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/stockdataref.h"
#include "platform/help.h"

namespace quorin {

Tpieform::Tpieform(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tpieform>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setFixedSize(274, 305);
  chart_ = new TChartWidget(this);
  chart_->setObjectName("chart");
  ui->chartArea->layout()->addWidget(chart_);
  TChart& c = chart_->Chart();
  font_.Name = "Arial";
  font_.Size = 12;
  font_.Color = 0xFFFFFF;
  c.Font = &font_;
  c.PaintEnabled = true;
  pie_ = AddSeries<TPieSeries>(c);
  slicePop_ = new QMenu(this);
  slicePop_->setObjectName("SlicePop");
  // Without lists a right click falls back to the group even on a slice. A left click stores the
  // slice in stat_ as well as in the series, and filters the table only if the hook is installed
  // and a formula exists.
  pie_->OnSliceClick = [this](TChart&, TMouseButton button, TShiftState, int x, int y, int slice) {
    if (button == TMouseButton::mbRight) {
      // The green slice's list, the red slice's list, or the group itself outside the slices.
      const TSourceAddress target = slice == 0 && stat_.HasLists   ? stat_.PassingList
                                    : slice == 1 && stat_.HasLists ? stat_.FailingList
                                                                   : stat_.StatisticSource;
      slicePop_->clear();
      ChartSourceMenu(slicePop_, target);
      if (!slicePop_->isEmpty()) slicePop_->popup(chart_->mapToGlobal(QPoint(x, y)));
      return;
    }
    if (button != TMouseButton::mbLeft) return;
    stat_.SelectedSlice = slice;
    pie_->SelectSlice(slice);
    if (stat_.ApplySliceSelection && !StatisticExpression.empty()) stat_.ApplySliceSelection(slice);
    chart_->update();
  };
  connect(ui->condition, &QLineEdit::returnPressed, this, &Tpieform::conditionReturn);
  if (auto* help = findChild<QAbstractButton*>(QStringLiteral("HelpB")))
    connect(help, &QAbstractButton::clicked, this, &Tpieform::HelpBClick);
  // Both callbacks are set before FormCreate starts the refresh, so that stat_ can ask for
  // visibility and report a result from its first run on.
  stat_.Visible = [this] { return isVisible(); };
  stat_.Changed = [this] { UpdateView(); };
  FormCreate();
}

// The refresh is stopped first because the callbacks in stat_ capture this window and UpdateView
// uses widgets that are about to be destroyed.
Tpieform::~Tpieform() { stat_.StopRefresh(); }

void Tpieform::FormCreate() {
  ui->condition->setText(QString::fromStdString(StatisticExpression));
  stat_.StartRefresh();
}

void Tpieform::InstallProgramHooks() {
  // A missing ProgramReady hook counts as ready, so the statistic isn't held back where nobody
  // installs one.
  stat_.ProgramReady = [] { return !SettingsHooks.ProgramReady || SettingsHooks.ProgramReady(); };
  stat_.Streamed = [](const TSourceAddress& source) {
    // One busy operator is enough, either Fetch or Stream. An operator that isn't registered is
    // skipped.
    for (TOperatorKind kind : {TOperatorKind::Fetch, TOperatorKind::Stream})
      if (TSourceOperator* op = RegisteredOperator(kind); op && (op->GetState(source) & StateBusy) != 0) return true;
    return false;
  };
  stat_.ShowWindow = [this] {
    show();
    raise();
  };
  stat_.ApplySliceSelection = [this](int slice) {
    // The source in the table window, its list refilled through the slice's formula.
    OnShowSource.Raise(stat_.StatisticSource, 2, 1, CurrentStockData);
    const std::string filter = TPieStatistic::SliceFilter(slice, StatisticExpression);
    for (tslist* list : SymbolLists) {
      if (list == nullptr || !list->Bound || !SameSource(list->Source, stat_.StatisticSource)) continue;
      list->Filtered = !filter.empty();
      list->Refill(filter);
      break;
    }
  };
  // The first count: the source the program opens with.
  stat_.BinaryStatistic(OpenSource, ui->condition->text().toStdString());
}

void Tpieform::ShowStatistics(const TSourceAddress& address) {
  stat_.ShowStatistics(address, ui->condition->text().toStdString());
}

void Tpieform::ListShown(const TSourceAddress& address) {
  stat_.ListShown(address, ui->condition->text().toStdString());
}

void Tpieform::ClearSelection() {
  // -1 stands for no slice. It must reach both stat_ and the series, or the drawn selection and
  // the stored one would differ.
  stat_.SelectedSlice = -1;
  pie_->SelectSlice(-1);
  chart_->update();
}

void Tpieform::HelpBClick() { ShowHelpTopic("html/6conditions0.htm"); }

void Tpieform::conditionReturn() {
  // Return recounts the same source with the edited formula.
  stat_.BinaryStatistic(stat_.StatisticSource, ui->condition->text().toStdString());
}

void Tpieform::formcaptionRollClick(bool rolled) {
  ui->Panel1->setVisible(!rolled);
  chart_->setVisible(!rolled);
}

void Tpieform::UpdateView() {
  ui->SyntaxStatus->setText(QString::fromStdString(stat_.SyntaxStatus));
  ui->SyntaxStatus->setStyleSheet(stat_.SyntaxValid ? "color: rgb(0,128,0)" : "color: rgb(255,0,0)");
  // Until lists exist the old slices and caption stay, while the syntax status above is refreshed
  // on every call.
  if (stat_.HasLists) {
    stat_.FillPie(*pie_);
    ui->formcaption->setText(QString::fromStdString(stat_.Caption));
    // The program's caption bar shows the window title.
    if (!stat_.Caption.empty()) setWindowTitle(QString::fromStdString(stat_.Caption));
  }
  chart_->update();
}

}  // namespace quorin
