/*
 * Checks the index panel through its public setters, its label accessors and its mouse events.
 * Setting the last price, the change or the name alters label text and colour and lays the labels
 * out again, so the geometry tests compare label edges with each other instead of with fixed pixel
 * widths, which depend on the font. The mouse tests send Qt events straight to a label and look at
 * which bound handler ran. A QApplication must exist before the panel is built, because it is a
 * widget.
 */
#include "components/widgets/IndicePanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <optional>
#include <string>
#include <vector>

#include "tests/support_gui/gui_environment.h"

namespace quorin {
namespace {

int RightEdge(const QWidget* widget) { return widget->x() + widget->width(); }

TCurrency Money(double amount) { return TCurrency::FromDouble(amount); }

class IndicePanelTest : public ::testing::Test {
 protected:
  // gtest builds a fresh fixture for each test, so no text, colour or handler carries over from
  // one test to the next.
  TIndicePanel panel;
};

TEST_F(IndicePanelTest, IsAWhiteSingleBorderedPanel) {
  EXPECT_EQ(panel.height(), TIndicePanel::PanelHeight);
  EXPECT_EQ(panel.height(), 35);
  EXPECT_EQ(panel.frameShape(), QFrame::Box);
  EXPECT_EQ(panel.frameShadow(), QFrame::Plain);
  EXPECT_EQ(panel.lineWidth(), 1);
  EXPECT_TRUE(panel.autoFillBackground());
  EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(255, 255, 255));
  EXPECT_EQ(panel.NameLabel()->pos(), QPoint(5, 1));
  EXPECT_EQ(panel.LastLabel()->pos(), QPoint(20, 15));
  EXPECT_EQ(panel.ChangeLabel()->y(), 15);
  EXPECT_TRUE(panel.NameLabel()->text().isEmpty());
}

// The sign picks both the prefix and the colour: zero gives black dashes, a gain a plus sign and
// green, a loss red. The number has up to seven significant digits, so -1234.5678 becomes
// -1234.568, while 0.0001, the smallest step, still counts as a gain.
TEST_F(IndicePanelTest, ChangeTextAndColourFollowTheSign) {
  struct Case {
    double change;
    const char* text;
    QColor colour;
  };
  const std::vector<Case> cases = {
      {0, "--", QColor(0, 0, 0)},
      {12.5, "+12.5", QColor(0, 128, 0)},
      {-3, "-3", QColor(255, 0, 0)},
      {0.0001, "+0.0001", QColor(0, 128, 0)},
      {-1234.5678, "-1234.568", QColor(255, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    panel.SetChange(Money(c.change));
    EXPECT_EQ(panel.Change(), Money(c.change));
    EXPECT_EQ(panel.ChangeLabel()->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(panel.ChangeLabel()->palette().color(QPalette::WindowText), c.colour);
  }
}

TEST_F(IndicePanelTest, ZeroAfterAColouredChangeTurnsBlackAgain) {
  panel.SetChange(Money(-3));
  // Zero must set black itself, or the red of the loss before it would stay on the dashes.
  panel.SetChange(Money(0));
  EXPECT_EQ(panel.ChangeLabel()->text(), QStringLiteral("--"));
  EXPECT_EQ(panel.ChangeLabel()->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST_F(IndicePanelTest, LastShowsFiveDigitsAndPlacesTheChangeBesideIt) {
  struct Case {
    double last;
    const char* text;
  };
  // Five significant digits drop the decimals of 10512.4567 altogether and round 1108.3999 to
  // 1108.4.
  const std::vector<Case> cases = {{10512.4567, "10512"}, {12.5, "12.5"}, {1108.3999, "1108.4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    panel.SetLast(Money(c.last));
    EXPECT_EQ(panel.Last(), Money(c.last));
    EXPECT_EQ(panel.LastLabel()->text(), QString::fromLatin1(c.text));
    // The label shrinks or grows to fit its text on each SetLast. The change label is placed 12
    // pixels past that new edge, so it has to move again whenever the last price gets a different
    // width.
    EXPECT_EQ(panel.LastLabel()->width(), panel.LastLabel()->sizeHint().width());
    EXPECT_EQ(panel.ChangeLabel()->x(), RightEdge(panel.LastLabel()) + 12);
    EXPECT_EQ(panel.ChangeLabel()->y(), 15);
  }
}

TEST_F(IndicePanelTest, LongNameWidensThePanelToTheName) {
  panel.SetLast(Money(10512.4567));
  panel.SetChange(Money(12.5));
  const int shortWidth = panel.width();
  // The panel ends 20 pixels after whichever label reaches furthest right, which with no name set
  // is the change label.
  EXPECT_EQ(shortWidth, RightEdge(panel.ChangeLabel()) + 20);

  panel.SetIndex("Dow Jones Industrial Average of the thirty largest");
  EXPECT_EQ(panel.Indice(), "Dow Jones Industrial Average of the thirty largest");
  // The name has to reach past the change label here, otherwise the width check below would not
  // show that the name decides the width.
  EXPECT_GT(RightEdge(panel.NameLabel()), RightEdge(panel.ChangeLabel()));
  EXPECT_EQ(panel.width(), RightEdge(panel.NameLabel()) + 20);
  EXPECT_GT(panel.width(), shortWidth);
  EXPECT_EQ(panel.height(), 35);
}

TEST_F(IndicePanelTest, NameIsShownAsPlainWindowsText) {
  // The byte 0x80 is the euro sign in Windows-1252, so the name must be decoded from that code
  // page and not as UTF-8. The tags must appear literally, which the plain text format ensures,
  // since Qt's automatic format would render them as bold.
  panel.SetIndex("<b>\x80uro</b>");
  EXPECT_EQ(panel.NameLabel()->text(), QString::fromUtf8("<b>\u20ACuro</b>"));
  EXPECT_EQ(panel.NameLabel()->textFormat(), Qt::PlainText);
}

// The arguments of one handler call, kept so that they can be compared after the event has been
// delivered.
struct MouseDown {
  TIndicePanel* sender;
  Qt::MouseButton button;
  Qt::KeyboardModifiers shift;
  int x, y;
};

// Delivers the event synchronously, so the handlers have run when this returns. The position is
// relative to the label, and the global one is derived from it. The cast is needed because the
// panel hands out const labels while sendEvent takes a mutable receiver.
void Press(const QLabel* label, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at) {
  QMouseEvent event(type, QPointF(at), QPointF(label->mapToGlobal(at)), button, button, shift);
  QApplication::sendEvent(const_cast<QLabel*>(label), &event);
}

TEST_F(IndicePanelTest, MouseDownOnEachLabelFiresItsEventWithThePanelAsSender) {
  panel.SetIndex("Nasdaq");
  panel.SetLast(Money(2012.5));
  panel.SetChange(Money(-3));
  std::optional<MouseDown> label, last, change;
  // Each handler holds a reference to its optional, not a copy, so the optionals must be alive
  // whenever a label is pressed.
  auto recorder = [](std::optional<MouseDown>& into) {
    return [&into](TIndicePanel* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
      into = MouseDown{sender, button, shift, x, y};
    };
  };
  panel.OnLabelDown = recorder(label);
  panel.OnLastDown = recorder(last);
  panel.OnChangeDown = recorder(change);

  struct Case {
    const char* name;
    const QLabel* target;
    std::optional<MouseDown>* expected;
    Qt::MouseButton button;
    Qt::KeyboardModifiers shift;
  };
  const std::vector<Case> cases = {
      {"name", panel.NameLabel(), &label, Qt::LeftButton, Qt::NoModifier},
      {"last", panel.LastLabel(), &last, Qt::RightButton, Qt::ShiftModifier},
      {"change", panel.ChangeLabel(), &change, Qt::MiddleButton, Qt::ControlModifier | Qt::AltModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying all three results before each press keeps a call recorded by an earlier case from
    // passing for a new one.
    label.reset();
    last.reset();
    change.reset();
    Press(c.target, QEvent::MouseButtonPress, c.button, c.shift, QPoint(3, 4));
    for (std::optional<MouseDown>* fired : {&label, &last, &change}) {
      // This holds only if the expected handler fired and the other two stayed silent.
      EXPECT_EQ(fired->has_value(), fired == c.expected);
    }
    // Must stop the test here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(c.expected->has_value());
    const MouseDown& got = **c.expected;
    EXPECT_EQ(got.sender, &panel);
    EXPECT_EQ(got.button, c.button);
    EXPECT_EQ(got.shift, c.shift);
    // The handler gets label coordinates: 3 and 4 come through unchanged although the last label,
    // for one, sits at (20, 15) in the panel.
    EXPECT_EQ(got.x, 3);
    EXPECT_EQ(got.y, 4);
  }
}

TEST_F(IndicePanelTest, DoubleClickCountsAsASecondMouseDown) {
  int downs = 0;
  panel.OnLastDown = [&](TIndicePanel*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
  Press(panel.LastLabel(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  // Qt reports the second press of a double click as an event type of its own, so a label that
  // handled only MouseButtonPress would count one here.
  Press(panel.LastLabel(), QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  EXPECT_EQ(downs, 2);
}

// The name and last handlers are left empty. Calling an empty std::function throws, so the panel
// has to test each one before the call, and must not fall back to the handler that is bound.
TEST_F(IndicePanelTest, UnboundEventsAreSkipped) {
  int changeDowns = 0;
  panel.OnChangeDown = [&](TIndicePanel*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++changeDowns; };
  Press(panel.NameLabel(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  Press(panel.LastLabel(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  EXPECT_EQ(changeDowns, 0);
  Press(panel.ChangeLabel(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  EXPECT_EQ(changeDowns, 1);
}

TEST_F(IndicePanelTest, ClickOnThePanelOutsideTheLabelsFiresNothing) {
  int downs = 0;
  const TPanelMouseEvent count = [&](TIndicePanel*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
  panel.OnLabelDown = panel.OnLastDown = panel.OnChangeDown = count;
  // The point is left of the labels, with x at 1 while the name starts at 5 and the last price at
  // 20. sendEvent does no hit testing, so the panel itself receives the press.
  QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 30), QPointF(1, 30), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&panel, &event);
  EXPECT_EQ(downs, 0);
}

}  // namespace
}  // namespace quorin
