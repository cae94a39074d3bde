#include "components/widgets/TrayIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support_gui/gui_environment.h"

namespace quorin {
namespace {

struct AreaCall {
  char op;  // 'A'dd, 'M'odify, 'D'elete
  std::string tip;
  // QIcon's cache key stands for the picture: copies of an icon share it until one of them is
  // changed, so equal keys mean the same picture was passed on.
  qint64 icon;
  bool operator==(const AreaCall&) const = default;
};

// Records what the icon asks of the notification area; the log outlives the icon.
class RecordingArea : public TNotificationArea {
 public:
  // The icon owns this area and destroys it with itself. Sharing the log lets a test still read
  // the delete request afterwards.
  explicit RecordingArea(std::shared_ptr<std::vector<AreaCall>> log) : log_(std::move(log)) {}
  bool Add(const TNotifyIconData& data) override { return Record('A', data); }
  bool Modify(const TNotifyIconData& data) override { return Record('M', data); }
  bool Delete(const TNotifyIconData& data) override { return Record('D', data); }

 private:
  // Reports success for each request, so these tests follow the path on which the area accepts the
  // icon.
  bool Record(char op, const TNotifyIconData& data) {
    log_->push_back({op, data.tip, data.icon.cacheKey()});
    return true;
  }
  std::shared_ptr<std::vector<AreaCall>> log_;
};

// Each call makes a new pixmap, so two icons have different cache keys even when they have the
// same colour.
QIcon FilledIcon(Qt::GlobalColor colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

class TrayIconTest : public ::testing::Test {
 protected:
  // Must stay declared before the tray, whose initialiser passes the log on: members are
  // initialised in the order of their declaration.
  std::shared_ptr<std::vector<AreaCall>> log = std::make_shared<std::vector<AreaCall>>();
  std::unique_ptr<TTrayIcon> tray = std::make_unique<TTrayIcon>(std::make_unique<RecordingArea>(log));

  // Joins the operation letters in call order: adding, then changing the icon and the tip, reads
  // "AMM".
  std::string Ops() const {
    std::string ops;
    for (const AreaCall& call : *log) ops += call.op;
    return ops;
  }
};

TEST_F(TrayIconTest, StartsInactiveWithAnEmptyIcon) {
  EXPECT_FALSE(tray->Active());
  EXPECT_FALSE(tray->ShowDesigning());
  EXPECT_TRUE(tray->Icon().isNull());
  EXPECT_EQ(tray->ToolTip(), "");
  EXPECT_EQ(tray->PopupMenu(), nullptr);
  EXPECT_TRUE(log->empty());
}

TEST_F(TrayIconTest, ToolTipIsCutToSixtyTwoCharacters) {
  struct Case {
    std::size_t length;
    std::size_t stored;
  };
  // The lengths lie on both sides of the limit: 63 loses one character, 62 is kept whole.
  for (const Case c : {Case{80, 62}, Case{63, 62}, Case{62, 62}, Case{10, 10}}) {
    SCOPED_TRACE(c.length);
    std::string tip;
    // Running through the alphabet makes the characters differ by position, so the comparison also
    // shows that the tip is cut at its end.
    for (std::size_t i = 0; i < c.length; ++i) tip += static_cast<char>('a' + i % 26);
    tray->SetToolTip(tip);
    EXPECT_EQ(tray->ToolTip(), tip.substr(0, c.stored));
  }
  EXPECT_TRUE(log->empty()) << "an inactive icon is not touched";
}

TEST_F(TrayIconTest, SettingActiveTwiceChangesNothing) {
  tray->SetToolTip("Quorin");
  tray->SetActive(true);
  tray->SetActive(true);
  EXPECT_TRUE(tray->Active());
  // The second call must not add the icon again, just as the second deactivation below must not
  // ask for another delete.
  EXPECT_EQ(Ops(), "A");
  tray->SetActive(false);
  tray->SetActive(false);
  EXPECT_FALSE(tray->Active());
  EXPECT_EQ(Ops(), "AD");
}

TEST_F(TrayIconTest, IconChangedWhileInactiveIsNotAdded) {
  const QIcon red = FilledIcon(Qt::red);
  tray->SetIcon(red);
  EXPECT_TRUE(log->empty());
  EXPECT_EQ(tray->Icon().cacheKey(), red.cacheKey());

  tray->SetToolTip("Quorin");
  tray->SetActive(true);
  ASSERT_EQ(log->size(), 1u);
  // The single add request carries the picture and the tip that were set while the icon was
  // inactive, so no modify has to follow.
  EXPECT_EQ(log->back(), (AreaCall{'A', "Quorin", red.cacheKey()}));
}

TEST_F(TrayIconTest, ChangesWhileActiveUpdateTheShownIcon) {
  tray->SetToolTip("Quorin");
  tray->SetActive(true);
  const QIcon blue = FilledIcon(Qt::blue);
  tray->SetIcon(blue);
  // The area receives the cut tip, 62 of the 70 characters, together with the picture set before
  // it.
  tray->SetToolTip(std::string(70, 'x'));
  ASSERT_EQ(Ops(), "AMM");
  EXPECT_EQ((*log)[1], (AreaCall{'M', "Quorin", blue.cacheKey()}));
  EXPECT_EQ((*log)[2], (AreaCall{'M', std::string(62, 'x'), blue.cacheKey()}));
}

TEST_F(TrayIconTest, IconKeepsItsOwnCopyOfThePicture) {
  QIcon picture = FilledIcon(Qt::red);
  tray->SetIcon(picture);
  const qint64 kept = tray->Icon().cacheKey();
  // QIcon shares its data between copies, and adding a pixmap detaches the caller's icon. The kept
  // icon must still have its old key and its one size, without the 32 by 32 picture.
  picture.addPixmap(QPixmap(32, 32));
  EXPECT_EQ(tray->Icon().cacheKey(), kept);
  EXPECT_EQ(tray->Icon().availableSizes().size(), 1);
}

TEST_F(TrayIconTest, AddingWithoutATipSetsTheTipAgainAfterwards) {
  tray->SetActive(true);
  EXPECT_EQ(Ops(), "A");
  // The repeat of the tip is a posted event, so it appears only after this flush, as one modify
  // request after the add.
  QCoreApplication::sendPostedEvents(tray.get());
  EXPECT_EQ(Ops(), "AM");
  QCoreApplication::sendPostedEvents(tray.get());
  EXPECT_EQ(Ops(), "AM") << "the tip is set again once, not in a loop";
}

TEST_F(TrayIconTest, AddingWithATipPostsNothing) {
  tray->SetToolTip("Quorin");
  tray->SetActive(true);
  QCoreApplication::sendPostedEvents(tray.get());
  EXPECT_EQ(Ops(), "A");
}

TEST_F(TrayIconTest, PostedTipAfterTheIconIsGoneIsDropped) {
  tray->SetActive(true);
  tray.reset();
  // Destroying a QObject discards the events still posted to it. The log therefore ends with the
  // delete, and no modify follows for an icon that is gone.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Ops(), "AD");
}

TEST_F(TrayIconTest, DestroyingRemovesOnlyAShownIcon) {
  tray->SetShowDesigning(true);
  EXPECT_TRUE(tray->ShowDesigning());
  tray.reset();
  EXPECT_TRUE(log->empty()) << "there is no design mode, so ShowDesigning shows nothing";

  log->clear();
  // The second icon writes to the same log, which the first one must have left empty. Only this
  // one was activated, so only its destruction asks for a delete.
  auto shown = std::make_unique<TTrayIcon>(std::make_unique<RecordingArea>(log));
  shown->SetToolTip("Quorin");
  shown->SetActive(true);
  shown.reset();
  EXPECT_EQ(Ops(), "AD");
}

TEST_F(TrayIconTest, MouseMessagesReachTheirEvents) {
  int clicks = 0, doubleClicks = 0;
  std::optional<QPoint> rightAt;
  Qt::MouseButton rightButton = Qt::NoButton;
  TTrayIcon* sender = nullptr;
  tray->OnClick = [&](TTrayIcon* s) { ++clicks, sender = s; };
  tray->OnDblClick = [&](TTrayIcon* s) { ++doubleClicks, sender = s; };
  tray->OnRightClick = [&](TTrayIcon* s, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    sender = s, rightButton = button, rightAt = QPoint(x, y);
  };

  tray->TrayMessage(tmLeftButtonUp, QPoint(1, 2));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, tray.get());
  tray->TrayMessage(tmLeftDoubleClick, QPoint(1, 2));
  EXPECT_EQ(doubleClicks, 1);
  // Cleared so that the check below proves the right click passed the sender, which the earlier
  // clicks had already set.
  sender = nullptr;
  tray->TrayMessage(tmRightButtonUp, QPoint(40, 50));
  EXPECT_EQ(sender, tray.get());
  EXPECT_EQ(rightButton, Qt::RightButton);
  EXPECT_EQ(rightAt, QPoint(40, 50));
  // Message numbers other than the handled ones must not be taken for a click or a double click.
  for (unsigned other : {512u, 513u, 516u, 518u}) tray->TrayMessage(other, QPoint());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(doubleClicks, 1);
}

TEST_F(TrayIconTest, UnboundEventsAreSkipped) {
  // Nothing is bound, so the icon must test each handler before calling it. Mouse messages also
  // make no request to the area.
  tray->TrayMessage(tmLeftButtonUp, QPoint());
  tray->TrayMessage(tmLeftDoubleClick, QPoint());
  tray->TrayMessage(tmRightButtonUp, QPoint());
  EXPECT_TRUE(log->empty());
}

TEST_F(TrayIconTest, RightClickOpensThePopupMenuBeforeTheEvent) {
  QMenu menu;
  menu.addAction(QStringLiteral("Open"));
  tray->SetPopupMenu(&menu);
  bool menuWasOpen = false;
  tray->OnRightClick = [&](TTrayIcon*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    // Runs inside the event, so it sees whether the menu is already up. Opening the menu must not
    // wait for it to close, since the test closes it only after TrayMessage has returned.
    menuWasOpen = menu.isVisible();
  };
  tray->TrayMessage(tmRightButtonUp, QPoint(30, 30));
  EXPECT_TRUE(menuWasOpen);
  menu.close();
}

TEST_F(TrayIconTest, DestroyedPopupMenuIsForgotten) {
  auto menu = std::make_unique<QMenu>();
  tray->SetPopupMenu(menu.get());
  EXPECT_EQ(tray->PopupMenu(), menu.get());
  // The caller owns the menu and may destroy it first. The icon must notice this and answer null,
  // and a right click then skips the menu but still fires its event.
  menu.reset();
  EXPECT_EQ(tray->PopupMenu(), nullptr);
  bool rightClicked = false;
  tray->OnRightClick = [&](TTrayIcon*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { rightClicked = true; };
  tray->TrayMessage(tmRightButtonUp, QPoint());
  EXPECT_TRUE(rightClicked);
}

// The desktop's own notification area, which the offscreen platform does not have: the
// component's state must hold all the same.
TEST(TrayIconOnDesktopTest, KeepsItsStateWithoutANotificationArea) {
  TTrayIcon tray;
  tray.SetIcon(FilledIcon(Qt::green));
  tray.SetToolTip(std::string(80, 'q'));
  tray.SetActive(true);
  QCoreApplication::sendPostedEvents(&tray);
  EXPECT_TRUE(tray.Active());
  EXPECT_EQ(tray.ToolTip(), std::string(62, 'q'));
  tray.SetActive(false);
  EXPECT_FALSE(tray.Active());
}

}  // namespace
}  // namespace quorin
