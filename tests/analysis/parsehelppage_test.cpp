// The shipped reference of the formula language holds examples with their values and error
// messages; every one of them runs through the parser here, so the page cannot drift from it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "analysis/ParseExpr.h"
#include "market_data/_consts.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

const std::string kPage = std::string(QUORIN_SOURCE_DIR) + "/dist/Bin/html/6conditions0.htm";

std::string Unescape(std::string s) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, text] : kEntities)
    for (std::size_t p = s.find(entity); p != std::string::npos; p = s.find(entity, p + 1))
      s.replace(p, std::string(entity).size(), text);
  return s;
}

// (formula, what the next cell says) for every <code class="kind"> in a table row.
std::vector<std::pair<std::string, std::string>> Rows(const std::string& html, const std::string& kind,
                                                      const std::string& cell) {
  std::vector<std::pair<std::string, std::string>> rows;
  const std::regex row("<code class=\"" + kind + "\">([^<]*)</code></td><td class=\"" + cell + "\">([^<]*)</td>");
  for (std::sregex_iterator it(html.begin(), html.end(), row), end; it != end; ++it)
    rows.emplace_back(Unescape((*it)[1]), Unescape((*it)[2]));
  return rows;
}

double Number(const std::string& text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << "no number: " << text;
  return v;
}

class SyntaxPage : public ::testing::Test {
 protected:
  void SetUp() override {
    html_ = test::ReadFileBytes(kPage);
    ASSERT_FALSE(html_.empty()) << kPage;
    // The values the page gives its columns: <code class="given">Name = value</code>.
    const std::regex given("<code class=\"given\">([A-Za-z0-9_]+) = ([^<]*)</code>");
    for (std::sregex_iterator it(html_.begin(), html_.end(), given), end; it != end; ++it)
      given_[(*it)[1]] = Number((*it)[2]);
  }

  // A parser with the page's columns bound, as the formula conditions bind a stock's fields.
  std::unique_ptr<TExpressionParser> Parser() {
    auto p = std::make_unique<TExpressionParser>();
    for (auto& [name, value] : given_) p->DefineVariable(name, &value);
    return p;
  }

  std::string html_;
  std::map<std::string, double> given_;
};

TEST_F(SyntaxPage, ExamplesGiveTheirValues) {
  EXPECT_EQ(given_.size(), 4u);
  const auto examples = Rows(html_, "example", "result");
  EXPECT_GE(examples.size(), 30u);
  for (const auto& [formula, result] : examples) {
    SCOPED_TRACE(formula);
    const double expected = Number(result);
    try {
      auto p = Parser();
      p->AddExpression(formula);
      EXPECT_NEAR(p->Evaluate(), expected, 1e-12 * std::max(1.0, std::fabs(expected)));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "raised " << e.what();
    }
  }
}

TEST_F(SyntaxPage, ErrorExamplesGiveTheirMessages) {
  const auto errors = Rows(html_, "error", "message");
  EXPECT_GE(errors.size(), 15u);
  for (const auto& [formula, message] : errors) {
    SCOPED_TRACE(formula);
    try {
      auto p = Parser();
      p->AddExpression(formula);
      p->Evaluate();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

// Every table column that a formula can name is listed on the page under the name the
// formula engine binds (its caption without blanks); the ones with "%" cannot be named.
TEST_F(SyntaxPage, ListsTheColumnsUnderTheirFormulaNames) {
  InitColumnTitles();
  int listed = 0;
  for (int column = 4; column < ColumnKindCount; ++column) {
    std::string name;
    for (char c : ColumnTitles[static_cast<std::size_t>(column)])
      if (c != ' ') name += c;
    SCOPED_TRACE(name);
    const bool onPage = html_.find("<code>" + name + "</code>") != std::string::npos;
    if (name.find('%') != std::string::npos) {
      EXPECT_FALSE(onPage);
      EXPECT_NE(html_.find("\"" + ColumnTitles[static_cast<std::size_t>(column)] + "\""), std::string::npos);
    } else {
      EXPECT_TRUE(onPage);
      ++listed;
    }
  }
  EXPECT_EQ(listed, 32);
}

}  // namespace
}  // namespace quorin
