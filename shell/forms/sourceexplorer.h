// The source explorer: one window per root that has one, showing the root's nodes as a tree
// and, in list mode, the contents of the selected node. Every decision is taken by
// shell/explorerlogic and shell/quickactions; the window mirrors the tree files and hands
// the user's clicks, drags, edits and keys to them.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "market_data/sources.h"
#include "shell/explorerlogic.h"

class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class TSource;
}

namespace quorin {

class TQuickActions;
class TCustomCaption;

// Windows-1252 bytes to and from the text of a control.
QString CodePageToQString(const std::string& text);
std::string QStringToCodePage(const QString& text);

// The address a tree row carries (a cleared address for none).
TSourceAddress ItemAddress(const QTreeWidgetItem* item);
// Fills a tree view with rows (their address copies, captions and images).
void FillTreeWidget(QTreeWidget* tree, const std::vector<TExplorerRow>& rows);
// The row of an address in a tree view filled from the root's rows; missing rows are created
// on the way when create is set. Null when not found.
QTreeWidgetItem* FindTreeItem(QTreeWidget* tree, const TSourceAddress& address, bool create);
// Deletes the row and renumbers the address copies of its later siblings and their rows below.
void RemoveTreeItem(QTreeWidget* tree, const TSourceAddress& address);

class TSource : public QWidget {
  Q_OBJECT

 public:
  TSource(TQuickActions& actions, QWidget* parent = nullptr);
  ~TSource() override;

  std::uint8_t RootIndex = 0;
  int ListWidth = 600;
  int BarWidth = 40;
  TSourceAddress SelectedSource;
  bool SelectionChanged = false;
  bool Filling = false;
  // The symbol list bound while the list shows a stock list; 255 = none.
  int ListNumber = 255;
  TCustomCaption* FormCaption = nullptr;

  void Init(int rootIndex);
  void BuildTree(QTreeWidget* tree = nullptr);
  QTreeWidgetItem* FindNode(const TSourceAddress& address, bool create);
  // The hub's entry points.
  void AddNode(const TSourceAddress& address, bool edit);
  void RemoveNode(const TSourceAddress& address);
  void RenameNode(const TSourceAddress& address, bool create);
  void ContentsChanged(const TSourceAddress& address, std::uint8_t flags, const TFixedWordList& stocks);
  void MarkActiveFilter(const TSourceAddress& address);
  void StartRename(const TSourceAddress& address);

  void ShowContents(const TSourceAddress& address);
  void ShowCountText();
  void SetMode(bool listMode);
  bool ListMode() const { return listMode_; }
  void BuildQuickBar();
  void OnUpdateMenuEvent();
  void WriteMenu(bool execute);
  void LoadState();
  void SaveState();

  // Performs the drop of the current drag (SharedSources.DragSource and DragList) at a point of
  // the tree's or the list's viewport, as a drop there does; false when it is refused.
  bool DropAt(QObject* viewport, const QPoint& pos);
  QTreeWidget* Tree() const;
  QListWidget* List() const;
  // The state image of a tree row: 1 marks the active database filter.
  static int StateImage(const QTreeWidgetItem* item);
  QToolBar* QuickBar() const { return quickmenu_; }
  // The bar's shown items (2k start, 2k + 1 stop of pair k), for tests and tooltips.
  std::vector<int> ShownBarItems() const { return shownItems_; }
  std::string StatusText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;  // FormActivate / FormDeactivate
  void showEvent(QShowEvent* event) override;

 private slots:
  void namesChange();
  void namesDblClick();
  void namesEdited(QTreeWidgetItem* item, int column);
  void listEdited(QListWidgetItem* item);
  void ListPopPopup(const QPoint& pos);
  void CheckMouseOverListTimer();
  void FormCaptionSaveClick();

 private:
  void namesMouseMove(const QPoint& pos);
  void namesMouseDown(QObject* from, const QPoint& pos);
  bool listKeyDown(QObject* from, QKeyEvent* event);
  TSourceAddress DropTarget(QObject* over, const QPoint& pos) const;
  void FillList(const std::vector<TExplorerListItem>& items);
  std::vector<TExplorerListItem> ListItems() const;
  void SetEditable(QTreeWidgetItem* item);
  void ReleaseSymbolList();
  void FillStocks();

  std::unique_ptr<Ui::TSource> ui_;
  TQuickActions& actions_;
  QToolBar* quickmenu_ = nullptr;
  QMenu* ListPop = nullptr;
  bool placed_ = false;  // has a stored or a first place
  QTimer CheckMouseOverList;
  std::vector<int> shownItems_;
  bool listMode_ = false;
  bool updatingTree_ = false;
  QPoint MousePos;
  QPoint pressPos_;
  bool pressed_ = false;
};

}  // namespace quorin
