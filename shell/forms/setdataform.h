// The database filter window: the shown filter's index lists and sectors with their
// industries as two trees with marks; a right click includes or excludes an item. The data
// live in TFilterWindowLogic; the window mirrors them.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "market_data/_setdataoperator.h"
#include "market_data/filterwindowlogic.h"

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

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
  // The date label: the Preferences window.
  void lupdClick();
  // The window's own surface: the Open Table button hides; a release shows the help topic.
  void FormMouseMove();
  void FormMouseUp();
  // The caption bar's picture and the current source follow the window's activation.
  void FormActivate();
  void FormDeactivate();
  // OnUpdateFilterMenu: setdatabar offers the update or its halt, as the update runs or not.
  void OnUpdateMenuEvent2();
  // setdatabar's two items, "&Update stock Data" and "Ha&lt Database Update".
  QToolButton* SetDataBarItem(int i) const { return i == 0 ? updateItem_ : haltItem_; }

  // The help topic of the window.
  static constexpr const char* HelpTopic = "html/1filter.htm";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillTrees();
  void PlaceFirstTime();
  void Redraw();
  void BuildSetDataBar();
  void StartDrag(QTreeWidget* tree);
  // A left click on an item's mark: the same include or exclude as a right click.
  bool MarkClicked(QTreeWidget* tree, const QPoint& pos);

  std::unique_ptr<Ui::Tsetdata> ui_;
  TCustomCaption* caption_ = nullptr;
  TFilterWindowLogic logic_;
  QTimer statusclear_;
  bool installed_ = false;
  QWidget* setdatabar_ = nullptr;  // on a hidden panel: never visible itself
  QToolButton* updateItem_ = nullptr;
  QToolButton* haltItem_ = nullptr;
  QTreeWidget* pressedTree_ = nullptr;  // a drag may start from it
  QPoint pressPos_;
  bool placed_ = false;  // the first showing places the window unless a stored place did
};

// The program's filter window: created (before the set-data operator, which shows the active
// filter in it), its hooks bound, and the filters' formula criterion bound to the formula
// engine. The assembly calls it once and owns the window.
Tsetdata* CreateFilterWindow(QWidget* parent = nullptr);
// FilterHooks.FormulaIsTrue := the formula engine over the database fields (no intraday buffer).
void InstallFilterFormula();
// The "Wait for" alert of a download request: a chart event without criteria on the stock,
// whose action opens the chart (SetDataHooks.CreateWaitAlert, bound by InstallHooks).
void FileWaitAlert(const TWaitAlert& alert);
// The Preferences' events reach the shell's hub: OnQuoteSupportChanged, OnEditDefaultReaction,
// whether start-up part 1 runs, and OnSaveSettings saving the keys no control writes. Tsetdata::InstallHooks binds them on the program's
// Preferences window.
class Tsettingsform;
void BindPreferencesHooks(Tsettingsform& preferences);

}  // namespace quorin
