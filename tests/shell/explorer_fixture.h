// A temporary program root with a small source tree, every operator kind served by a recording
// operator, and the events of the tree recorded (tests/market_data/sourcetree_fixture.h). The
// kind table is refilled without the recorders afterwards.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/sourcekinds.h"
#include "tests/market_data/sourcetree_fixture.h"

namespace quorin::test {

// Records "Name:Method LOC..." for every call; GetState reports busy for the sources in Running.
class TRecordingOperator : public TSourceOperator {
 public:
  TRecordingOperator(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  std::vector<TSourceAddress> Running;

  void SourceRenamed(TSourceAddress a) override { Log("SourceRenamed", a); }
  void SourceDeleted(TSourceAddress a) override { Log("SourceDeleted", a); }
  std::uint8_t GetState(TSourceAddress a) override {
    for (const TSourceAddress& r : Running)
      if (SameSource(r, a)) return StateBusy;
    return 0;
  }
  std::string GetStatusText() override { return ""; }
  void GetActiveSource(TSourceAddress&) override {}
  void ShowSource(TSourceAddress a, std::uint8_t mode) override { Log("ShowSource" + IntToStr(mode), a); }
  void Start(TSourceAddress a) override { Log("Start", a); }
  void Halt(TSourceAddress a) override { Log("Halt", a); }
  // Line i of the node's data file is captioned "line i" in the tree, "item i" in the list.
  void GetChildCaption(TSourceAddress, int index, std::string& caption, bool& flag) override {
    caption = (flag ? "line " : "item ") + IntToStr(index);
  }
  void NewChild(TSourceAddress a) override { Log("NewChild", a); }
  void Drop(TSourceAddress target, TSourceAddress source) override {
    log_->push_back(name_ + ":Drop " + SourceToText(target) + " " + SourceToText(source));
  }

 private:
  void Log(const std::string& what, const TSourceAddress& a) { log_->push_back(name_ + ":" + what + " " + SourceToText(a)); }
  std::string name_;
  std::vector<std::string>* log_;
};

// Portfolios: 0,0 "Tech" {0,0,0 "Chips" [1,2,3], 0,0,1 "Soft" [4,5]}, 0,1 "Energy" {0,1,0 "Oil" [6,7]}.
// Scans: 1,0 (fixed "Scans") {1,0,0 "Breakout" {1,0,0,0 Files, 1,0,0,1 Criteria: two lines}}.
// Database management: 2,0 (fixed) {2,0,0 "Mine" (a filter)}.
class ExplorerTreeTest : public SourceTreeTest {
 protected:
  void SetUp() override {
    SourceTreeTest::SetUp();
    Paths.Environment = root_.Path() + "Environment/";
    std::filesystem::create_directories(Paths.Environment);
    const char* names[] = {"None", "CustomList", "Scan", "SetData", "WasteBasket", "Reaction", "Stream",
                           "Fetch", "Transaction", "System"};
    for (int k = 1; k < 10; ++k) {
      ops_[static_cast<std::size_t>(k)] = std::make_unique<TRecordingOperator>(names[k], &calls);
      RegisterOperator(static_cast<TOperatorKind>(k), ops_[static_cast<std::size_t>(k)].get());
    }
    FillSourceKinds();
    const TSourceAddress tech = Child(User({0}), "Tech");
    Child(tech, "Chips", {1, 2, 3});
    Child(tech, "Soft", {4, 5});
    Child(Child(User({0}), "Energy"), "Oil", {6, 7});
    const TSourceAddress scans = Child(User({1}), "Scans");
    Child(User({1}), "Queue");
    const TSourceAddress scan = Child(scans, "Breakout");
    Child(scan, "Files");
    SaveLines(SourceFileName(Child(scan, "Criteria"), false), {"cond A", "cond B"});
    Child(Child(User({2}), "Basic Filter Configurations"), "Mine");
    ClearRecords();
  }
  void TearDown() override {
    for (int k = 1; k < 10; ++k) RegisterOperator(static_cast<TOperatorKind>(k), nullptr);
    FillSourceKinds();
    SourceTreeTest::TearDown();
  }
  TRecordingOperator& Op(TOperatorKind kind) { return *ops_[static_cast<std::size_t>(kind)]; }

  std::vector<std::string> calls;

 private:
  std::array<std::unique_ptr<TRecordingOperator>, 10> ops_;
};

}  // namespace quorin::test
