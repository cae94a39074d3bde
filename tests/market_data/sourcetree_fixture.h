// A temporary program root with a small stock database, the kind table filled, the shared
// drag and clipboard state cleared and the source events recorded. Everything is put back
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "market_data/SourceProvider.h"
#include "market_data/_fundamental.h"
#include "market_data/paths.h"
#include "market_data/sourceevents.h"
#include "market_data/sourcekinds.h"
#include "market_data/sources.h"
#include "tests/support/tempdir.h"

namespace quorin::test {

// Depth holds the index of the last path entry, not the number of entries: {1, 4} gives Depth 1,
// Path[0] = 1 and Path[1] = 4. The path needs at least one entry, since size() - 1 wraps on an
// empty vector.
inline TSourceAddress Addr(std::uint8_t scope, std::vector<std::uint8_t> path) {
  TSourceAddress a;
  a.Scope = scope;
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  for (std::size_t i = 0; i < path.size(); ++i) a.Path[i] = path[i];
  return a;
}
inline TSourceAddress User(std::vector<std::uint8_t> path) { return Addr(ssUser, std::move(path)); }

// Writes straight into Items, so the numbers keep the given order and repeats stay in. Init runs
// first because Count then serves as the write index. The caller has to keep within the fixed
// array.
inline std::unique_ptr<TFixedWordList> MakeList(const std::vector<std::uint16_t>& stocks) {
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  for (std::uint16_t s : stocks) list->Items[list->Count++] = s;
  return list;
}

inline std::vector<std::uint16_t> Entries(const TFixedWordList& list) {
  return std::vector<std::uint16_t>(list.Items, list.Items + list.Count);
}

// Keeps the address as text and the stocks as a copy, so a test can still compare them after the
// list passed to the handler is gone.
struct TContentsEvent {
  std::string Address;
  int Flags;
  std::vector<std::uint16_t> Stocks;
};

class SourceTreeTest : public ::testing::Test {
 protected:
  static constexpr int kStocks = 20;

  void SetUp() override {
    savedPaths_ = Paths;
    // The folder names are appended without a separator, so the root path has to end in one.
    Paths.Root = root_.Path();
    Paths.Dynamic = root_.Path() + "Dynamic/";
    Paths.Indices = root_.Path() + "Indices/";
    Paths.Data = root_.Path() + "Data/";
    for (const std::string* p : {&Paths.Dynamic, &Paths.Indices, &Paths.Data}) std::filesystem::create_directories(*p);
    savedDb_ = StockDatabase;
    db_.reset(NewStockDatabase());
    for (int i = 0; i < kStocks; ++i) db_->Symbols[i].Set("S" + std::to_string(i));
    db_->LastIndex = kStocks - 1;
    StockDatabase = db_.get();
    // savedCounts_ is empty at this point, so the swap parks the current counts and leaves the
    // global empty. The swap in TearDown brings them back.
    savedCounts_.swap(SectorIndustryCounts);
    FillSourceKinds();
    SharedSources.Reset();
    OnSourceAdded.Bind(this, [this](const TSourceAddress& a, const std::string&, int, std::uint8_t) {
      added.push_back(SourceToText(a));
    });
    OnSourceDeleted.Bind(this, [this](const TSourceAddress& a) { deleted.push_back(SourceToText(a)); });
    OnSourceContentsChanged.Bind(this, [this](const TSourceAddress& a, std::uint8_t flags, const TFixedWordList& l) {
      contents.push_back({SourceToText(a), flags, Entries(l)});
    });
  }

  void TearDown() override {
    OnSourceAdded.Unbind();
    OnSourceDeleted.Unbind();
    OnSourceContentsChanged.Unbind();
    // SetUp binds nothing to this event and the three after it; they are unbound for tests that
    // bind them on their own.
    OnShowSource.Unbind();
    OnStreamListChanged.Unbind();
    OnFetchListChanged.Unbind();
    OnWasteBasketChanged.Unbind();
    SharedSources.Reset();
    SectorIndustryCounts.swap(savedCounts_);
    // Done before db_ is destroyed together with the fixture, so the global does not keep pointing
    // to a freed database.
    StockDatabase = savedDb_;
    Paths = savedPaths_;
  }

  // Adds a child without notice and, when given, writes its stock list.
  TSourceAddress Child(const TSourceAddress& parent, const std::string& caption,
                       const std::vector<std::uint16_t>& stocks = {}, bool withList = false) {
    TSourceAddress a = AddChildSource(parent, caption, false);
    // A source without stocks gets no file unless withList is set, which keeps "no list" and "an
    // empty list" apart.
    if (withList || !stocks.empty()) MakeList(stocks)->SaveToFile(SourceFileName(a, false));
    return a;
  }
  void WriteList(const TSourceAddress& a, const std::vector<std::uint16_t>& stocks) {
    MakeList(stocks)->SaveToFile(SourceFileName(a, false));
  }
  std::vector<std::uint16_t> ReadList(const TSourceAddress& a) {
    auto list = MakeList({});
    EXPECT_TRUE(list->LoadFromFile(SourceFileName(a, false)));
    return Entries(*list);
  }
  std::vector<std::string> DynamicFiles() const {
    std::vector<std::string> names;
    // directory_iterator promises no order, so the names are sorted before a test compares them.
    for (const auto& e : std::filesystem::directory_iterator(Paths.Dynamic)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void ClearRecords() {
    added.clear();
    deleted.clear();
    contents.clear();
  }

  TempDir root_;
  std::unique_ptr<TStockDatabase> db_;
  std::vector<std::string> added, deleted;
  std::vector<TContentsEvent> contents;

 private:
  TPaths savedPaths_;
  TStockDatabase* savedDb_ = nullptr;
  std::vector<std::uint16_t> savedCounts_;
};

}  // namespace quorin::test
