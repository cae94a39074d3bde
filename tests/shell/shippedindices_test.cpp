// The shipped program root shows every index it ships on the indices panel from the first start.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "market_data/datatypes.h"
#include "shell/indicesconfig.h"

namespace quorin {
namespace {

TEST(ShippedIndices, TheShippedChoiceShowsEveryShippedIndex) {
  // The shipped index list: a header line, then one index a line.
  std::ifstream csv(std::string(QUORIN_SOURCE_DIR) + "/dist/source/indices.csv");
  ASSERT_TRUE(csv.good()) << "the shipped index list is missing";
  std::string line;
  int shipped = -1;
  while (std::getline(csv, line))
    if (!line.empty() && line != "\r") ++shipped;
  ASSERT_GT(shipped, 1);

  const std::string cfg = std::string(QUORIN_ROOT_DIR) + "/Configuration/indices.cfg";
  TWordList visible;
  ASSERT_NO_THROW(visible.LoadFromFile(cfg)) << cfg;
  ASSERT_EQ(visible.Count, shipped) << "the root does not show a tile per shipped index";
  for (int i = 0; i < shipped; ++i) EXPECT_GE(visible.IndexOf(static_cast<std::uint16_t>(i)), 0) << i;
}

}  // namespace
}  // namespace quorin
