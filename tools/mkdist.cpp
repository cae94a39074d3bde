// Build-time generator of the shipped program root: the stock database Data/fund and the
// lists that the database, the built-in index lists and the sector tree read, all written
// through the program's own record and list code from the readable tables in dist/source/.
//
//   mkdist <source folder> <program root>
//
// Slot order: the stocks of stocks.csv in file order, then one index stock per line of
// indices.csv in the last slots (sector and industry 254). Sectors are numbered in
// alphabetical order; industries sector by sector, alphabetically within a sector, so that
// each sector's industries are consecutive codes as the sector tree expects.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "tools/distcsv.h"

namespace quorin::dist {
namespace {

constexpr std::uint8_t kIndexCode = 254;

struct Stock {
  std::string symbol, name;
  int sector = 0, industry = 0;
};

struct IndexInfo {
  std::string symbol, quoteSymbol, name;
  std::vector<std::string> members;  // in members.csv order
};

struct Model {
  std::vector<Stock> stocks;  // stocks.csv rows, then the index stocks
  std::vector<std::string> sectors;
  std::vector<std::vector<std::string>> industries;  // per sector, in code order
  std::vector<IndexInfo> indices;
  std::int32_t stamp = 0;
};

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

void CheckSymbol(const std::string& s, const std::string& where) {
  if (s.empty() || s.size() > 6) Fail(where + ": symbol \"" + s + "\" is not 1 to 6 characters");
  if (UpperCase(s) != s) Fail(where + ": symbol \"" + s + "\" is not upper case");
}

Model ReadModel(const std::string& src) {
  Model m;
  auto stocks = ReadCsvTable(src + "stocks.csv", {"Symbol", "Name", "Sector", "Industry"});
  auto indices = ReadCsvTable(src + "indices.csv", {"Symbol", "QuoteSymbol", "Name"});
  auto members = ReadCsvTable(src + "members.csv", {"Index", "Symbol"});

  std::map<std::string, std::set<std::string>> bySector;
  for (auto& r : stocks) bySector[r["Sector"]].insert(r["Industry"]);
  std::map<std::pair<std::string, std::string>, int> industryCode;
  int code = 0;
  for (auto& [sector, industries] : bySector) {
    m.sectors.push_back(sector);
    m.industries.emplace_back(industries.begin(), industries.end());
    for (auto& i : industries) industryCode[{sector, i}] = code++;
  }
  if (code >= kIndexCode || static_cast<int>(m.sectors.size()) >= kIndexCode)
    Fail("more sectors or industries than the codes below 254 can number");

  std::set<std::string> seen;
  for (auto& r : stocks) {
    Stock s;
    s.symbol = r["Symbol"];
    s.name = r["Name"];
    CheckSymbol(s.symbol, "stocks.csv");
    if (s.name.size() > 100) Fail("stocks.csv: the name of " + s.symbol + " is longer than 100 characters");
    if (!seen.insert(s.symbol).second) Fail("stocks.csv: " + s.symbol + " appears twice");
    s.sector = static_cast<int>(std::find(m.sectors.begin(), m.sectors.end(), r["Sector"]) - m.sectors.begin());
    s.industry = industryCode[{r["Sector"], r["Industry"]}];
    m.stocks.push_back(std::move(s));
  }
  for (auto& r : indices) {
    IndexInfo ix{r["Symbol"], r["QuoteSymbol"], r["Name"], {}};
    CheckSymbol(ix.symbol, "indices.csv");
    if (!seen.insert(ix.symbol).second) Fail("indices.csv: " + ix.symbol + " is also a stock symbol");
    m.stocks.push_back(Stock{ix.symbol, ix.name, kIndexCode, kIndexCode});
    m.indices.push_back(std::move(ix));
  }
  if (static_cast<int>(m.stocks.size()) > MaxStocks) Fail("more stocks than the database holds");
  for (auto& r : members) {
    auto it = std::find_if(m.indices.begin(), m.indices.end(), [&](const IndexInfo& i) { return i.symbol == r["Index"]; });
    if (it == m.indices.end()) Fail("members.csv: unknown index " + r["Index"]);
    if (!seen.count(r["Symbol"])) Fail("members.csv: unknown stock " + r["Symbol"]);
    it->members.push_back(r["Symbol"]);
  }

  TStringList stampLines = LoadLines(src + "stamp.txt");
  if (stampLines.empty()) Fail(src + "stamp.txt: no stamp");
  m.stamp = StrToInt(stampLines[0]);
  return m;
}

void WriteDatabase(const Model& m, const std::string& root) {
  std::unique_ptr<TStockDatabase> db(NewStockDatabase());
  for (std::size_t i = 0; i < m.stocks.size(); ++i) {
    const Stock& s = m.stocks[i];
    db->Symbols[i].Set(s.symbol);
    db->Names[i].Set(s.name);
    db->Sector[i] = static_cast<std::uint8_t>(s.sector);
    db->Industry[i] = static_cast<std::uint8_t>(s.industry);
  }
  db->LastIndex = static_cast<std::int32_t>(m.stocks.size()) - 1;
  db->Stamp = m.stamp;
  // A fresh file: the generated root ships no backup.
  std::string fund = root + "Data/fund";
  DeleteFileAt(fund + ".bak");
  DeleteFileAt(fund);
  SaveStockDatabase(*db, fund);
}

void WriteIndexLists(const Model& m, const std::string& root) {
  TStringList names, symbols, quoteSymbols;
  for (const auto& ix : m.indices) {
    names.push_back(ix.name);
    symbols.push_back(ix.symbol);
    quoteSymbols.push_back(ix.quoteSymbol);
  }
  SaveLines(root + "Indices/inames.list", names);
  SaveLines(root + "Indices/ismbs.list", symbols);
  SaveLines(root + "Indices/ismbsqc.list", quoteSymbols);
  // The built-in index lists: their captions, their member lines and their stock lists.
  SaveLines(root + "Data/indices.list", names);
  SaveLines(root + "Data/gnt.list", symbols);  // the index stocks complete the combined list
  SaveLines(root + "Data/dbcconversions.list", {});

  std::map<std::string, int> slot;
  for (std::size_t i = 0; i < m.stocks.size(); ++i) slot[m.stocks[i].symbol] = static_cast<int>(i);
  for (std::size_t n = 0; n < m.indices.size(); ++n) {
    TStringList lines;
    TFixedWordList list;
    list.Init();
    for (const auto& sym : m.indices[n].members) {
      lines.push_back(sym + "|" + m.stocks[static_cast<std::size_t>(slot[sym])].name);
      list.Add(static_cast<std::uint16_t>(slot[sym]));
    }
    SaveLines(root + "Indices/" + IntToStr(static_cast<std::int64_t>(n)) + ".list", lines);
    list.SaveToFile(root + "Indices/_" + IntToStr(static_cast<std::int64_t>(n)));
  }
}

void WriteGroups(const Model& m, const std::string& root) {
  SaveLines(root + "Groups/0.list", m.sectors);
  for (std::size_t s = 0; s < m.sectors.size(); ++s)
    SaveLines(root + "Groups/" + IndexToLetters(static_cast<int>(s)) + ".list", m.industries[s]);
}

}  // namespace
}  // namespace quorin::dist

int main(int argc, char** argv) {
  using namespace quorin;
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdist <source folder> <program root>\n");
    return 2;
  }
  SetLocaleDefaults();
  std::string src = std::string(argv[1]) + "/";
  std::string root = std::string(argv[2]) + "/";
  try {
    dist::Model m = dist::ReadModel(src);
    for (const char* folder : {"Data", "Indices", "Groups"}) ForceDirectories(root + folder);
    dist::WriteIndexLists(m, root);
    dist::WriteGroups(m, root);
    dist::WriteDatabase(m, root);  // last: the build's output mark
    std::printf("mkdist: %zu stocks, %zu sectors, %zu index lists in %s\n", m.stocks.size(), m.sectors.size(),
                m.indices.size(), root.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkdist: %s\n", e.what());
    return 1;
  }
  return 0;
}
