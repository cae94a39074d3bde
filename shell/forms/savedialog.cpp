/*
 * Asks for a name and a place in the tree under which a list is saved as a new one. Prepare
 * remembers the list and fills the widgets, the slots keep Target and the Save button in step with
 * the user's choice, and Finish saves or drops the result. Filling and correcting the tree raises
 * the same signals as the user does, so updating_ is set around those changes and the slots ignore
 * them.
 */
#include "shell/forms/savedialog.h"

#include <QCursor>
#include <QMenu>
#include <QTreeWidget>

#include "market_data/SourceProvider.h"
#include "shell/explorerlogic.h"
#include "shell/forms/sourceexplorer.h"
#include "shell/quickactions.h"
#include "ui_savedialog.h"

namespace quorin {

Tsavedialog::Tsavedialog(TQuickActions& actions, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::Tsavedialog>()), actions_(actions) {
  ui_->setupUi(this);
  pop = new QMenu(this);
  connect(ui_->name, &QLineEdit::textChanged, this, &Tsavedialog::nameChange);
  connect(ui_->names, &QTreeWidget::itemSelectionChanged, this, &Tsavedialog::namesChange);
  connect(ui_->names, &QTreeWidget::itemChanged, this, &Tsavedialog::namesEdited);
  connect(ui_->names, &QWidget::customContextMenuRequested, this, &Tsavedialog::popPopup);
  connect(ui_->save, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui::Tsavedialog to delete it.
Tsavedialog::~Tsavedialog() = default;

bool Tsavedialog::Prepare(int listNumber) {
  if (!State.Remember(listNumber)) return false;
  ClearSource(Target);
  updating_ = true;
  FillTreeWidget(ui_->names, BuildExplorerRows(0));
  updating_ = false;
  ui_->name->setText(CodePageToQString(State.ListName()));
  // setText reports a change only when the text differs. With the same name as last time no signal
  // comes, and the button would not follow the cleared Target.
  nameChange();
  return true;
}

bool Tsavedialog::Finish(bool saved) {
  // Save is not called at all after a cancel, while the remembered list is forgotten in either
  // case.
  const bool made = saved && State.Save(Target, QStringToCodePage(ui_->name->text()));
  State.Forget();
  return made;
}

void Tsavedialog::OnSaveListAs(int listNumber) {
  if (!Prepare(listNumber)) return;
  Finish(exec() == QDialog::Accepted);
}

bool Tsavedialog::SaveEnabled() const { return ui_->save->isEnabled(); }

void Tsavedialog::SelectNode(const TSourceAddress& address) {
  if (QTreeWidgetItem* item = FindTreeItem(ui_->names, address, false)) ui_->names->setCurrentItem(item);
}

void Tsavedialog::SetName(const std::string& text) { ui_->name->setText(CodePageToQString(text)); }

void Tsavedialog::nameChange() { ui_->save->setEnabled(SaveAsEnabled(Target, QStringToCodePage(ui_->name->text()))); }

void Tsavedialog::namesChange() {
  if (updating_) return;
  Target = ItemAddress(ui_->names->currentItem());
  nameChange();
}

void Tsavedialog::namesEdited(QTreeWidgetItem* item, int) {
  if (updating_ || !item) return;
  const TSourceAddress a = ItemAddress(item);
  const std::string text = QStringToCodePage(item->text(0));
  // itemChanged also comes for changes that leave the caption alone; only a different text is a
  // rename.
  if (text == ExplorerNodeCaption(a)) return;
  updating_ = true;
  // A refused rename puts the old caption back. Without updating_ that setText would enter this
  // slot again.
  if (!RenameExplorerNode(a, text)) item->setText(0, CodePageToQString(ExplorerNodeCaption(a)));
  updating_ = false;
}

void Tsavedialog::popPopup(const QPoint& pos) {
  SharedSources.Selection.Init();
  QTreeWidgetItem* item = ui_->names->itemAt(pos);
  TSourceAddress address;
  if (item) address = ItemAddress(item);
  pop->clear();
  for (const TSourceMenuItem& m : actions_.BuildSourcePopupMenu(address, item != nullptr)) {
    QAction* a = pop->addAction(CodePageToQString(m.Caption));
    a->setVisible(m.Visible);
    // The number is copied because m is gone by the time the user picks the entry.
    const int action = m.Action;
    connect(a, &QAction::triggered, this, [this, action] { actions_.Execute(action); });
  }
  // isEmpty() counts visible actions only, so a menu with nothing but hidden entries does not
  // open.
  if (!pop->isEmpty()) pop->popup(QCursor::pos());
}

void Tsavedialog::AddNode(const TSourceAddress& address, bool edit) {
  updating_ = true;
  QTreeWidgetItem* item = FindTreeItem(ui_->names, address, true);
  updating_ = false;
  if (!edit || !item) return;
  show();
  raise();
  // updating_ is off again here, so selecting the node also makes it the Target through
  // namesChange.
  ui_->names->setCurrentItem(item);
  ui_->names->editItem(item);
}

void Tsavedialog::RemoveNode(const TSourceAddress& address) {
  // A node the tree does not show needs no removal and no menu update.
  if (!FindTreeItem(ui_->names, address, false)) return;
  updating_ = true;
  RemoveTreeItem(ui_->names, address);
  updating_ = false;
  if (actions_.Hooks.UpdateExplorerMenu) actions_.Hooks.UpdateExplorerMenu(this);
}

}  // namespace quorin
