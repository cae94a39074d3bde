#include <gtest/gtest.h>

#include <string>

#include "analysis/_reactionoperator.h"
#include "market_data/_setdataoperator.h"
#include "market_data/dataevents.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "shell/forms/setdataform.h"
#include "tests/analysis/scanoperator_fixture.h"

namespace quorin {
namespace {

class WaitAlertTest : public test::OperatorRootTest {
 protected:
  void SetUp() override {
    OperatorRootTest::SetUp();
    for (const char* c : {"Price Events", "Chart Events", "Event Log"}) AddChildSource(AlertsRoot, c, false);
  }
  // Alerts of one name share a node: each n gets a name of its own.
  static TWaitAlert Alert(int n) {
    TWaitAlert a;
    a.Name = "\tWait for S" + std::to_string(n) + " 1 Day";
    a.Ref = MakeStockDataRef(n % 10, 9);
    a.Source = test::UserNode({0, 4});
    return a;
  }
};

// A wait alert is filed while a download runs; a full alerts folder must not end that request
// with an exception: the alert is left out and the user told why.
TEST_F(WaitAlertTest, AFullAlertsFolderLeavesTheAlertOutWithAStatusText) {
  const TSourceAddress chartEvents = ChildSource(AlertsRoot, 1);
  int filed = 0;
  for (int i = 0; i < 101 && StatusText.Get().empty(); ++i) {
    ASSERT_NO_THROW(FileWaitAlert(Alert(i)));
    if (StatusText.Get().empty()) ++filed;
  }
  EXPECT_EQ(SourceChildCount(chartEvents), filed);
  EXPECT_GT(filed, 0);
  EXPECT_FALSE(StatusText.Get().empty());
  ASSERT_NO_THROW(FileWaitAlert(Alert(500)));
  EXPECT_EQ(SourceChildCount(chartEvents), filed);
}

}  // namespace
}  // namespace quorin
