/*
 * Checks how daily and intraday price history is requested, read and merged into stored bars. The
 * first part feeds text straight to the request builders and parsers; the readers of daily history
 * fill a caller's array and return a count, with Valid marking the bars read. The second part runs
 * whole jobs against loopback servers: a test points ServiceHosts at its server, fills a
 * THistoryJob, calls the source, then checks the recorded requests and the resulting bars.
 * ServiceHosts and the feed account settings lie outside the job, so they must be set before the
 * source is called.
 */
#include "market_data/historysources.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/market_data/history_fixture.h"
#include "tests/support/fakehttp.h"
#include "tests/support/loopbacktcp.h"

namespace quorin {
namespace {

using test::Day;
using test::FakeHttpServer;
using test::HistoryTest;
using test::HtmlPage;
using test::HtmlRow;
using test::TFakeAnswer;
using test::TRecordedRequest;

// Value-initialised bars start with Valid 0, so a test can look at the bar just past the returned
// count and see that the parser left it unset. The list has the full HistoryBarCount, since the
// parsers get a bare pointer and cannot see its size.
std::vector<TPriceBar> Bars() { return std::vector<TPriceBar>(HistoryBarCount, TPriceBar{}); }

// The answers are read on Thursday 2024-01-11 after the close: the market date is Friday the
// 12th, and two-digit years pivot on 2024.
class OnMarketDate {
 public:
  // 22.0 / 24.0 is the fraction of a day for 22:00.
  OnMarketDate() : clock_(test::Thu + 22.0 / 24.0, "America/New_York"), scoped_(clock_) {}

 private:
  // Must stay declared before scoped_: members are built in declaration order and destroyed in
  // reverse, so the clock exists before the scope takes it and outlives it.
  TFakeClock clock_;
  TScopedClock scoped_;
};

// ---- small helpers ----

TEST(HistoryFormats, ParseHistoryPriceReadsTheCellText) {
  struct Case {
    std::string cell;
    double price;
  };
  // The price is the text between '>' and '<', and both must be there: "\"p\">12.5" holds a
  // readable number but no closing tag, so it gives 0. Since 0 also stands for unreadable text, a
  // caller cannot tell the two apart.
  for (const Case& c : std::vector<Case>{{"\"p\">12.50</td>", 12.5},
                                         {">7<", 7},
                                         {"\"p\">-0.25</td>", -0.25},
                                         {"\"p\">N/A</td>", 0},
                                         {"\"p\">12.5", 0},
                                         {"no tag at all", 0},
                                         {"<>", 0},
                                         {"", 0}}) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(ParseHistoryPrice(c.cell), c.price);
  }
}

TEST(HistoryFormats, ReplaceCharReplacesOrRemoves) {
  // A space as the replacement means removal: the commas vanish and no spaces take their place, so
  // a volume with thousands separators becomes plain digits.
  EXPECT_EQ(ReplaceChar("1,234,567", ',', ' '), "1234567");
  EXPECT_EQ(ReplaceChar("a.b.c", '.', '-'), "a-b-c");
  EXPECT_EQ(ReplaceChar("", ',', ' '), "");
}

TEST(HistoryFormats, RequestsAreBuiltByteForByte) {
  // Dates go out as month/day/two-digit year with the slash escaped as lower-case %2f, so Monday 8
  // January 2024 becomes 01%2f08%2f24. The comparison is exact, so even %2F would fail.
  EXPECT_EQ(HistoryPageRequest("IBM", test::Mon, test::Thu, 0),
            "/wsc2/Historical_Quotes.html?Symbol=IBM&Button=Get+Quotes&StartDate=01%2f08%2f24&Type=0"
            "&EndDate=01%2f11%2f24&Format=0");
  std::string file = HistoryPageRequest("IBM", test::Mon, test::Thu, 5);
  // The last argument ends the request as the Format value; "&Format=5" is 9 characters long.
  EXPECT_EQ(file.substr(file.size() - 9), "&Format=5");
  // Months count from 1 here: 5 December 2023 gives a=12, b=5, c=2023, and no field is padded with
  // zeros. The symbol appears twice, as s and z, with '^' escaped both times.
  EXPECT_EQ(CsvTableRequest("^DJI", static_cast<int>(Day(2023, 12, 5)), test::Thu),
            "/table.csv?s=%5EDJI&a=12&b=5&c=2023&d=1&e=11&f=2024&g=d&q=q&y=0&z=%5EDJI&x=.csv");
  EXPECT_EQ(FeedRequestLine("vrap", "vrap", "IBM", "5"), "GET /?User=vrap&Pswd=vrap&DataType=DATA&Symbol=IBM&Interval=5");
  // The interval index is turned into the feed's own text: minutes for 0 to 8, with 0 as "1" and 8
  // as "240", and the letter D for index 9.
  EXPECT_EQ(FeedInterval(0), "1");
  EXPECT_EQ(FeedInterval(8), "240");
  EXPECT_EQ(FeedInterval(9), "D");
  TStringList headers = DefaultRequestHeaders();
  ASSERT_EQ(headers.size(), 7u);
  EXPECT_EQ(headers[2], "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)");
  // The empty last entry becomes a blank line when the headers are sent one per line, and the
  // feed's GET line follows it.
  EXPECT_EQ(headers[6], "");
}

TEST(HistoryFormats, ServiceUrlNeedsAHost) {
  // The port is optional, and the path is appended as it stands.
  EXPECT_EQ(ServiceUrl("127.0.0.1:8080", "/table.csv"), "http://127.0.0.1:8080/table.csv");
  EXPECT_EQ(ServiceUrl("quotes.example", "/x"), "http://quotes.example/x");
  // An empty URL is the refusal. A blank host, a colon without a port, a port above 65535, a user
  // part and a path inside the host are each refused, so a setting cannot change which part of the
  // URL is the host.
  for (const char* bad : {"", "  ", "host:", "host:99999", "user@host", "host/path"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ServiceUrl(bad, "/x"), "");
  }
}

// ---- the HTML table ----

TEST(HistoryFormats, HtmlTableRowsBecomeBarsInPageOrder) {
  // Must stay alive through the parse, because the reader takes the current year from the clock to
  // choose a century.
  OnMarketDate today;
  std::string page = HtmlPage(HtmlRow("12/31/99", {"10.5", "11", "10", "10.75"}, "1,234,500") +
                              HtmlRow("01/02/03", {"", "12", "11", "11.5"}, "900") +
                              HtmlRow("01/02/09", {"12", "13", "N/A", "12.5"}, "x"));
  auto bars = Bars();
  // A row with unreadable cells still counts as a bar: the third has no readable low or volume and
  // is kept with zeros there. Only the date decides whether a row ends the list.
  ASSERT_EQ(ParseHistoryPage(page, bars.data(), 2500), 3);
  // Year 99 would be 2099, later than 2024, so it becomes 1999. The unary plus hands the macro a
  // plain value instead of a reference to the field.
  EXPECT_EQ(+bars[0].Date, Day(1999, 12, 31));
  EXPECT_EQ(+bars[1].Date, Day(2003, 1, 2));
  EXPECT_EQ(+bars[2].Date, Day(2009, 1, 2));  // not later than this year: this century
  EXPECT_FLOAT_EQ(bars[0].Open, 10.5f);
  EXPECT_FLOAT_EQ(bars[0].Close, 10.75f);
  // The thousands separators are removed before the number is read: "1,234,500" gives 1234500,
  // unscaled, unlike the volume of the ASCII file.
  EXPECT_EQ(+bars[0].Volume, 1234500);
  EXPECT_EQ(+bars[1].Open, 0);  // the empty cell leaves the open unset
  EXPECT_FLOAT_EQ(bars[1].High, 12);
  EXPECT_FLOAT_EQ(bars[1].Close, 11.5f);
  EXPECT_EQ(+bars[2].Low, 0);      // unreadable
  EXPECT_EQ(+bars[2].Volume, 0);   // unreadable
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bars[i].Valid, 1);
  EXPECT_EQ(bars[3].Valid, 0);
}

TEST(HistoryFormats, HtmlTableEndsAtABadRowAndKeepsToTheRowLimit) {
  struct Case {
    const char* name;
    std::string page;
    int maxRows;
    int rows;
  };
  std::string good = HtmlRow("01/03/24", {"1", "2", "1", "2"}, "5");
  // The first row with a bad date stops the reading, so in the first case the good row after
  // 13/45/24 is not counted. "1/3/24" is refused because the date must have two digits in each
  // part. The "No data matching" text outweighs a good row on the same page, and tags are found
  // whatever their case.
  for (const Case& c : std::vector<Case>{
           {"a date that is no date ends the list", HtmlPage(good + HtmlRow("13/45/24", {"1", "1", "1", "1"}, "1") + good), 2500, 1},
           {"a short date", HtmlPage(good + HtmlRow("1/3/24", {"1", "1", "1", "1"}, "1")), 2500, 1},
           {"a row without cells", HtmlPage(good + "<tr class=\"style\">"), 2500, 1},
           {"no matching data", HtmlPage(good + "No data matching your request"), 2500, 0},
           {"row limit", HtmlPage(good + good + good), 2, 2},
           {"no rows", HtmlPage(""), 2500, 0},
           {"upper-case page", UpperCase(HtmlPage(good + good)), 2500, 2},
       }) {
    SCOPED_TRACE(c.name);
    auto bars = Bars();
    EXPECT_EQ(ParseHistoryPage(c.page, bars.data(), c.maxRows), c.rows);
    // The row that stopped the reading must not leave a half-filled bar marked as valid.
    EXPECT_EQ(bars[static_cast<std::size_t>(c.rows)].Valid, 0);
  }
}

// Every prefix of a good answer: no read past the text, never more bars than the whole.
TEST(HistoryFormats, TruncatedAnswersAreReadSafely) {
  std::string page = HtmlPage(HtmlRow("12/31/99", {"10.5", "11", "10", "10.75"}, "1,234,500") +
                              HtmlRow("01/02/03", {"", "12", "11", "11.5"}, "900"));
  std::string ascii = "Date,Open,High,Low,Close,Volume\r\n01/02/03,1.5,2,1,1.75,45000\r\n01/03/03,2,3,1,2,10  \r\n";
  std::string csv = "Date,Open,High,Low,Close,Volume\n3-Jan-02,1,2,1,2,100\n2-Jan-02,1,2,1,2,100\n";
  std::string feed = "240110,0930,12.5000,13,12,100,1500";
  // The bound is inclusive, so k runs from the empty text to the whole one.
  for (std::size_t k = 0; k <= page.size(); ++k) {
    auto bars = Bars();
    ASSERT_LE(ParseHistoryPage(std::string_view(page).substr(0, k), bars.data(), 2500), 2);
    // The result is not compared: the call only has to return normally for a page cut at any
    // point, even inside a tag or an attribute.
    HistoryFileLink(std::string_view(page).substr(0, k));
  }
  for (std::size_t k = 0; k <= ascii.size(); ++k) {
    auto bars = Bars();
    ASSERT_LE(ParseCsvHistory(std::string_view(ascii).substr(0, k), bars.data(), 2500), 2);
  }
  for (std::size_t k = 0; k <= csv.size(); ++k) {
    auto bars = Bars();
    // This reader reports a cut line by throwing, where the two above return a smaller count. Only
    // EHistoryFormatError is caught, so an exception of another type fails the test.
    try {
      ASSERT_LE(ParseCsvTable(std::string_view(csv).substr(0, k), bars.data(), 2500), 2);
    } catch (const EHistoryFormatError&) {
      // a cut line cannot be read: that is the format's failure, nothing else
    }
  }
  for (std::size_t k = 0; k <= feed.size(); ++k) {
    // A new bar for each prefix, so that no state carries over from the one before.
    TPriceBar bar;
    ParseFeedLine(std::string_view(feed).substr(0, k), bar);
    if (k == feed.size()) {
      EXPECT_EQ(bar.Valid, 1);
    } else if (k < feed.size() - 4) {
      EXPECT_EQ(bar.Valid, 0) << k;  // before the volume nothing is whole
    }
  }
}

// ---- the linked ASCII file ----

TEST(HistoryFormats, TheFileLinkIsFoundNearTheFileName) {
  // Puts more than 120 characters between the first anchor and the file name, so that the help
  // link is too far away to be taken for the file's.
  std::string filler(120, 'x');
  struct Case {
    const char* name;
    std::string page;
    std::string link;
  };
  // The link comes back in upper case, whatever the page had. A page without its closing html tag
  // gives no link although the anchor is whole, so a cut page counts as a failed try.
  for (const Case& c : std::vector<Case>{
           {"link near the start", "<html><body><a href=\"/data/ibm.asc\">ibm.asc</a></body></html>", "/DATA/IBM.ASC"},
           {"an earlier anchor far before is skipped",
            "<html><body><a href=\"/help.html\">help</a>" + filler + "<a href=\"/data/ibm.asc\">file</a></body></html>",
            "/DATA/IBM.ASC"},
           {"absolute link", "<html><body><A HREF=\"http://h.example/f.asc\">f</A></body></html>", "HTTP://H.EXAMPLE/F.ASC"},
           {"page without its end", "<html><body><a href=\"/data/ibm.asc\">ibm.asc</a>", ""},
           {"nothing matched", "<html><body>No matching data for .asc</body></html>", ""},
           {"no anchor", "<html><body>ibm.asc</body></html>", ""},
           {"anchor never closed", "<html><body><a href=\"/data/ibm.asc</body></html>", ""},
           {"empty", "", ""},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HistoryFileLink(c.page), c.link);
  }
}

TEST(HistoryFormats, OnlyWebLinksAreFollowed) {
  struct Case {
    std::string link, url;
  };
  // A link with a leading slash goes to the root of the host, and a bare name goes below /wsc2/,
  // where the history page lies. A link starting with "//" names its own host and gets http. Any
  // other scheme, or a space in the link, gives an empty URL. The cases are in upper case because
  // HistoryFileLink returns them so.
  for (const Case& c : std::vector<Case>{{"/DATA/IBM.ASC", "http://127.0.0.1:81/DATA/IBM.ASC"},
                                         {"IBM.ASC", "http://127.0.0.1:81/wsc2/IBM.ASC"},
                                         {"HTTP://H.EXAMPLE/F.ASC", "HTTP://H.EXAMPLE/F.ASC"},
                                         {"HTTPS://H.EXAMPLE/F.ASC", "HTTPS://H.EXAMPLE/F.ASC"},
                                         {"//H.EXAMPLE/F.ASC", "http://H.EXAMPLE/F.ASC"},
                                         {"FILE:///ETC/PASSWD", ""},
                                         {"FTP://H.EXAMPLE/F.ASC", ""},
                                         {"JAVASCRIPT:X()", ""},
                                         {"A B.ASC", ""},
                                         {"", ""}}) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(ResolveHistoryLink(c.link, "127.0.0.1:81"), c.url);
  }
}

TEST(HistoryFormats, AsciiLinesBecomeBars) {
  // The two-digit years below need the fixed clock: 19 must become 2019 and 90 must become 1990.
  OnMarketDate today;
  std::string text =
      "Date,Open,High,Low,Close,Volume\r\n"
      "01/02/03,12.5,13,12,12.75,450xx\r\n"   // two characters before the CR are dropped
      "01/02/19,11,14,12,13.5,450\r\n"        // open below low: the previous close; volume loses 2 digits
      "01/02/90,13,15,12,14,x..\r\n"          // unreadable volume
      "01/02/2004,13,15,12,N/A,77xx\r\n"      // four-digit year; unreadable close: no volume
      "99/99/99,1,1,1,1,1xx\r\n"              // no date: 0, the worker skips the bar
      "01/05/04,1,1,1,1,1xx";                 // no line end: not counted
  auto bars = Bars();
  // The line with the bad date is counted and the one without a line end is not, which makes 5 of
  // the 6 data lines.
  ASSERT_EQ(ParseCsvHistory(text, bars.data(), 2500), 5);
  EXPECT_EQ(+bars[0].Date, Day(2003, 1, 2));
  EXPECT_EQ(+bars[1].Date, Day(2019, 1, 2));
  EXPECT_EQ(+bars[2].Date, Day(1990, 1, 2));
  EXPECT_EQ(+bars[3].Date, Day(2004, 1, 2));
  EXPECT_EQ(+bars[4].Date, 0);
  EXPECT_FLOAT_EQ(bars[0].Open, 12.5f);
  // The file's volume is in hundreds: "450xx" loses its last two characters, and 450 times 100
  // gives 45000.
  EXPECT_EQ(+bars[0].Volume, 45000);
  // An open of 11 lies below the low of 12, so it is replaced by the close of the line before,
  // 12.75.
  EXPECT_FLOAT_EQ(bars[1].Open, 12.75f);
  // The last two characters are dropped even when they are digits: "450" leaves 4, and 4 times 100
  // gives 400.
  EXPECT_EQ(+bars[1].Volume, 400);
  EXPECT_EQ(+bars[2].Volume, 0);
  EXPECT_EQ(+bars[3].Close, 0);
  EXPECT_EQ(+bars[3].Volume, 0);
  // Valid says that a line was read, not that its values are good: the bar with date 0 has it set
  // too, so a user of the list must check the date as well.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bars[i].Valid, 1);
  EXPECT_EQ(bars[5].Valid, 0);
}

// Two-digit years pivot on this year in both readers of the history page; a day after the
// market date is no day the service can have served.
TEST(HistoryFormats, TwoDigitYearsPivotOnThisYearAndNoDayIsLaterThanTheMarketDate) {
  OnMarketDate today;
  struct Case {
    const char* date;
    double expected;  // 0: refused
  };
  // The year alone picks the century: 25 is later than 24 and becomes 1925, while 24 stays 2024.
  // The full date is then held against the market date, so 15 January 2024 is refused instead of
  // being moved back to 1924.
  for (const Case& c : std::vector<Case>{{"01/02/15", Day(2015, 1, 2)},
                                         {"06/28/19", Day(2019, 6, 28)},
                                         {"12/31/99", Day(1999, 12, 31)},
                                         {"01/02/09", Day(2009, 1, 2)},
                                         {"01/02/90", Day(1990, 1, 2)},
                                         {"01/02/25", Day(1925, 1, 2)},
                                         {"01/12/24", Day(2024, 1, 12)},   // the market date itself
                                         {"01/15/24", 0},                  // after it
                                         {"01/15/2024", 0}}) {
    SCOPED_TRACE(c.date);
    auto bars = Bars();
    std::string file = std::string("Date,Open,High,Low,Close,Volume\r\n") + c.date + ",1,2,1,2,100xx\r\n";
    // In the file a refused date still gives one bar, with date 0. The HTML table below gives no
    // row for the same date.
    ASSERT_EQ(ParseCsvHistory(file, bars.data(), 2500), 1);
    EXPECT_EQ(+bars[0].Date, c.expected);
    // "01/15/2024" has 10 characters, so it is tried with the file reader only.
    if (std::string_view(c.date).size() != 8) continue;  // the table has two-digit years only
    int rows = ParseHistoryPage(HtmlPage(HtmlRow(c.date, {"1", "2", "1", "2"}, "100")), bars.data(), 2500);
    EXPECT_EQ(rows, c.expected == 0 ? 0 : 1);  // a refused date ends the table's list
    if (rows == 1) {
      EXPECT_EQ(+bars[0].Date, c.expected);
    }
  }
}

TEST(HistoryFormats, AsciiEdgeCases) {
  struct Case {
    const char* name;
    std::string text;
    int maxLines;
    int bars;
  };
  std::string line = "01/02/03,1,2,1,2,100xx\r\n";
  // The first line is skipped as the header whatever it says, so "H" will do. The limit counts
  // data lines: 2 of the 3 are read. A limit of 99999 must not lead past the array. The
  // one-character line has fewer characters than the two that are dropped from a line's end, and
  // must still be read without harm.
  for (const Case& c : std::vector<Case>{{"header only", "Date,Open\r\n", 2500, 0},
                                         {"no line end at all", "Date,Open", 2500, 0},
                                         {"empty", "", 2500, 0},
                                         {"line limit", "H\r\n" + line + line + line, 2, 2},
                                         {"no lines allowed", "H\r\n" + line, 0, 0},
                                         {"a setting past the bar list", "H\r\n" + line, 99999, 1},
                                         {"a very long line", "H\r\n" + std::string(5000, ',') + "\r\n", 2500, 1},
                                         {"a one-character line", "H\r\nx\r\n", 2500, 1}}) {
    SCOPED_TRACE(c.name);
    auto bars = Bars();
    EXPECT_EQ(ParseCsvHistory(c.text, bars.data(), c.maxLines), c.bars);
    EXPECT_EQ(bars[static_cast<std::size_t>(c.bars)].Valid, 0);
  }
}

// ---- the CSV table ----

TEST(HistoryFormats, CsvTableListsNewestFirstAndIsTurnedAround) {
  std::string text =
      "Date,Open,High,Low,Close,Volume\r\n"
      "4-Jan-02,10.5,11,10,10.75,1200\r\n"
      "3-Jan-98,9,9.5,8.5,9.25,800\r\n";
  auto bars = Bars();
  ASSERT_EQ(ParseCsvTable(text, bars.data(), 2500), 2);
  // The last line of the answer comes first in the list: bars are kept oldest first, so the reader
  // reverses the service's order.
  EXPECT_EQ(+bars[0].Date, Day(1998, 1, 3));
  EXPECT_EQ(+bars[1].Date, Day(2002, 1, 4));
  EXPECT_FLOAT_EQ(bars[1].Open, 10.5f);
  EXPECT_FLOAT_EQ(bars[1].Close, 10.75f);
  EXPECT_EQ(+bars[1].Volume, 1200);  // not scaled
  EXPECT_EQ(bars[0].Valid, 1);
  EXPECT_EQ(bars[1].Valid, 1);
  EXPECT_EQ(bars[2].Valid, 0);
}

TEST(HistoryFormats, CsvTableLineRules) {
  struct Case {
    const char* name;
    std::string lines;
    int maxLines;
    int bars;      // -1: the job is given up
    int volume0;   // volume of the newest bar when read
    // The number of names in the header sets how many fields a line must have. Cases that leave
    // this value out of their braces get the six-column header.
    std::string header = "Date,Open,High,Low,Close,Volume";
  };
  // One bad line gives up the whole answer: the cut answer has a whole first line, but its second
  // has five of six fields and could hold a shortened price, so nothing is kept. An unreadable
  // price is milder and reads as 0. The line limit is applied before the list is reversed, so a
  // limit of 1 keeps 4 January and drops the 3rd.
  for (const Case& c : std::vector<Case>{
           {"seven fields: no volume", "3-Jan-02,1,2,1,2,100,2\n", 2500, 1, 0},
           {"five fields under five: no volume", "3-Jan-02,1,2,1,2\n", 2500, 1, 0, "Date,Open,High,Low,Close"},
           {"five fields under six: a cut line", "3-Jan-02,1,2,1,2\n", 2500, -1, 0},
           {"an answer cut inside its last line", "4-Jan-02,1,2,1,2,7\n3-Jan-02,28,30,27,29", 2500, -1, 0},
           {"unreadable price reads 0", "3-Jan-02,x,2,1,2,5\n", 2500, 1, 5},
           {"line limit keeps the newest", "4-Jan-02,1,2,1,2,7\n3-Jan-02,1,2,1,2,5\n", 1, 1, 7},
           {"blank lines are no days", "\n3-Jan-02,1,2,1,2,5\n\n", 2500, 1, 5},
           {"month not in the table", "3-Foo-02,1,2,1,2,5\n", 2500, -1, 0},
           {"no such day", "31-Feb-02,1,2,1,2,5\n", 2500, -1, 0},
           {"four-digit year", "3-Jan-2002,1,2,1,2,5\n", 2500, -1, 0},
           {"too few fields", "3-Jan-02,1,2\n", 2500, -1, 0},
           {"volume no integer", "3-Jan-02,1,2,1,2,1.5\n", 2500, -1, 0},
           {"no date", ",1,2,1,2,5\n", 2500, -1, 0},
           {"an error page", "<html>Not found</html>\n", 2500, -1, 0},
       }) {
    SCOPED_TRACE(c.name);
    auto bars = Bars();
    std::string text = c.header + "\n" + c.lines;
    if (c.bars < 0) {
      EXPECT_THROW(ParseCsvTable(text, bars.data(), c.maxLines), EHistoryFormatError);
      continue;
    }
    ASSERT_EQ(ParseCsvTable(text, bars.data(), c.maxLines), c.bars);
    // After the reversal the newest bar is the last one, at index count - 1. The cases that get
    // here expect at least one bar, so the index is not negative.
    EXPECT_EQ(+bars[static_cast<std::size_t>(c.bars - 1)].Volume, c.volume0);
  }
  auto bars = Bars();
  // An answer without data lines is an empty list and not a format error, even when the header is
  // missing as well.
  EXPECT_EQ(ParseCsvTable("", bars.data(), 2500), 0);
  EXPECT_EQ(ParseCsvTable("Date,Open,High,Low,Close,Volume\n", bars.data(), 2500), 0);
}

// ---- the feed ----

TEST(HistoryFormats, FeedLines) {
  struct Case {
    const char* name;
    std::string line;
    bool valid;
    double date;
    float open, close;
    int volume;
  };
  double d = Day(2024, 1, 10);
  // Date and time join into one number: 0930 adds 9.5 / 24 of a day. Prices are rounded to four
  // decimals, so 12.34567 becomes 12.3457. The volume is all the text after the sixth comma, so
  // "15,00" is no integer and the line is refused. "-40110" has the right length of six, but a
  // sign is no digit.
  for (const Case& c : std::vector<Case>{
           {"plain", "240110,0930,12.5000,13,12,100,1500", true, d + 9.5 / 24, 12.5f, 100, 1500},
           {"four decimals kept", "240110,1600,12.34567,13,12,12.00004,0", true, d + 16.0 / 24, 12.3457f, 12.0f, 0},
           {"volume to the end", "240110,0930,1,1,1,1,15,00", false, 0, 0, 0, 0},
           {"six fields", "240110,0930,1,1,1,1", false, 0, 0, 0, 0},
           {"bad price", "240110,0930,1,x,1,1,1", false, 0, 0, 0, 0},
           {"bad hour", "240110,2530,1,1,1,1,1", false, 0, 0, 0, 0},
           {"bad month", "241310,0930,1,1,1,1,1", false, 0, 0, 0, 0},
           {"signed date", "-40110,0930,1,1,1,1,1", false, 0, 0, 0, 0},
           {"empty", "", false, 0, 0, 0, 0},
       }) {
    SCOPED_TRACE(c.name);
    TPriceBar bar;
    ParseFeedLine(c.line, bar);
    EXPECT_EQ(bar.Valid, c.valid ? 1 : 0);
    // For a refused line only Valid counts; the other fields are not checked.
    if (!c.valid) continue;
    EXPECT_NEAR(bar.Date, c.date, 1e-9);
    EXPECT_FLOAT_EQ(bar.Open, c.open);
    EXPECT_FLOAT_EQ(bar.Close, c.close);
    EXPECT_EQ(+bar.Volume, c.volume);
  }
  bool ok = false;
  // Prices are whole ten-thousandths: 12.5 gives 125000.
  EXPECT_EQ(ParseFeedPrice("12.5", ok), 125000);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ParseFeedPrice("12.50005", ok), 125000);  // the half goes to the even neighbour
  // An unreadable price also returns 0, so the flag is what tells it from a real price of 0.
  EXPECT_EQ(ParseFeedPrice("abc", ok), 0);
  EXPECT_FALSE(ok);
}

// A feed answer replaces the stored bars only over the time it covers; whatever it is (short,
// one line, with unreadable or empty lines) it never removes a stored bar outside that span.
TEST(HistoryFormats, FeedAnswersReplaceStoredBarsOnlyOverTheirSpan) {
  const double day = Day(2024, 1, 10);
  // Turns a clock time into a fraction of the day: 9:30 gives (9 + 30 / 60) / 24, added to the
  // date.
  auto at = [&](int h, int m) { return day + (h + m / 60.0) / 24; };
  struct Case {
    const char* name;
    TStringList body;  // after the header line
    bool changed;
    std::vector<std::pair<double, float>> after;  // date and close of every stored bar
  };
  const std::vector<std::pair<double, float>> stored = {{at(9, 30), 10}, {at(9, 35), 10}, {at(9, 40), 10},
                                                        {at(9, 45), 10}, {at(9, 50), 10}, {at(9, 55), 10}};
  // The span runs from the first to the last readable bar of the answer. With lines for 9:40 and
  // 9:50 and garbage between them, the stored 9:45 bar lies inside the span and goes, so six bars
  // become five. A single line covers one instant, so it replaces the bar at that time or is
  // inserted in time order.
  for (const Case& c : std::vector<Case>{
           {"one line inside the stored bars", {"240110,0940,11,11,11,11,1"}, true,
            {{at(9, 30), 10}, {at(9, 35), 10}, {at(9, 40), 11}, {at(9, 45), 10}, {at(9, 50), 10}, {at(9, 55), 10}}},
           {"one line after them", {"240110,1000,12,12,12,12,1"}, true,
            {{at(9, 30), 10}, {at(9, 35), 10}, {at(9, 40), 10}, {at(9, 45), 10}, {at(9, 50), 10}, {at(9, 55), 10},
             {at(10, 0), 12}}},
           {"a span with an unreadable line", {"240110,0940,11,11,11,11,1", "garbage", "240110,0950,12,12,12,12,2"},
            true, {{at(9, 30), 10}, {at(9, 35), 10}, {at(9, 40), 11}, {at(9, 50), 12}, {at(9, 55), 10}}},
           {"older than every stored bar", {"240110,0900,9,9,9,9,1"}, true,
            {{at(9, 0), 9}, {at(9, 30), 10}, {at(9, 35), 10}, {at(9, 40), 10}, {at(9, 45), 10}, {at(9, 50), 10},
             {at(9, 55), 10}}},
           {"a line with zero prices is no bar", {"240110,0940,0,0,0,0,1"}, false, stored},
           {"nothing readable", {"garbage", "more garbage"}, false, stored},
           {"no line after the header", {}, false, stored},
       }) {
    SCOPED_TRACE(c.name);
    TOHLCData d;
    // The arrays must be allocated before the loop below writes to them by index.
    AllocOHLCData(d, true);
    d.Key = {0, 1, -1};
    // Last is the index of the last bar, not the count: six stored bars give 5.
    d.Last = static_cast<int>(stored.size()) - 1;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      d.Dates[i] = stored[i].first;
      d.Close[i] = d.Open[i] = d.High[i] = d.Low[i] = stored[i].second;
      d.Valid[i] = 1;
    }
    // The first line is taken as the header and never read as a bar, so a test body without it
    // would lose its first bar.
    TStringList lines = {"Date,Time,Open,High,Low,Close,Volume"};
    lines.insert(lines.end(), c.body.begin(), c.body.end());
    // The result says whether the record was changed; an answer without a usable bar must return
    // false and leave the stored bars as they were.
    EXPECT_EQ(MergeFeedAnswer(d, lines), c.changed);
    // Stops the test on a wrong count, before the loop compares bars beyond the end of the record.
    ASSERT_EQ(d.Last + 1, static_cast<int>(c.after.size()));
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      // The times are compared with a tolerance because the parser and the test reach the fraction
      // of the day by different sums.
      EXPECT_NEAR(d.Dates[i], c.after[i].first, 1e-9) << i;
      EXPECT_FLOAT_EQ(d.Close[i], c.after[i].second) << i;
      EXPECT_EQ(d.Valid[i], 1) << i;
    }
  }
}

TEST(HistoryFormats, FeedAnswersIntoAnEmptyOrFullRecord) {
  // The test makes no AllocOHLCData call for this record, so the merge itself has to make it ready
  // for bars.
  TOHLCData empty;
  ASSERT_TRUE(MergeFeedAnswer(empty, {"H", "240110,0930,1,1,1,1,1", "240110,0935,2,2,2,2,2"}));
  EXPECT_EQ(empty.Last, 1);
  EXPECT_FLOAT_EQ(empty.Close[1], 2);

  TOHLCData full;
  AllocOHLCData(full, true);
  // Leaves exactly one free slot, at OHLCMaxIndex.
  full.Last = OHLCMaxIndex - 1;
  for (int i = 0; i <= full.Last; ++i) {
    full.Dates[i] = 40000 + i * 0.001;
    full.Close[i] = 1;
    full.Valid[i] = 1;
  }
  double lastDate = full.Dates[full.Last];
  TDateParts p = DecodeDate(lastDate + 1);  // the next day: the stored last bar is the nearest
  // Adding 100 and cutting the first character pads to two digits: month 7 gives 107 and then
  // "07". The parts join to the feed's six-digit date.
  std::string date = std::to_string(p.Year % 100 + 100).substr(1) + std::to_string(p.Month + 100).substr(1) +
                     std::to_string(p.Day + 100).substr(1);
  TStringList lines = {"H"};
  // Five bars, at 00:10 to 00:14, are offered for the one free slot. All are later than the stored
  // ones, so none of them replaces a bar.
  for (int m = 0; m < 5; ++m) lines.push_back(date + ",00" + std::to_string(10 + m) + ",5,5,5,5,5");
  ASSERT_TRUE(MergeFeedAnswer(full, lines));
  EXPECT_EQ(full.Last, OHLCMaxIndex);  // stops at the capacity
  EXPECT_EQ(full.Dates[0], 40000);     // and gives up no stored point for it
}

// ---- through the loopback servers ----

class HistorySourcesTest : public HistoryTest {};

TEST_F(HistorySourcesTest, HtmlTableAsksTheHistoryPageForTheMissingDays) {
  FakeHttpServer server;
  ServiceHosts.HistoryPage = server.HostPort();
  server.SetHandler([](const TRecordedRequest&) {
    return TFakeAnswer{200, HtmlPage(HtmlRow("01/09/24", {"1", "2", "1", "2"}, "10") +
                                     HtmlRow("01/10/24", {"2", "3", "2", "3"}, "20")),
                       "text/html"};
  });
  THistoryJob job;
  job.Key = {test::StockDJI, 9, -1};
  // The last two values of the plan come back as StartDate and EndDate in the query below.
  job.Plan = {true, SourceHistoryTable, 2, test::Tue, test::Wed};
  GetHistoryTable(job);
  ASSERT_EQ(server.Requests().size(), 1u);
  TRecordedRequest r = server.Requests()[0];
  EXPECT_EQ(r.Path, "/wsc2/Historical_Quotes.html");
  // An index goes by its quote-service symbol without the first character.
  EXPECT_EQ(r.Query, "Symbol=DJX&Button=Get+Quotes&StartDate=01%2f09%2f24&Type=0&EndDate=01%2f10%2f24&Format=0");
  EXPECT_EQ(+job.Bars[0].Date, test::Tue);
  EXPECT_EQ(+job.Bars[1].Date, test::Wed);
  // An unset bar after the last row marks the end of the job's list.
  EXPECT_EQ(job.Bars[2].Valid, 0);
}

TEST_F(HistorySourcesTest, HtmlTableTriesThreeTimesForACompletePage) {
  FakeHttpServer server;
  ServiceHosts.HistoryPage = server.HostPort();
  int calls = 0;
  server.SetHandler([&](const TRecordedRequest&) {
    ++calls;
    std::string page = HtmlPage(HtmlRow("01/09/24", {"1", "2", "1", "2"}, "10"));
    // "</html>" has 7 characters. The rows stay whole, so it is the missing end tag alone that
    // makes the page incomplete.
    if (calls < 3) page.resize(page.size() - 7);  // cut before "</html>"
    // The first try fails by status and by content, the second by content alone, and the third
    // gets a whole page.
    return TFakeAnswer{calls == 1 ? 500 : 200, page, "text/html"};
  });
  THistoryJob job;
  job.Key = {test::StockIBM, 9, -1};
  job.Plan = {true, SourceHistoryTable, 1, test::Tue, test::Tue};
  GetHistoryTable(job);
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(job.Bars[0].Valid, 1);

  // The handler counts up from here, so the next three calls see -9, -8 and -7. All are below 3,
  // and each page is cut.
  calls = -10;  // never complete
  GetHistoryTable(job);
  EXPECT_EQ(server.Requests().size(), 6u);
  // The bar from the successful run above must be gone: a failed run may not leave old bars that
  // look like its own result.
  EXPECT_EQ(job.Bars[0].Valid, 0);
}

TEST_F(HistorySourcesTest, AsciiFileIsFetchedThroughTheLinkOnThePage) {
  FakeHttpServer server;
  ServiceHosts.HistoryPage = server.HostPort();
  server.SetHandler([](const TRecordedRequest& r) {
    // The page links to the lower-case path, but the request arrives in upper case, because the
    // link is read from an upper-cased page.
    if (r.Path == "/DATA/IBM.ASC")
      return TFakeAnswer{200, "Date,Open,High,Low,Close,Volume\r\n01/09/2024,1,2,1,2,10xx\r\n01/10/2024,2,3,2,3,20xx\r\n",
                         "text/plain"};
    return TFakeAnswer{200, "<html><body>" + std::string(200, ' ') + "<a href=\"/data/ibm.asc\">ibm.asc</a></body></html>",
                       "text/html"};
  });
  THistoryJob job;
  job.Key = {test::StockIBM, 9, -1};
  job.Plan = {true, SourceHistoryFile, 2500, 42000, test::Wed};
  GetHistoryFile(job);
  ASSERT_EQ(server.Requests().size(), 2u);
  // Format 5 asks for the page that links to the file; the HTML table is asked for with Format 0.
  EXPECT_EQ(server.Requests()[0].Params.at("Format"), "5");
  EXPECT_EQ(server.Requests()[0].Params.at("Symbol"), "IBM");
  EXPECT_EQ(server.Requests()[1].Path, "/DATA/IBM.ASC");
  EXPECT_EQ(+job.Bars[0].Date, test::Tue);
  // "20xx" loses its last two characters, and 20 times 100 gives 2000.
  EXPECT_EQ(+job.Bars[1].Volume, 2000);
  EXPECT_EQ(job.Bars[2].Valid, 0);
}

TEST_F(HistorySourcesTest, AsciiFileGivesUpAfterTwoTries) {
  FakeHttpServer server;
  ServiceHosts.HistoryPage = server.HostPort();
  server.SetHandler([](const TRecordedRequest&) {
    // The page has a whole anchor to an .asc file, but the "No matching" text wins. No link is
    // followed, so both requests counted below are for the page.
    return TFakeAnswer{200, "<html><body>No matching symbol <a href=\"/x.asc\">x.asc</a></body></html>", "text/html"};
  });
  THistoryJob job;
  job.Key = {test::StockIBM, 9, -1};
  job.Plan = {true, SourceHistoryFile, 2500, 42000, test::Wed};
  GetHistoryFile(job);
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(job.Bars[0].Valid, 0);
}

TEST_F(HistorySourcesTest, CsvTableAsksForTheDaysAndTimesTheRequest) {
  FakeHttpServer server;
  ServiceHosts.HistoryTable = server.HostPort();
  server.SetHandler([](const TRecordedRequest&) {
    return TFakeAnswer{200, "Date,Open,High,Low,Close,Volume\n10-Jan-24,2,3,2,3,20\n9-Jan-24,1,2,1,2,10\n", "text/csv"};
  });
  TRequestControl control;
  THistoryJob job;
  job.Control = &control;
  job.Key = {test::StockDJI, 9, -1};
  job.Plan = {true, SourceCsvTable, 2, test::Tue, test::Wed};
  GetCsvTable(job);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Path, "/table.csv");
  // The index keeps its own symbol, ^DJI, for this service, while the history page is asked for
  // DJX.
  EXPECT_EQ(server.Requests()[0].Query, "s=%5EDJI&a=1&b=9&c=2024&d=1&e=10&f=2024&g=d&q=q&y=0&z=%5EDJI&x=.csv");
  // The answer lists Wednesday first; the job gets the days oldest first.
  EXPECT_EQ(+job.Bars[0].Date, test::Tue);
  EXPECT_EQ(+job.Bars[1].Date, test::Wed);
  // No start time may be left in the control once the call has returned, or the finished request
  // would still look like a running one.
  EXPECT_EQ(control.StartTime(), 0);

  ServiceHosts.HistoryTable = "";  // no host: like a failed connection, no bars
  GetCsvTable(job);
  // The two bars from the first call must not survive the second, and the request count below
  // stays at 1 because nothing was sent.
  EXPECT_EQ(job.Bars[0].Valid, 0);
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The feed's request: the header lines, then the GET line.
bool FeedRequestComplete(const std::string& r) {
  std::size_t at = r.find("&Interval=");
  return at != std::string::npos && r.find("\r\n", at) != std::string::npos;
}

// The announced length is the byte count of the body with its line ends, so the body passed in
// must have them exactly as they are to be sent.
std::string FeedAnswer(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

TEST_F(HistorySourcesTest, FeedSendsTheAccountAndAppendsTheBars) {
  test::LoopbackTcpServer feed(FeedRequestComplete);
  // Both feed hosts point to the same server, so the test does not depend on which one the job
  // uses.
  ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
  feed.SetAnswers({{FeedAnswer("Date,Time,Open,High,Low,Close,Volume\n240110,0930,12.5000,13,12,12.5,1500\n"
                               "240110,0935,12.5,13,12,100,700\n"),
                    true}});
  SetFeedLogonSource([](TFeedAccount& a) {
    a = {"alice", "s3cret"};
    return true;
  });
  THistoryJob job;
  job.Key = {test::StockIBM, 1, -1};
  // The feed's bars are merged into job.Data, so the stored record is loaded first, as a real job
  // needs it.
  LoadOHLCData(job.Data, job.Key);
  GetFeedBars(job);
  ASSERT_EQ(feed.Requests().size(), 1u);
  std::string expected;
  // The last header is empty, so the expected text has a blank line just before the GET line.
  for (const std::string& line : DefaultRequestHeaders()) expected += line + "\r\n";
  expected += "GET /?User=alice&Pswd=s3cret&DataType=DATA&Symbol=IBM&Interval=5\r\n";
  EXPECT_EQ(feed.Requests()[0], expected);
  // Reads the bars back through the store and not from the job, which shows that the job has saved
  // them.
  TOHLCData d = Load(test::StockIBM, 1);
  ASSERT_EQ(d.Last, 1);
  EXPECT_NEAR(d.Dates[0], Day(2024, 1, 10) + 9.5 / 24, 1e-9);
  EXPECT_FLOAT_EQ(d.Open[0], 12.5f);
  EXPECT_FLOAT_EQ(d.Close[1], 100);
  EXPECT_EQ(+d.Volume[1], 700);
}

TEST_F(HistorySourcesTest, FeedTriesAgainWhileTheAnswerIsShort) {
  struct Case {
    const char* name;
    std::size_t bodyLine;  // length of the answer's one line
    std::size_t tries;
  };
  // 100 characters is the boundary: an answer of 99 is asked for three times in all, one of 100 is
  // accepted at once.
  for (const Case& c : std::vector<Case>{{"99 characters", 99, 3}, {"100 characters", 100, 1}}) {
    SCOPED_TRACE(c.name);
    test::LoopbackTcpServer feed(FeedRequestComplete);
    ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
    feed.SetAnswers({{FeedAnswer(std::string(c.bodyLine, 'h') + "\n"), false}});
    THistoryJob job;
    job.Key = {test::StockIBM, 0, -1};
    GetFeedBars(job);
    EXPECT_EQ(feed.Requests().size(), c.tries);
    // The single line is taken for the header, so there is no bar, and no file may be created for
    // an empty result.
    EXPECT_FALSE(HasStockDataFile(job.Key));  // one line adds nothing
  }
  // The fallback account is the setting's.
  SetFeedFallbackAccount({"bob", "pw"});
  test::LoopbackTcpServer feed(FeedRequestComplete);
  ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
  THistoryJob job;
  job.Key = {test::StockMSFT, 0, -1};
  // One request goes out even though the answer is false from the start: StillSet decides about
  // further tries, not about the first.
  job.StillSet = [] { return false; };  // a job taken away tries once
  GetFeedBars(job);
  ASSERT_EQ(feed.Requests().size(), 1u);
  EXPECT_NE(feed.Requests()[0].find("GET /?User=bob&Pswd=pw&DataType=DATA&Symbol=MSFT&Interval=1\r\n"),
            std::string::npos);
}

// The read counts the bytes as they arrive, each line with its real line end: it ends at the
// announced length (the server holding the connection open), and an answer that closes before
// that length fails the try.
TEST_F(HistorySourcesTest, FeedReadEndsAtTheAnnouncedLengthAndRefusesACutAnswer) {
  // The two texts hold the same lines but differ in size, 37 bytes with LF and 39 with CR LF. A
  // reader that counted one byte for each line end would come out 2 short on the second and wait
  // for bytes that never come.
  const std::string lf = "Date,Time,Open\n240110,0930,1,1,1,1,1\n";
  const std::string crlf = "Date,Time,Open\r\n240110,0930,1,1,1,1,1\r\n";
  const TStringList lines = {"Date,Time,Open", "240110,0930,1,1,1,1,1"};
  // The length is passed apart from the body, so a case can announce more than it sends.
  auto answer = [](const std::string& body, std::size_t announced) {
    return "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\nContent-length: " + std::to_string(announced) + "\r\n\r\n" +
           body;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool hang;   // the server keeps the connection open after the bytes
    bool fails;  // ETcpError: the try fails
  };
  // A last line without its end is still a line once the announced length is reached. With no
  // headers at all there is no length to check, so the close of the connection is the normal end
  // and not a failure.
  for (const Case& c : std::vector<Case>{
           {"LF lines, held open", answer(lf, lf.size()), true, false},
           {"CR LF lines, held open", answer(crlf, crlf.size()), true, false},
           {"last line without its end, held open", answer(lf.substr(0, lf.size() - 1), lf.size() - 1), true, false},
           {"closed before the announced length", answer(lf, lf.size() + 40), false, true},
           {"closed inside the headers", "HTTP/1.0 200 OK\r\nContent-length: 90\r\n", false, true},
           {"no length: read to the close", "Date,Time,Open\n240110,0930,1,1,1,1,1", false, false},
       }) {
    SCOPED_TRACE(c.name);
    test::LoopbackTcpServer feed;
    feed.SetAnswers({{c.bytes, c.hang}});
    TTcpClient client;
    client.Connect("127.0.0.1", feed.Port());
    client.SetReadTimeout(10000);  // a read that failed to end fails the test instead of hanging
    client.WriteLine("GET");
    if (c.fails) {
      EXPECT_THROW(ReadFeedAnswer(client), ETcpError);
      continue;
    }
    EXPECT_EQ(ReadFeedAnswer(client), lines);
  }
}

TEST(HistoryFormats, FeedAccountIsEncodedInTheRequestLine) {
  // The account is percent-encoded so that it stays one value on one line: a raw CR LF would end
  // the request line early, and a raw '&' or '=' would start another parameter.
  EXPECT_EQ(FeedRequestLine("a b\r\nX-Evil: 1", "p&w=%", "IBM", "D"),
            "GET /?User=a%20b%0D%0AX-Evil%3A%201&Pswd=p%26w%3D%25&DataType=DATA&Symbol=IBM&Interval=D");
}

// What a bad feed answer leaves of a stored intraday file of 200 bars: nothing stored is lost
// or shortened, whatever the answer.
TEST_F(HistorySourcesTest, BadFeedAnswersKeepTheStoredFile) {
  const TStockDataRef key{test::StockIBM, 1, -1};
  auto stored = [&] {
    TOHLCData d;
    AllocOHLCData(d, true);
    d.Key = key;
    d.Last = 199;
    for (int i = 0; i < 200; ++i) {
      // i / 78 is an integer division that gives the day, and i % 78 the five-minute step from
      // 9:30. Bar 199 is day 2, step 43: 4 January at 13:05.
      d.Dates[i] = Day(2024, 1, 2) + i / 78 + (9.5 + (i % 78) * 5.0 / 60) / 24;
      // Each close is 20 plus the index, so an untouched file ends with 219, and a bar in the
      // wrong place shows up by its price.
      d.Open[i] = d.High[i] = d.Low[i] = d.Close[i] = 20.0f + static_cast<float>(i);
      d.Volume[i] = 100;
      d.Valid[i] = 1;
    }
    return d;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int lastAfter;
    float newestClose;
  };
  const std::string header = "Date,Time,Open,High,Low,Close,Volume\n";
  const std::string early = "240102,0930,5,5,5,5,1\n";  // the stored first bar's time
  const std::string late = "240105,1000,7,7,7,7,1\n";   // after the stored bars
  auto full = [](const std::string& body) { return FeedAnswer(body); };
  // The answer cut to 80 bytes ends inside its header line: 65 bytes are HTTP headers, and 15 of
  // the announced 81 body bytes follow. The late bar falls on 5 January, after the last stored
  // one, so it raises Last from 199 to 200.
  for (const Case& c : std::vector<Case>{
           {"one data line at the start", full(header + early), 199, 219},
           {"one data line after the stored bars", full(header + late), 200, 7},
           {"an answer that closes before its length", full(header + early + late).substr(0, 80), 199, 219},
           {"CR LF line ends", FeedAnswer("Date,Time,Open,High,Low,Close,Volume\r\n240105,1000,7,7,7,7,1\r\n"), 200, 7},
           {"zero prices", full(header + "240105,1000,0,0,0,0,1\n"), 199, 219},
       }) {
    SCOPED_TRACE(c.name);
    TOHLCData before = stored();
    auto image = std::make_unique<TOHLCFileImage>();
    ImageFromData(before, *image);
    WriteHistoricFile(*image, StockDataFile(key));
    // Without this the load below could be served from the cache instead of the file just written.
    ClearOHLCCache();
    test::LoopbackTcpServer feed(FeedRequestComplete);
    ServiceHosts.Feed1 = ServiceHosts.Feed2 = feed.HostPort();
    feed.SetAnswers({{c.bytes, false}});
    THistoryJob job;
    job.Key = key;
    LoadOHLCData(job.Data, key);
    GetFeedBars(job);
    TOHLCData after = Load(test::StockIBM, 1);
    ASSERT_EQ(after.Last, c.lastAfter);
    EXPECT_FLOAT_EQ(after.Close[after.Last], c.newestClose);
    // Compares the bars between the first and the last one stored. An answer that covers a single
    // instant at either end must leave their times exactly as written.
    for (int i = 1; i < 199; ++i) ASSERT_EQ(after.Dates[i], before.Dates[i]) << i;  // none lost
  }
}

}  // namespace
}  // namespace quorin
