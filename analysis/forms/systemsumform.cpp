/*
 * Builds the tool window from its Ui class; the destructor sits here, where that class is
 * complete.
 */
#include "analysis/forms/systemsumform.h"

#include "ui_systemsumform.h"

namespace quorin {

TSystemSummaryForm::TSystemSummaryForm(QWidget* parent)
    : QWidget(parent, Qt::Tool), ui(std::make_unique<Ui::TSystemSummaryForm>()) {
  ui->setupUi(this);
}

TSystemSummaryForm::~TSystemSummaryForm() = default;

}  // namespace quorin
