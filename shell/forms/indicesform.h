// The indices panel: a thin caption-less stay-on-top strip with one index tile per market
// index (name, last value, change). The user picks the indexes shown (Configuration/
// indices.cfg); the main window refreshes the tiles when new index quotes arrive.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "market_data/datatypes.h"
#include "market_data/sources.h"

class QMenu;
class QAction;

namespace Ui {
class TIndicesForm;
}

namespace quorin {

class TIndicePanel;

class TIndicesForm : public QWidget {
  Q_OBJECT

 public:
  // configPath: indices.cfg (Paths.IndicesConfig in the program).
  explicit TIndicesForm(std::string configPath, QWidget* parent = nullptr);
  ~TIndicesForm() override;

  // The tiles, one per index, tag = index number; owned by the window.
  std::vector<TIndicePanel*> IndexTiles;
  TWordList VisibleIndices;
  QMenu* IPop = nullptr;
  QMenu* IndicesMenu = nullptr;  // "Indices" inside IPop
  QAction* HideIndices = nullptr;
  QAction* StayOnTop = nullptr;
  QMenu* SymPop = nullptr;

  // Fills SymPop with the menu of a source (the quick actions' BuildSourcePopupMenu).
  std::function<void(QMenu*, const TSourceAddress&)> BuildSourceMenu;

  // Toggles index i as its menu item does: one index always stays.
  void ToggleIndex(int index);
  // Index stock of a right-clicked tile name; the popup then opens for IndexSource.
  void ShowTilePopup(int index, const QPoint& globalPos, bool open = true);

 public slots:
  void FormCreate();
  void RefreshTiles();
  void FormHide();
  void ArrangeTiles();

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose: hides
  void showEvent(QShowEvent* event) override;

 private:
  bool placed_ = false;  // placed once: a stored place or the first one

 protected:
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefreshOnce();
  std::unique_ptr<Ui::TIndicesForm> ui;
  std::string configPath_;
  std::vector<QAction*> indexItems_;
  bool firstRefresh_ = true;
};

}  // namespace quorin
