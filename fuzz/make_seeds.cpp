// Writes the seed corpora of the fuzz targets into <folder>/<target>/, from the program's own
// writers where it has them and from the formats the services answer in. Run by hand after a
// format changes: make_seeds fuzz/corpus (the seeds are kept in the tree).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/_conditionals.h"
#include "analysis/_transactionoperator.h"
#include "analysis/systemdef.h"
#include "analysis/transactions.h"
#include "charting/drawings.h"
#include "components/bzstreams.h"
#include "market_data/_fundamental.h"
#include "market_data/_streamoperator.h"
#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "market_data/dbfilters.h"
#include "market_data/indicatorparams.h"
#include "market_data/ohlcdata.h"
#include "market_data/portfolio.h"
#include "market_data/sourcelists.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "platform/inifile.h"
#include "shell/CustomCaption.h"

namespace fs = std::filesystem;
using namespace quorin;

namespace {

// Builds small sample inputs and stores each as <folder>/<target>/<name> under the root kept here,
// which main sets before anything is written. The group functions either spell the bytes out by
// hand or fill a record and let its writer produce them, then pass the result to Seed. Writers
// that return text feed Seed directly. Those that only save to a path write a temporary file
// beside the target folders, which is read back and then removed.
std::string gFolder;

// Creates the target's folder when needed and replaces a seed of the same name, so a rerun
// refreshes the corpus in place. Binary mode matters: the seeds carry zero bytes and exact line
// endings that a text-mode stream may change.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(gFolder + "/" + target);
  const std::string path = gFolder + "/" + target + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives an empty string, just as an empty file does, so the caller
// cannot tell the two apart.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    // The last chunk is usually shorter than the buffer, so only the n bytes just read are
    // appended; a count of 0 ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// Depth is the index of the last path step, not the number of steps: {3} gives 0 and {0, 0, 1}
// gives 2. The path must hold at least one step, since an empty one would wrap Depth to 255.
TSourceAddress Address(std::uint8_t scope, std::vector<std::uint8_t> path) {
  TSourceAddress a{};
  a.Scope = static_cast<TSourceScope>(scope);
  a.Depth = static_cast<std::uint8_t>(path.size() - 1);
  for (std::size_t i = 0; i < path.size(); ++i) a.Path[i] = path[i];
  return a;
}

// Puts the highest byte first whatever the byte order of the host: 34200 is 0x8598 and becomes 00
// 00 85 98. The result is always four characters long, zero bytes included.
std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

void Formulas() {
  const char* formulas[] = {"LastClose > PrcSMA30 and LastVolume > 2 * 50000", "(1+2)*3 - -2^2 / 7 div 2 mod 3",
                            "if(max(1, 2) >= min(3, 4), sqrt(16), ln(2.5e1))", "'b' in 'a,b,c' and not 'x' = 'y'",
                            "5! + 10% + $ff + pi", "x := 3; x", "round(2.5) + trunc(-2.7) + abs(-1)"};
  int i = 0;
  // The names follow the array order, writer0 to writer6, so a formula inserted in the middle
  // renames the seeds after it; append new ones at the end.
  for (const char* f : formulas) Seed("formula", "writer" + std::to_string(i++), f);
}

void ServiceAnswers() {
  // Four values fill six cells: o goes into the second and third, c into the fourth and fifth.
  auto row = [](const std::string& date, const std::string& o, const std::string& c, const std::string& v) {
    return "<tr class=\"style\"><td class=\"d\">" + date + "</td><td class=\"p\">" + o + "</td><td class=\"p\">" + o +
           "</td><td class=\"p\">" + c + "</td><td class=\"p\">" + c + "</td><td class=\"v\">" + v + "</td></tr>\n";
  };
  // The history_page target gives one input to the row parser, the completeness check and the link
  // finder, so this page has something for each: two data rows, a row with a single blank cell,
  // and a file link. One volume has a thousands comma, the other has none.
  Seed("history_page", "page",
       "<html><head><title>Historical Quotes</title></head><body><table>\n" + row("2-Jan-03", "1.50", "1.75", "45,000") +
           row("3-Jan-03", "2", "2", "10") + "<tr class=\"style\"><td nowrap>&nbsp;</td></tr>\n</table>" +
           "<a href=\"/table.csv?s=IBM&a=00&b=2&c=2003\">Download To Spreadsheet</a></body></html>");
  Seed("history_page", "nomatch", "<html><body>No match for your symbol</body></html>");
  // The padding after the last volume and the CRLF line ends are part of the sample, so keep them
  // when editing.
  Seed("history_file", "ascii",
       "Date,Open,High,Low,Close,Volume\r\n01/02/03,1.5,2,1,1.75,45000\r\n01/03/03,2,3,1,2,10  \r\n");
  Seed("csv_table", "csv", "Date,Open,High,Low,Close,Volume\n3-Jan-02,1,2,1,2,100\n2-Jan-02,1,2,1,2,100\n");
  // The same table without its volume column.
  Seed("csv_table", "short", "Date,Open,High,Low,Close\n3-Jan-02,1,2,1,2\n");
  // The second line has N/A where the first has a quoted time.
  Seed("csv_quotes", "lines",
       "\"IBM\",\"4:00pm\",1,2,3,4,5,6,7\r\n\"MSFT\",\"N/A\",27.5,27.8,27.1,27.6,0.25,27.35,1500000\r\n");
  Seed("feed_answer", "bars", "240110,0930,12.5000,13,12,100,1500\n240110,0931,12.6,12.8,12.4,12.7,900\n");
  const std::string end(StreamEndMarker);
  // One byte for the field number, then the float's own bits, highest byte first. The memcpy takes
  // the bits without converting the value: field 1 with 12.5 becomes 01 41 48 00 00.
  auto single = [](int field, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return std::string(1, static_cast<char>(field)) + Be32(bits);
  };
  Seed("stream_records", "prices", single(1, 12.5f) + single(2, 12.35f) + single(12, 99.999f) + end);
  // The explicit lengths 3 and 9 are needed because these literals contain zero bytes, at which a
  // string built from the bare literal would stop.
  Seed("stream_records", "fields",
       std::string(1, '\x0B') + Be32(34200) + std::string("\x0E\x00U", 3) + std::string("\x08\0\0\0\1\0\0\x30\x39", 9) + end);
}

void Texts() {
  TSourceList list;
  list.Add(Address(1, {0, 0, 1}), 3, "Chips");
  list.Add(Address(0, {3}), -3, "Index");
  const std::string listPath = gFolder + "/sources.tmp";
  list.SaveToFile(listPath);
  const std::string listText = ReadFile(listPath);
  fs::remove(listPath);
  Seed("source_list", "writer", listText);
  Seed("field_text", "writer", listText);
  Seed("field_text", "fields", "&IBM$&International Business Machines$&12.5$");
  Seed("loc", "user", SourceToText(Address(1, {0, 0, 1})));
  Seed("loc", "builtin", SourceToText(Address(0, {3})));
  Seed("loc", "deep", SourceToText(Address(1, {8, 0, 0, 1, 2, 3})));
  // Text on both sides makes the reader find the field inside a longer string.
  Seed("sd", "writer", "Chart" + StockDataRefToText(TStockDataRef{12, 9, -1}) + "rest");
  Seed("sd", "relative", StockDataRefToText(TStockDataRef{12, 3, 40}));
  // Taken from the tree when the tool runs, so this seed follows the shipped settings;
  // QUORIN_FUZZ_TOP has to name the top of the tree.
  Seed("indicator_params", "shipped", ReadFile(std::string(QUORIN_FUZZ_TOP) + "/dist/Data/indicators.cfg"));
  TDrawing d;
  d.Kind = 1;
  d.X1 = 10.5;
  d.Y1 = 20.25;
  d.X2 = 30;
  d.Y2 = 40;
  d.Units = 1440;
  d.Date1 = 45000;
  d.Date2 = 45010.5;
  d.Colour1 = 255;
  d.Text = "Resistance";
  d.FontText = "Arial,8";
  d.PenWidth = 2;
  Seed("drawings", "trendline", DrawingText(d));
  Seed("drawings", "default", WriteDefaultDrawing());
  TCondition c{};
  c.Reference = -1;
  c.Operand1.SeriesKind = 4;
  c.Operand2.SmoothType = 1;
  c.Operand2.SmoothPeriod = 20;
  c.Operand2.SeriesKind = 4;
  c.Comparison = 1;
  c.Timeframe = 9;
  // Starts as a copy, so Comparison and Timeframe carry over from c. The second operand is cleared
  // before its number is set, or the smoothing period of 20 would come along too.
  TCondition r = c;
  r.Reference = 7;
  r.Operand2 = {};
  r.Operand2.Number = 50;
  r.Operand1.SeriesKind = 11;
  r.Operand1.TimeSelection = 2;
  r.Operand1.X = 21;
  r.Operand1.Y = 1;
  Seed("criteria", "writer", WriteCondition(c) + "\r\n" + WriteCondition(r) + "\r\n");
  const std::string iniPath = gFolder + "/settings.tmp";
  {
    // The sections and keys match those the settings_ini target reads, so its reads find stored
    // values and not just their defaults. The enclosing block ends the object's life before the
    // file is read back.
    TIniFile ini(iniPath);
    ini.WriteString("General", "OpenSource", "LOC100");
    ini.WriteInteger("Download", "Threads", 3);
    ini.WriteBool("General", "Tutorial", false);
    ini.WriteFloat("Chart", "Zoom", 1.5);
    ini.WriteDate("Update", "Last", 45000);
    ini.WriteString("Statistic", "Expression", "LastClose > 10");
  }
  Seed("settings_ini", "writer", ReadFile(iniPath));
  fs::remove(iniPath);
  TWindowPlace place;
  place.Bounds = {10, 20, 300, 200};
  place.Visible = true;
  Seed("caption", "writer", WindowPlaceText(place));
  TPortfolioPosition p;
  p.Stock = 3;
  p.Shares = 300;
  p.Cost = 3030.5;
  p.Date = 45000.5;
  Seed("portfolio", "line", PositionToText(p));
  {
    TStockPortfolio portfolio;
    portfolio.SetPosition(3, p);
    // The same position is reused with a negative share count, so the saved files hold both signs.
    p.Shares = -50;
    portfolio.SetPosition(9, p);
    // This is a prefix, not a file name: saving adds "ref" and "sum" to it and leaves two files to
    // remove.
    const std::string prefix = gFolder + "/portfolio.tmp";
    portfolio.SaveToFile(prefix);
    // The portfolio target cuts its input at the first blank line to get the two files back, so
    // the separator here must stay in step with that split.
    Seed("portfolio", "files", ReadFile(prefix + "ref") + "\n\n" + ReadFile(prefix + "sum"));
    fs::remove(prefix + "ref");
    fs::remove(prefix + "sum");
  }
  TTransactionItem item;
  item.OrderTime = 45000.4;
  item.ExecTime = 45000.41;
  item.Shares = 300;
  item.Price = 10.1;
  item.State = 1;
  TTransactionHistory history;
  // Two copies of one item, the second with its shares negated, so the pair nets to zero. Count is
  // kept apart from Items and has to be set to match.
  history.Items = {item, item};
  history.Items[1].Shares = -300;
  history.Count = 2;
  const std::string historyPath = gFolder + "/history.tmp";
  SaveTransactions(history, historyPath);
  Seed("transactions", "writer", ReadFile(historyPath));
  fs::remove(historyPath);
  TOrder order;
  order.Stock = 3;
  order.Item = item;
  order.Stop = 9.5;
  order.BaseVolume = 100000;
  Seed("orders", "writer", OrderToText(order) + "\r\n");
}

// Each seed is one selector byte followed by a compressed image of a whole record. The
// compressed_records target takes that byte modulo 6 to choose its reader, so 0 to 5 here must
// match its cases; 2 lands in the default branch. Because the images are sizeof bytes of the
// structs, a change of layout makes the seeds stale.
void CompressedRecords() {
  auto image = std::make_unique<TOHLCFileImage>();
  // Last is the index of the final bar, not a count, so two bars give 1.
  image->Last = 1;
  for (int i = 0; i < 2; ++i) {
    image->Open[i] = image->High[i] = image->Low[i] = image->Close[i] = 10.0f + static_cast<float>(i);
    image->Date[i] = 45000 + i;
    image->Valid[i] = 1;
    image->Volume[i] = 1000;
  }
  Seed("compressed_records", "quotes", std::string(1, '\0') + CompressRecord(image.get(), sizeof *image));
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  list->Add(3);
  list->Add(7);
  Seed("compressed_records", "list", std::string(1, '\1') + CompressRecord(list.get(), sizeof *list));
  auto db = std::make_unique<TStockDatabase>();
  db->LastIndex = 0;
  Seed("compressed_records", "database", std::string(1, '\2') + CompressRecord(db.get(), sizeof *db));
  auto selection = std::make_unique<TFilterSelection>();
  ClearFilterSelection(*selection);
  Seed("compressed_records", "filter", std::string(1, '\3') + CompressRecord(selection.get(), sizeof *selection));
  auto days = std::make_unique<TReceivedDays>();
  ClearReceivedDays(*days);
  days->Days[10] = 45000;
  Seed("compressed_records", "received", std::string(1, '\4') + CompressRecord(days.get(), sizeof *days));
  const TSystemDefinition definition = InitialDefinition();
  Seed("compressed_records", "definition", std::string(1, '\5') + CompressRecord(&definition, sizeof definition));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
    return 2;
  }
  gFolder = argv[1];
  // Runs before Texts for a reason: its first Seed call creates the root folder, where Texts puts
  // a temporary file before it seeds anything itself.
  Formulas();
  ServiceAnswers();
  Texts();
  CompressedRecords();
  return 0;
}
