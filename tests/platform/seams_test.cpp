/*
 * Checks TSeam, a named slot for a function that is called through the seam and may be empty. A
 * seam made by name stays in a shared registry until it is destroyed, and RegisteredSeams and
 * UnsetRequiredSeams read that registry. Calling an empty required seam goes to the shared
 * reporter, so the test that expects such a call holds a ReporterScope, which collects the names.
 */
#include "platform/seams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorin {
namespace {

bool Listed(const std::vector<std::string>& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

// Restores the test reporter after a test replaces it.
struct ReporterScope {
  std::vector<std::string> Reported;
  ReporterScope() {
    SetEmptySeamReporter([this](const std::string& n) { Reported.push_back(n); });
  }
  ~ReporterScope() {
    // The constructor's reporter points at this object, so it must be replaced before the object
    // goes.
    SetEmptySeamReporter([](const std::string& name) {
      ADD_FAILURE() << "the seam " << name << " was called but nothing fills it";
    });
  }
};

TEST(SeamsTest, RequiredSeamReportsItselfWhileEmptyAndListsUntilSet) {
  ReporterScope scope;
  TSeam<int(int)> seam("Test.Square");
  EXPECT_TRUE(Listed(UnsetRequiredSeams(), "Test.Square"));
  // An empty seam still returns, with the zero value of its result type.
  EXPECT_EQ(seam(3), 0);
  EXPECT_EQ(scope.Reported, std::vector<std::string>{"Test.Square"});
  seam = [](int x) { return x * x; };
  EXPECT_EQ(seam(3), 9);
  EXPECT_FALSE(Listed(UnsetRequiredSeams(), "Test.Square"));
  EXPECT_EQ(scope.Reported.size(), 1u);
}

TEST(SeamsTest, OptionalSeamIsSilentAndCarriesItsReason) {
  ReporterScope scope;
  TSeam<void()> seam("Test.Optional", TSeamOptional{"nothing listens in this build"});
  seam();
  EXPECT_TRUE(scope.Reported.empty());
  EXPECT_FALSE(Listed(UnsetRequiredSeams(), "Test.Optional"));
  bool found = false;
  for (const auto& s : RegisteredSeams())
    if (s.Name == "Test.Optional") found = !s.Required && s.Reason == "nothing listens in this build";
  EXPECT_TRUE(found);
}

TEST(SeamsTest, CopiesRestoreWithoutRegisteringAndDestroyedSeamsLeave) {
  std::vector<std::string> before;
  {
    TSeam<int()> seam("Test.Scoped");
    seam = [] { return 7; };
    TSeam<int()> saved = seam;  // a saved copy is not a second registration
    seam = nullptr;
    EXPECT_TRUE(Listed(UnsetRequiredSeams(), "Test.Scoped"));
    seam = saved;
    EXPECT_EQ(seam(), 7);
    size_t n = 0;
    // The comparison adds 1 for each match, so a registered copy would make n 2.
    for (const auto& s : RegisteredSeams()) n += s.Name == "Test.Scoped";
    EXPECT_EQ(n, 1u);
  }
  for (const auto& s : RegisteredSeams()) EXPECT_NE(s.Name, "Test.Scoped");
}

}  // namespace
}  // namespace quorin
