/*
 * Checks the program's date arithmetic, its Eastern clock and the market rules built on them. A
 * moment is a double: whole days counted from 1899-12-30 plus a fraction for the time of day. Most
 * cases therefore sit at edges where binary fractions, daylight-saving switches or weekends could
 * shift a result. Tests that ask for the current time use a fake clock holding UTC, and the zone
 * has to be initialised before Eastern times can be converted. The last tests read file dates from
 * a list in a temporary folder.
 */
#include "market_data/markettime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "platform/clock.h"
#include "tests/support/tempdir.h"

namespace quorin {
namespace {

double Date(int y, int m, int d) { return EncodeDate(y, m, d); }
// Carries no zone: the tests use it for UTC and for Eastern times alike.
double At(int y, int m, int d, int h, int mi, int s = 0, int ms = 0) { return Date(y, m, d) + EncodeTime(h, mi, s, ms); }

// A fake clock installed for each test; the computer sits in the Eastern zone unless a test
// moves it.
class MarketTimeTest : public ::testing::Test {
 protected:
  // Runs before each body because SetEastern and EasternNow both need the zone loaded. The fake
  // clock is a member, so it is already installed by then.
  void SetUp() override { InitMarketTime(); }
  // Sets the clock to an Eastern wall-clock time.
  void SetEastern(double eastern) { clock_.SetUtc(EasternToUtc(eastern)); }

  TFakeClock clock_{0, "America/New_York"};
  // Declared after the clock it refers to, so it is destroyed first.
  TScopedClock scope_{clock_};
};

// ---- decoding ----

TEST(TimeDecoding, EveryExactMinuteLandsInItsOwnMinute) {
  // The two ways callers build a minute: a fraction of the day, and hours plus minutes.
  for (int day : {0, 37000, 45644, 60000})
    for (int m = 0; m < 1440; ++m) {
      // For minute 570 these are 570/1440 and 9/24 + 30/1440, which need not agree in their last
      // bits. Cutting off the fraction could turn either into minute 569, so decoding has to round
      // first.
      double t1 = day + m / 1440.0;
      double t2 = day + (m / 60) / 24.0 + (m % 60) / 1440.0;
      ASSERT_EQ(MinuteOfDay(t1), m) << day << " " << m;
      ASSERT_EQ(MinuteOfDay(t2), m) << day << " " << m;
      ASSERT_EQ(DayNumberOf(t1), day);
      ASSERT_EQ(DayNumberOf(t2), day);
    }
}

TEST(TimeDecoding, TableOfEdges) {
  struct Case {
    double t;
    int day;
    TTimeParts time;
  };
  // Decoding rounds to whole milliseconds before it splits day and time. 86399999.4 ms stays at
  // 23:59:59.999, while 9:29:59.9996 is 59999.6 ms into its minute and becomes 9:30. A negative
  // value rounds its day downwards: -0.25 is 18:00 on day -1.
  const std::vector<Case> cases = {
      {45644 + 10.0 / 24, 45644, {10, 0, 0, 0}},               // 599.99999999650754 minutes in binary
      {45644.99999999999, 45645, {0, 0, 0, 0}},               // rounds up into the next day, whole
      {45644 + 86399999.4 / 86400000, 45644, {23, 59, 59, 999}},
      {45644 + 0.4 / 86400000, 45644, {0, 0, 0, 0}},
      {45644 + (9 * 3600 + 29 * 60 + 59.9996) / 86400, 45644, {9, 30, 0, 0}},
      {-0.25, -1, {18, 0, 0, 0}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(DayNumberOf(c.t), c.day);
    EXPECT_EQ(DecodeTime(c.t), c.time);
  }
}

TEST(DateCoding, EncodeDecodeAndText) {
  struct Case {
    int y, m, d;
    double day;
    int dayOfWeek;  // 1 = Sunday
  };
  const std::vector<Case> cases = {
      {1899, 12, 30, 0, 7}, {1970, 1, 1, 25569, 5}, {2003, 7, 4, 37806, 6},
      {2000, 2, 29, 36585, 3}, {2024, 3, 10, 45361, 1}, {1, 1, 1, -693593, 2}, {9999, 12, 31, 2958465, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.day);
    // Adding 0.75 must not change the date, even below zero: -693592.25 still belongs to day
    // -693593, where cutting towards zero would give the day after.
    EXPECT_EQ(DecodeDate(c.day + 0.75), (TDateParts{c.y, c.m, c.d}));
    EXPECT_EQ(DayOfWeek(c.day + 0.5), c.dayOfWeek);
  }
  EXPECT_EQ(DateToText(37806.9), "2003-07-04");
  EXPECT_EQ(DateToText(-693593), "0001-01-01");
  // A leap day in a common year, months 13 and 0, year 0 and April 31 must throw instead of
  // rolling over into a neighbouring date.
  for (auto [y, m, d] : std::vector<std::array<int, 3>>{{2001, 2, 29}, {2003, 13, 1}, {2003, 0, 1}, {0, 1, 1}, {2003, 4, 31}})
    EXPECT_THROW(EncodeDate(y, m, d), EConvertError) << y << "-" << m << "-" << d;
  EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0), EConvertError);
}

TEST(DateCoding, ReadsTheProgramsDateText) {
  struct Case {
    const char* text;
    bool ok;
    double date;
  };
  // Outer blanks and one-digit months and days are accepted. Other separators, trailing
  // characters, too few or too many parts, and parts with too many digits are refused.
  const std::vector<Case> cases = {
      {"2003-07-04", true, 37806}, {" 2003-7-4 ", true, 37806}, {"2000-02-29", true, 36585},
      {"2001-02-29", false, 0},   {"2003/07/04", false, 0},    {"03-07-04x", false, 0},
      {"", false, 0},             {"2003-07", false, 0},       {"2003-07-04-1", false, 0},
      {"2003--7-4", false, 0},    {"20030-07-04", false, 0},   {"2003-007-04", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double date = -1;
    EXPECT_EQ(TryTextToDate(c.text, date), c.ok);
    // After a failure only the result is checked, so callers get no promise here about the date
    // variable.
    if (c.ok) {
      EXPECT_EQ(date, c.date);
    }
  }
}

// ---- the zone ----

TEST_F(MarketTimeTest, BothDaylightSavingSwitches) {
  struct Case {
    const char* what;
    double utc;
    double eastern;
  };
  // In spring 06:59:59 UTC is 01:59:59 and one second later it is 03:00, as the offset goes from
  // -5 to -4 hours. In fall it goes back, so 06:00 UTC is 01:00 for the second time that night.
  // These rows set UTC directly because an Eastern time in the repeated hour is ambiguous.
  const std::vector<Case> cases = {
      {"before spring switch", At(2024, 3, 10, 6, 59, 59), At(2024, 3, 10, 1, 59, 59)},
      {"spring switch", At(2024, 3, 10, 7, 0), At(2024, 3, 10, 3, 0)},
      {"summer", At(2024, 6, 12, 14, 0), At(2024, 6, 12, 10, 0)},
      {"before fall switch", At(2024, 11, 3, 5, 59, 59), At(2024, 11, 3, 1, 59, 59)},
      {"fall switch", At(2024, 11, 3, 6, 0), At(2024, 11, 3, 1, 0)},
      {"winter", At(2024, 1, 10, 15, 0), At(2024, 1, 10, 10, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock_.SetUtc(c.utc);
    // Compared as whole milliseconds, since two routes to the same moment can differ in the last
    // bits of a double.
    EXPECT_EQ(DateTimeToMilliseconds(EasternNow()), DateTimeToMilliseconds(c.eastern));
  }
}

TEST_F(MarketTimeTest, MissingZoneIsAClearErrorAndKeepsTheZone) {
  try {
    InitMarketTime("Nowhere/Atlantis");
    FAIL() << "no error";
  } catch (const EMarketTimeError& e) {
    EXPECT_NE(std::string(e.what()).find("Nowhere/Atlantis"), std::string::npos) << e.what();
  }
  // The failed call must leave the earlier zone in force: 14:00 UTC in June still reads as 10:00
  // Eastern.
  clock_.SetUtc(At(2024, 6, 12, 14, 0));
  EXPECT_EQ(DecodeTime(EasternNow()).Hour, 10);
}

// ---- market date and market hours ----

TEST_F(MarketTimeTest, MarketDateTurnsAtFourInTheAfternoon) {
  struct Case {
    double eastern;
    double marketDate;
  };
  // The date is that of the time plus 8 hours, so 15:59:59.999 stays and 16:00 moves on. Weekends
  // are not skipped: 2024-11-03 is a Sunday and is returned as it is.
  const std::vector<Case> cases = {
      {At(2024, 6, 12, 15, 59, 59, 999), Date(2024, 6, 12)},
      {At(2024, 6, 12, 16, 0), Date(2024, 6, 13)},
      {At(2024, 1, 10, 15, 59), Date(2024, 1, 10)},
      {At(2024, 1, 10, 16, 0), Date(2024, 1, 11)},
      {At(2024, 1, 10, 0, 0), Date(2024, 1, 10)},
      {At(2024, 1, 10, 23, 59), Date(2024, 1, 11)},
      {At(2024, 3, 10, 16, 0), Date(2024, 3, 11)},  // the day of the spring switch
      {At(2024, 11, 3, 15, 59), Date(2024, 11, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DateToText(c.eastern) + " " + std::to_string(MinuteOfDay(c.eastern)));
    SetEastern(c.eastern);
    EXPECT_EQ(MarketDate(), c.marketDate);
    // 16:00 built as a fraction plus 8 hours must not fall short of the next day.
    EXPECT_EQ(MarketDateOf(c.eastern), c.marketDate);
  }
  // The same 16:00 built by one division instead of EncodeTime, in case its last bits differ.
  EXPECT_EQ(MarketDateOf(Date(2024, 6, 12) + 16.0 / 24), Date(2024, 6, 13));
}

TEST_F(MarketTimeTest, OpenFromEightToBeforeNineInTheEvening) {
  struct Case {
    double eastern;
    bool open;
  };
  // Eight o'clock Eastern is 12:00 UTC in June and 13:00 UTC in January, so a fixed offset would
  // fail one of the two groups.
  const std::vector<Case> cases = {
      // Wednesdays in daylight-saving and in standard time
      {At(2024, 6, 12, 20, 59, 59), true}, {At(2024, 6, 12, 21, 0), false},
      {At(2024, 6, 12, 7, 59, 59), false}, {At(2024, 6, 12, 8, 0), true},
      {At(2024, 1, 10, 20, 59), true},     {At(2024, 1, 10, 21, 0), false},
      {At(2024, 1, 10, 7, 59), false},     {At(2024, 1, 10, 8, 0), true},
      // the Mondays right after each switch
      {At(2024, 3, 11, 7, 59), false},     {At(2024, 3, 11, 8, 0), true},
      {At(2024, 11, 4, 7, 59), false},     {At(2024, 11, 4, 8, 0), true},
      {At(2024, 11, 4, 20, 59), true},     {At(2024, 11, 4, 21, 0), false},
      // weekends
      {At(2024, 6, 15, 10, 0), false},     {At(2024, 6, 16, 12, 0), false},
      {At(2024, 3, 10, 10, 0), false},     {At(2024, 6, 14, 20, 59), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DateToText(c.eastern) + " minute " + std::to_string(MinuteOfDay(c.eastern)));
    SetEastern(c.eastern);
    EXPECT_EQ(IsMarketOpen(), c.open);
  }
}

// The hours are read in Eastern time but the weekday on the computer's own calendar. Friday 15:00
// in New York on March 8 is Saturday 05:00 in Tokyo, so the market counts as closed there.
TEST_F(MarketTimeTest, TheWeekdayIsTheComputersLocalOne) {
  struct Case {
    const char* zone;
    double eastern;
    bool open;
  };
  const std::vector<Case> cases = {
      // Tokyo: a Friday afternoon in New York is already Saturday morning there.
      {"Asia/Tokyo", At(2024, 3, 8, 15, 0), false},
      // ... and a Sunday evening in New York is Monday morning: counts as open.
      {"Asia/Tokyo", At(2024, 3, 10, 20, 0), true},
      {"Europe/Berlin", At(2024, 6, 14, 18, 30), false},  // Saturday 00:30 in Berlin
      {"Europe/Berlin", At(2024, 6, 14, 17, 30), true},   // Friday 23:30 in Berlin
      {"Europe/Berlin", At(2024, 6, 16, 20, 0), true},    // Sunday in New York, Monday 02:00 in Berlin
      // Los Angeles: behind New York, the weekday test agrees with New York's hours.
      {"America/Los_Angeles", At(2024, 6, 14, 20, 30), true},   // Friday 17:30 local
      {"America/Los_Angeles", At(2024, 6, 15, 8, 0), false},    // Saturday 05:00 local
      {"America/Los_Angeles", At(2024, 6, 17, 8, 0), true},     // Monday 05:00 local
      {"America/Los_Angeles", At(2024, 6, 15, 2, 30), false},   // Friday 23:30 local, but 2:30 in New York
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + DateToText(c.eastern) + " minute " + std::to_string(MinuteOfDay(c.eastern)));
    // Needs no undoing, because every test gets a fixture with its own clock.
    clock_.SetLocalZone(c.zone);
    SetEastern(c.eastern);
    EXPECT_EQ(IsMarketOpen(), c.open);
  }
  // The rule itself: a local Friday with Saturday hours in New York is open.
  EXPECT_TRUE(IsMarketOpenAt(TMarketMoment{At(2024, 6, 15, 10, 0), At(2024, 6, 14, 23, 0)}));
  // The first value supplies the hours and the second the weekday: 10:00 is within hours, but the
  // local day is already Saturday.
  EXPECT_FALSE(IsMarketOpenAt(TMarketMoment{At(2024, 6, 14, 10, 0), At(2024, 6, 15, 0, 30)}));
}

TEST_F(MarketTimeTest, MarketTimeFromSeveralThreads) {
  SetEastern(At(2024, 6, 12, 10, 0));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 500; ++k)
        if (!IsMarketOpen() || MarketDate() != Date(2024, 6, 12)) ++wrong;
    });
  // Moves the clock while the four threads read it. 500 seconds from 10:00 end at 10:08:20, so the
  // right answers stay the same throughout and any other answer is an error.
  for (int k = 0; k < 500; ++k) clock_.AdvanceSeconds(1);
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

// ---- day and time helpers ----

TEST(MarketDays, OpeningTimeIsNineThirtyToTheMinute) {
  const double day = Date(2024, 6, 12);
  struct Case {
    double t;
    bool opening;
  };
  // The whole minute counts, up to 9:30:59.999. The day part is ignored, so 9.5/24 alone matches,
  // and 21:30 shows that the hour is not taken on a 12-hour clock.
  const std::vector<Case> cases = {
      {day + EncodeTime(9, 30, 0), true},       {day + EncodeTime(9, 30, 59), true},
      {day + EncodeTime(9, 30, 59, 999), true}, {day + EncodeTime(9, 29, 59), false},
      {day + EncodeTime(9, 31, 0), false},      {day + 570.0 / 1440, true},
      {day + 9.5 / 24, true},                   {9.5 / 24, true},
      {day + EncodeTime(21, 30, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(IsOpeningTime(c.t), c.opening);
  }
}

TEST(MarketDays, NextTradingDaySkipsTheWeekend) {
  struct Case {
    double from, to;
  };
  const std::vector<Case> cases = {
      {Date(2024, 6, 13), Date(2024, 6, 14)},  // Thursday -> Friday
      {Date(2024, 6, 14), Date(2024, 6, 17)},  // Friday -> Monday
      {Date(2024, 6, 15), Date(2024, 6, 17)},  // Saturday -> Monday
      {Date(2024, 6, 16), Date(2024, 6, 17)},  // Sunday -> Monday
      {Date(2024, 6, 17), Date(2024, 6, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DateToText(c.from));
    EXPECT_EQ(NextTradingDay(c.from), c.to);
    // The time of day is carried over to the new date: Friday 15:45 becomes Monday 15:45, minute
    // 945.
    double withTime = NextTradingDay(c.from + EncodeTime(15, 45, 0));
    EXPECT_EQ(DayNumberOf(withTime), c.to);
    EXPECT_EQ(MinuteOfDay(withTime), 15 * 60 + 45);
  }
}

TEST(MarketDays, NextTradingDayOfNoDateEnds) {
  // A search for the next weekday must also stop for NaN, which no calendar day matches. NaN is
  // not equal even to itself, hence isnan.
  EXPECT_TRUE(std::isnan(NextTradingDay(std::numeric_limits<double>::quiet_NaN())));
}

TEST(MarketDays, DateToUrlText) {
  struct Case {
    double date;
    const char* text;
  };
  // Month, day and two-digit year, with each slash written as %2f for use in a URL. A Saturday
  // gives the Sunday after it. The time of day is dropped: 2009-01-02 plus 0.99 stays on that
  // Friday.
  const std::vector<Case> cases = {
      {Date(2003, 7, 4), "07%2f04%2f03"},  {Date(2012, 11, 25), "11%2f25%2f12"},
      {Date(1999, 12, 31), "12%2f31%2f99"}, {Date(2003, 7, 5), "07%2f06%2f03"},  // Saturday -> Sunday
      {Date(2009, 1, 2) + 0.99, "01%2f02%2f09"}, {Date(2000, 1, 1), "01%2f02%2f00"},  // a Saturday too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateToUrlText(c.date), c.text);
  }
}

TEST(MarketDays, MinutesToDayFraction) {
  struct Case {
    int minutes, fraction;
  };
  // The result is in ten-thousandths of a day: 570 * 10000 / 1440 = 3958.33, giving 3958. The
  // minutes are limited to 0..65535 before the division, so 70000 gives 65535 * 10000 / 1440 =
  // 455104.17, or 455104.
  const std::vector<Case> cases = {
      {570, 3958}, {720, 5000}, {0, 0}, {1440, 10000}, {1, 7},
      {9, 62},      // 62.5 exactly: halves go to the even neighbour
      {27, 188},    // 187.5
      {-5, 0},      {70000, 455104},  // clamped to 65535
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(MinutesToDayFraction(c.minutes), c.fraction);
  }
}

// ---- file dates ----

class FileVersionDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only this one path is changed, so only this one is saved and restored.
    saved_ = Paths.FileVersions;
    Paths.FileVersions = dir_.File("fileversions.list");
  }
  void TearDown() override { Paths.FileVersions = saved_; }
  test::TempDir dir_;
  std::string saved_;
};

TEST_F(FileVersionDateTest, ReadsTheDateOfAPath) {
  // The entry for Data\fund under [Other] carries a different date, so a reader that ignored
  // sections would return 1999. Blanks around the section name, the key and the value are there to
  // be trimmed.
  test::WriteFileBytes(Paths.FileVersions,
                       "[Other]\r\nData\\fund=1999-01-01\r\n[ dates ]\r\nDATA\\FUND = 2024-06-12 \r\n"
                       "Data\\bad=2024-13-01\r\nData\\empty=\r\nIndices\\x=2003-7-4\r\n[Later]\r\nlater=2001-01-01\r\n");
  struct Case {
    const char* key;
    double date;
  };
  // Keys match whatever their case and whichever slash they use. An impossible date, an empty
  // value, an unknown key and a key from another section all give 0.
  const std::vector<Case> cases = {
      {"Data\\fund", Date(2024, 6, 12)}, {"data/fund", Date(2024, 6, 12)}, {"Indices/X", Date(2003, 7, 4)},
      {"Data\\bad", 0}, {"Data\\empty", 0}, {"Data\\missing", 0}, {"later", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(FileVersionDate(c.key), c.date);
  }
}

// Nothing creates the list in this test, so the lookup has to return 0 instead of throwing.
TEST_F(FileVersionDateTest, MissingFileGivesZero) { EXPECT_EQ(FileVersionDate("Data\\fund"), 0); }

}  // namespace
}  // namespace quorin
