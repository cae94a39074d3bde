/*
 * Shows the timeframe choices as a list of check boxes and passes the complete set of ticks on
 * whenever an item changes.
 */
#include "charting/forms/timeframedialog.h"

#include <vector>

#include "charting/forms/qimagesurface.h"
#include "charting/timeframechoices.h"
#include "ui_timeframedialog.h"

namespace quorin {

Ttimeframedialog::Ttimeframedialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Ttimeframedialog>()) {
  ui->setupUi(this);
  setFixedSize(size());
  connect(ui->OK, &QPushButton::clicked, this, &QDialog::accept);
  // The list is filled before itemChanged is connected, so building it does not report choices.
  FormCreate();
  connect(ui->TimeFrameBox, &QListWidget::itemChanged, this, &Ttimeframedialog::TimeFrameBoxClickCheck);
}

Ttimeframedialog::~Ttimeframedialog() = default;

void Ttimeframedialog::FormCreate() {
  // Clearing first keeps a repeated call from doubling the rows.
  ui->TimeFrameBox->clear();
  for (const std::string& label : TimeframeChoiceItems()) {
    auto* item = new QListWidgetItem(TextToQString(label), ui->TimeFrameBox);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void Ttimeframedialog::TimeFrameBoxClickCheck(QListWidgetItem*) {
  // Position i stands for entry i of TimeframeChoiceItems, so the row order must stay unchanged.
  std::vector<bool> ticked;
  for (int i = 0; i < ui->TimeFrameBox->count(); ++i)
    ticked.push_back(ui->TimeFrameBox->item(i)->checkState() == Qt::Checked);
  SetTimeframeChoices(ticked);
}

}  // namespace quorin
