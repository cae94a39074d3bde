// The status window: the last activity lines, the recently used sources and the running
// operations, in a narrow always-on-top tool window. The main window feeds the three lists
// (AddActivity, SourceVisited, OperatorStateChanged); the window's own handlers act on them.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "market_data/sources.h"
#include "shell/statuslogic.h"

class QMenu;
class QTimer;
class QTreeWidgetItem;
class QListWidgetItem;
class QIcon;

namespace Ui {
class Tstatusform;
}

namespace quorin {

class TCustomCaption;

class Tstatusform : public QWidget {
  Q_OBJECT

 public:
  explicit Tstatusform(QWidget* parent = nullptr);
  ~Tstatusform() override;

  TCustomCaption* FormCaption = nullptr;  // "Status"; close and roll-up buttons
  QMenu* histpop = nullptr;
  QMenu* actPop = nullptr;
  QTimer* BlinkTimer = nullptr;

  // What the quick actions offer (installed by the shell): the source menu of an address, a
  // quick action run on CurrentSource, and the picture of a source image number.
  std::function<void(QMenu*, const TSourceAddress&)> BuildSourceMenu;
  std::function<void(int action)> ExecuteQuickAction;
  std::function<QIcon(int image)> SourceIcon;

  // The main window's feeds.
  void AddActivity(const std::string& statusWindowText);
  void SourceVisited(const TSourceAddress& address, const std::string& caption);
  void OperatorStateChanged();

  // The lists as shown: recent sources with the image each shows now, and operations.
  const std::vector<TRecentSource>& RecentSources() const { return recent_; }
  std::vector<int> RecentImages() const;
  std::vector<TActiveOperation> ShownOperations() const;
  bool CaptionActive() const { return captionActive_; }

 public slots:
  void histpopPopup();
  void actPopPopup();
  void sourcehistoryDblClick();
  void FormActivate();
  void FormDeactivate();
  void FormHide();
  void BlinkTimerTimer();
  void SelectRecent(int row);
  void SelectOperation(int row);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowImage(QTreeWidgetItem* item, int image);
  bool RecentAt(const QPoint& viewportPos, TSourceAddress& address) const;
  std::unique_ptr<Ui::Tstatusform> ui;
  TStringList activity_;
  std::vector<TRecentSource> recent_;
  std::vector<TActiveOperation> operations_;
  bool blinkOn_ = false;
  bool captionActive_ = false;
};

}  // namespace quorin
