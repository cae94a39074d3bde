/*
 * Checks the ten timeframe names and that setting a list of ticks overwrites every entry of the
 * global TimeframeChoices array, whatever the list's length.
 */
#include "charting/timeframechoices.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

class TimeframeChoicesTest : public ::testing::Test {
 protected:
  // The array is global and ChoicesFollowTheTicks starts by expecting it all false, so each test
  // has to leave it cleared.
  void TearDown() override { TimeframeChoices.fill(false); }
};

TEST_F(TimeframeChoicesTest, ItemsAreTheTenTimeframesAtMultiplierOne) {
  EXPECT_EQ(TimeframeChoiceItems(), (TStringList{"1 Minute", "5 Minutes", "10 Minutes", "15 Minutes", "20 Minutes",
                                                 "30 Minutes", "1 Hour", "2 Hours", "4 Hours", "1 Day"}));
}

TEST_F(TimeframeChoicesTest, ChoicesFollowTheTicks) {
  for (bool c : TimeframeChoices) EXPECT_FALSE(c);
  std::vector<bool> ticks(10, false);
  // Entries 1 and 9 are "5 Minutes" and "1 Day" in the item list.
  ticks[1] = ticks[9] = true;
  SetTimeframeChoices(ticks);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TimeframeChoices[static_cast<std::size_t>(i)], i == 1 || i == 9) << i;
  SetTimeframeChoices({true});  // a short list unticks the rest
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TimeframeChoices[static_cast<std::size_t>(i)], i == 0) << i;
  SetTimeframeChoices(std::vector<bool>(10, false));
  for (bool c : TimeframeChoices) EXPECT_FALSE(c);
}

}  // namespace
}  // namespace quorin
