// A chart window given its place before it first shows keeps it; one without is cascaded.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "charting/forms/_active_chart.h"

namespace quorin {
namespace {

TEST(ChartWindowPlace, AStoredPlaceSurvivesTheFirstShow) {
  auto* form = new Tactive_chart();
  const QRect place(211, 187, 500, 360);
  form->setGeometry(place);
  form->Logic().BringToFront();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->geometry(), place);
  delete form;
}

TEST(ChartWindowPlace, AWindowWithoutAPlaceIsCascadedOnTheScreen) {
  auto* form = new Tactive_chart();
  form->Logic().BringToFront();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->availableGeometry().contains(form->geometry().topLeft()));
  EXPECT_GE(form->geometry().left(), screen->availableGeometry().left() + 40);
  delete form;
}

}  // namespace
}  // namespace quorin
