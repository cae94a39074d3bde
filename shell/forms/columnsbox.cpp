/*
 * Shows one group of column kinds as a check list built from the box's own copy of a setup.
 * ShowGroup stores the copy and fills the list, a click on a group refills it from that copy, and
 * a user's tick goes out through OnTick, whose receiver can read the list with Choices.
 */
#include "shell/forms/columnsbox.h"

#include <QEvent>

#include "shell/forms/formtext.h"
#include "ui_columnsbox.h"

namespace quorin {

Tcolumnsbox::Tcolumnsbox(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tcolumnsbox>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  ClearColumnSetup(Setup);
  for (const TColumnGroup& g : ColumnGroups) ui->tili->addItem(ShellQString(g.Caption));
  connect(ui->tili, &QListWidget::itemClicked, this, &Tcolumnsbox::tiliClick);
  connect(ui->columnbox, &QListWidget::itemChanged, this, &Tcolumnsbox::columnboxClickCheck);
}

Tcolumnsbox::~Tcolumnsbox() = default;

void Tcolumnsbox::ShowGroup(const TColumnSetup& setup, int group) {
  Setup = setup;
  FillGroup(group);
  show();
}

void Tcolumnsbox::FillGroup(int group) {
  group_ = group;
  // Filling the list emits itemChanged as well; the flag keeps columnboxClickCheck from reporting
  // those changes as ticks by the user.
  filling_ = true;
  ui->tili->setCurrentRow(group);
  ui->columnbox->clear();
  for (const TColumnChoice& c : ColumnGroupChoices(Setup, group)) {
    auto* item = new QListWidgetItem(ShellQString(c.Caption), ui->columnbox);
    // The kind travels with the item, so Choices can return it without looking the row up in the
    // setup again.
    item->setData(Qt::UserRole, c.Kind);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(c.Ticked ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
}

std::vector<TColumnChoice> Tcolumnsbox::Choices() const {
  std::vector<TColumnChoice> choices;
  for (int i = 0; i < ui->columnbox->count(); ++i) {
    const QListWidgetItem* item = ui->columnbox->item(i);
    choices.push_back({item->data(Qt::UserRole).toInt(), ShellText(item->text()), item->checkState() == Qt::Checked});
  }
  return choices;
}

void Tcolumnsbox::tiliClick(QListWidgetItem* item) {
  if (item != nullptr) FillGroup(ui->tili->row(item));
}

void Tcolumnsbox::columnboxClickCheck(QListWidgetItem*) {
  if (filling_) return;
  if (OnTick) OnTick(this);
}

void Tcolumnsbox::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // ActivationChange arrives on gaining the focus too, hence the isActiveWindow test.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) hide();
}

}  // namespace quorin
