// "Save as...": the stocks a table window shows become a new list under a chosen portfolio
// of root 0. The decisions are shell/savedialoglogic's; the tree is the explorer's rows.
#pragma once

#include <QDialog>
#include <memory>

#include "market_data/sources.h"
#include "shell/savedialoglogic.h"

class QMenu;
class QTreeWidgetItem;

namespace Ui {
class Tsavedialog;
}

namespace quorin {

class TQuickActions;

class Tsavedialog : public QDialog {
  Q_OBJECT

 public:
  Tsavedialog(TQuickActions& actions, QWidget* parent = nullptr);
  ~Tsavedialog() override;

  TSaveAsState State;
  TSourceAddress Target;

  // The OnSaveListAs handler: Prepare, the modal dialog, Finish.
  void OnSaveListAs(int listNumber);
  // Remembers the list and its stocks and fills the tree and the name; false without a list.
  bool Prepare(int listNumber);
  // After the dialog: saves when it was closed with "Save". True when a list was made.
  bool Finish(bool saved);

  void AddNode(const TSourceAddress& address, bool edit);
  void RemoveNode(const TSourceAddress& address);
  bool SaveEnabled() const;
  void SelectNode(const TSourceAddress& address);
  void SetName(const std::string& text);

 private slots:
  void nameChange();
  void namesChange();
  void namesEdited(QTreeWidgetItem* item, int column);
  void popPopup(const QPoint& pos);

 private:
  std::unique_ptr<Ui::Tsavedialog> ui_;
  TQuickActions& actions_;
  QMenu* pop = nullptr;
  bool updating_ = false;
};

}  // namespace quorin
