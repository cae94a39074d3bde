// The main menu's keys: application-wide, Ctrl+E on Alerts only, and the symbol box never keeps them.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QApplication>

#include "shell/forms/_master.h"
#include "tests/shell/shell_fixture.h"

namespace quorin::test {
namespace {

class MasterShortcutsTest : public SmallDatabaseTest {
 protected:
  TManualScheduler scheduler_;
  TScopedScheduler scoped_{scheduler_};
};

TEST_F(MasterShortcutsTest, TheSymbolBoxLeavesTheMenuKeysToTheMenu) {
  Tmaster master;
  auto* smb = master.findChild<QLineEdit*>("smb");
  ASSERT_NE(smb, nullptr);
  struct Case {
    Qt::Key key;
    bool menu;
  };
  const Case cases[] = {{Qt::Key_E, true}, {Qt::Key_F, true}, {Qt::Key_D, true}, {Qt::Key_L, true},
                        {Qt::Key_A, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.key));
    QKeyEvent override(QEvent::ShortcutOverride, k.key, Qt::ControlModifier);
    override.ignore();
    QApplication::sendEvent(smb, &override);
    // Accepted means the box keeps the key and the menu's action never fires.
    EXPECT_EQ(override.isAccepted(), !k.menu);
  }
  // Ctrl+E belongs to Alerts; Exit only shows it.
  EXPECT_EQ(master.Actions["Action3"]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_TRUE(master.Actions["Action6"]->shortcut().isEmpty());
  for (const auto& [name, action] : master.Actions)
    if (!action->shortcut().isEmpty()) EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << name;
}

}  // namespace
}  // namespace quorin::test
