// The caption bars of the analysis windows in the running program: the real assembly on a copy
// of the shipped root, offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include "shell/forms/CustomCaption.h"
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/_reactionoperator.h"
#include "analysis/_scanoperator.h"
#include "analysis/_systemoperator.h"
#include "analysis/forms/scanformunit.h"
#include "analysis/forms/_pieform.h"
#include "charting/pieseries.h"
#include "charting/forms/chartwidget.h"
#include "market_data/_tslist.h"
#include "shell/forms/_active_grid.h"
#include "analysis/forms/systemdefform.h"
#include "analysis/forms/systemsumform.h"
#include "analysis/systemdef.h"
#include "analysis/_transactionoperator.h"
#include "analysis/transactions.h"
#include "analysis/forms/_conditionform.h"
#include "analysis/forms/_reactiondesign.h"
#include "analysis/forms/analysiswiring.h"
#include "charting/_active_chart_logic.h"
#include "market_data/_charting.h"
#include "market_data/_fundamental.h"
#include "market_data/_setdataoperator.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/datatypes.h"
#include "market_data/dbfilters.h"
#include "market_data/stockdataref.h"
#include "market_data/paths.h"
#include "market_data/portfolio.h"
#include "market_data/ohlcdata.h"
#include "market_data/quoteevents.h"
#include "market_data/quotes.h"
#include "market_data/settings.h"
#include "market_data/SourceProvider.h"
#include "platform/dialogs.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/help.h"
#include "platform/scheduler.h"
#include "platform/sound.h"
#include "shell/forms/_master.h"
#include "shell/forms/_stateform.h"
#include "shell/forms/_transactionform.h"
#include "shell/forms/assembly.h"
#include "shell/forms/explorerwiring.h"
#include "shell/forms/qtplatform.h"
#include "shell/quickactions.h"
#include "shell/updateprovider.h"
#include "analysis/_conditionals.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "tests/program_gui/program_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/tempdir.h"
#include "tests/charting_gui/formchild.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Starts the real program offscreen and checks the caption bar of four analysis windows. SetUp
// prepares the root folder, installs the environment and then starts the program; TearDown
// disassembles only when started_ is set and resets the environment either way. The test shows one
// window at a time, compares its bar with the window's title, activation state and other children,
// and hides it again. Last it opens the condition writer on a node of the active filter and reads
// the bar once more.
class ProgramAnalysisCaptions : public test::ProgramFixture {
 protected:
  void SetUp() override {
    PrepareRoot();
    InstallEnvironment();
    StartProgram();
  }
  void TearDown() override {
    if (started_) Disassemble();
    ResetEnvironment();
  }
};


// Each analysis window carries the caption bar with its title and its buttons, and none of its
// controls lies under the bar; the writer's bar follows the node it is opened on.
TEST_F(ProgramAnalysisCaptions, TheAnalysisWindowsHaveACaptionBarOverTheirContents) {
  struct TCase {
    const char* name;
    QWidget* window;
    // True when the bar must also show a Roll button; false leaves that button unchecked and does
    // not demand its absence.
    bool roll;
  };
  // The pointers are copied here, after SetUp has started the program. A window that was not
  // created gives a null entry, which ends the test at the first assertion in the loop.
  const TCase cases[] = {{"condition writer", ConditionWriter, false},
                         {"scan editor", ScanEditor, false},
                         {"alert designer", AlertDesigner, false},
                         {"pie", PieWindow, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.window, nullptr);
    // Showing comes first because a child widget reports isVisible() only while its parents are
    // visible too.
    c.window->show();
    Pump();
    auto* bar = c.window->findChild<TCustomCaption*>();
    ASSERT_NE(bar, nullptr) << "no caption bar";
    EXPECT_EQ(bar->Caption(), c.window->windowTitle().toStdString());
    EXPECT_FALSE(bar->Caption().empty());
    EXPECT_TRUE(bar->isVisible());
    ASSERT_NE(bar->button("Close"), nullptr);
    // isHidden() reads the button's own hidden flag, so it can be judged apart from the state of
    // its parents.
    EXPECT_FALSE(bar->button("Close")->isHidden());
    if (c.roll) {
      ASSERT_NE(bar->button("Roll"), nullptr);
      EXPECT_FALSE(bar->button("Roll")->isHidden());
    }
    // The bar takes the active picture with its window and the inactive one without.
    QEvent deactivate(QEvent::WindowDeactivate);
    // The event goes to the window, not to the bar, so the bar has to follow its window. sendEvent
    // returns after delivery, so the picture can be read on the next line.
    QCoreApplication::sendEvent(c.window, &deactivate);
    const QImage inactive = bar->BackgroundImage().toImage();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(c.window, &activate);
    EXPECT_NE(bar->BackgroundImage().toImage(), inactive);
    // Going back must restore the same pixels, which ties the change to activation and not just to
    // a repaint.
    QCoreApplication::sendEvent(c.window, &deactivate);
    EXPECT_EQ(bar->BackgroundImage().toImage(), inactive);
    const QRect under = bar->geometry();
    EXPECT_GT(under.height(), 0);
    // Only direct children are taken, since geometry() is relative to the parent. With a bar of
    // height 24 at the top, rows 0 to 23 are covered: a child starting at row 24 passes, one at
    // row 23 fails.
    for (QWidget* child : c.window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // The bar would intersect itself, hidden children cover nothing, and children that are
      // windows have screen positions.
      if (child == bar || child->isHidden() || child->isWindow()) continue;
      EXPECT_FALSE(child->geometry().intersects(under))
          << child->objectName().toStdString() << " lies under the caption bar";
    }
    // Hiding the window also lets the last step prove that ShowSource opened the writer, not that
    // it was left open here.
    c.window->hide();
    Pump();
  }
  // The writer's bar reads the node it is opened on.
  Operators.SetData->ShowSource(ChildSource(ActiveFilter, 1), 1);
  Pump();
  ASSERT_TRUE(ConditionWriter->isVisible());
  // The caption comes from the filter itself, though its child node was opened: a filter captioned
  // "Main" would give "Main Filter".
  EXPECT_EQ(ConditionWriter->findChild<TCustomCaption*>()->Caption(), SourceCaption(ActiveFilter) + " Filter");
}

}  // namespace
}  // namespace quorin
