// The database filter window: the shown filter's index lists and sectors with their
// industries as two trees with marks; a right click includes or excludes an item. The data
// live in TFilterWindowLogic; the window mirrors them.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "market_data/filterwindowlogic.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class Tsetdata;
}

namespace quorin {

class TCustomCaption;

class Tsetdata : public QWidget {
  Q_OBJECT

 public:
  explicit Tsetdata(QWidget* parent = nullptr);
  ~Tsetdata() override;

  // The missing-file message of the creation (text, title). Unset: a message box.
  static std::function<void(const std::string& text, const std::string& title)> ShowMessage;

  // Fills the set-data operator's filter-window hooks with this window.
  void InstallHooks();

  TFilterWindowLogic& Logic() { return logic_; }
  Ui::Tsetdata* ui() const { return ui_.get(); }
  TCustomCaption* FormCaption() const { return caption_; }

  // The mark drawn on a tree item (fmNone, fmIncluded, fmPartly).
  static std::uint8_t Mark(const QTreeWidgetItem* item);

  // The trees' handlers; the tree is told by its object, the item by its place.
  void Hover(QTreeWidget* tree, QTreeWidgetItem* item);
  void RightClick(QTreeWidget* tree);
  void DoubleClick();
  void ActTableExecute();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillTrees();
  void Redraw();

  std::unique_ptr<Ui::Tsetdata> ui_;
  TCustomCaption* caption_ = nullptr;
  TFilterWindowLogic logic_;
  QTimer statusclear_;
  bool installed_ = false;
};

}  // namespace quorin
