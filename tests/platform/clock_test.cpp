/*
 * Checks the conversion between day numbers and milliseconds, the fake clock used in tests, the
 * system clock and the switch between them. A time is a double that counts days, with the time of
 * day as its fraction, so most comparisons go through DateTimeToMilliseconds to get rid of
 * rounding in the last digits. The fake clock keeps a settable wall time and zone apart from a
 * monotonic count, and may be read by several threads while one sets it. Code under test reaches
 * whichever clock is installed through Clock().
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorin {
namespace {

// Day numbers follow the count in which 1970-01-01 is day 25569; 2024-06-12 is 19886 days later,
// which gives 45455.
constexpr double Day2024_06_12 = 45455;  // a Wednesday in daylight-saving time
constexpr double Day2024_01_10 = 45301;  // a Wednesday in standard time

TEST(DateTimeMilliseconds, RoundsToTheNearestMillisecond) {
  struct Case {
    double t;
    long long ms;
  };
  // A negative time is a plain fraction: -0.25 is six hours before day 0, or -21600000 ms. NaN
  // gives 0, and values out of range, infinity included, are held at MinDateTime or MaxDateTime,
  // so the conversion to an integer cannot overflow.
  const std::vector<Case> cases = {
      {0.0, 0},
      {1.0, MillisecondsPerDay},
      {45644 + 10.0 / 24, 45644 * MillisecondsPerDay + 10 * 3600000LL},  // stored just below 10:00
      {45644 + 599.0 / 1440, 45644 * MillisecondsPerDay + 599 * 60000LL},
      {0.4 / MillisecondsPerDay, 0},
      {0.6 / MillisecondsPerDay, 1},
      {-0.25, -MillisecondsPerDay / 4},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e300, static_cast<long long>(std::nearbyint(MaxDateTime * MillisecondsPerDay))},
      {-1e300, static_cast<long long>(MinDateTime) * MillisecondsPerDay},
      {std::numeric_limits<double>::infinity(), static_cast<long long>(std::nearbyint(MaxDateTime * MillisecondsPerDay))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(DateTimeToMilliseconds(c.t), c.ms);
  }
}

TEST(DateTimeMilliseconds, WholeDaysComeBackExact) {
  for (long long day : {0LL, 1LL, 25569LL, 45644LL, -693593LL, 2958465LL})
    EXPECT_EQ(MillisecondsToDateTime(day * MillisecondsPerDay), static_cast<double>(day));
  // This count is about 1428.9 days, a fraction that a double cannot hold exactly; rounding to the
  // nearest millisecond still brings the same count back.
  EXPECT_EQ(DateTimeToMilliseconds(MillisecondsToDateTime(123456789012LL)), 123456789012LL);
  EXPECT_DOUBLE_EQ(MillisecondsToDateTime(-MillisecondsPerDay / 4), -0.25);
}

TEST(FakeClock, MonotonicCountMovesOnlyAsTimePasses) {
  TFakeClock clock(Day2024_06_12, "America/New_York");
  const long long start = clock.MonotonicMs();
  struct Step {
    const char* name;
    std::function<void()> act;
    long long moved;  // since the start
  };
  // The steps act on one clock in turn and the expected values add up: 90000 after the first,
  // unchanged by the next four, then 90000 + 1500 = 91500.
  const std::vector<Step> steps = {
      {"90 s pass", [&] { clock.AdvanceSeconds(90); }, 90000},
      {"the wall clock is set a day back", [&] { clock.SetUtc(Day2024_06_12 - 1); }, 90000},
      {"the wall clock is set ahead", [&] { clock.SetUtc(Day2024_06_12 + 10); }, 90000},
      {"the zone changes", [&] { clock.SetLocalZone("Asia/Tokyo"); }, 90000},
      {"a step back moves the wall clock only", [&] { clock.AdvanceSeconds(-30); }, 90000},
      {"1.5 s pass", [&] { clock.AdvanceSeconds(1.5); }, 91500},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(clock.MonotonicMs() - start, s.moved);
  }
  TSystemClock system;
  long long previous = system.MonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    long long now = system.MonotonicMs();
    // Equal readings are allowed, as many of them fall within the same millisecond.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(FakeClock, StandsStillAndAdvances) {
  TFakeClock clock(Day2024_06_12 + 0.5);
  EXPECT_EQ(clock.NowUtc(), Day2024_06_12 + 0.5);
  EXPECT_EQ(clock.NowUtc(), Day2024_06_12 + 0.5);
  clock.AdvanceSeconds(90);
  EXPECT_EQ(DateTimeToMilliseconds(clock.NowUtc()), DateTimeToMilliseconds(Day2024_06_12 + 0.5) + 90000);
  clock.SetUtc(Day2024_01_10);
  EXPECT_EQ(clock.NowUtc(), Day2024_01_10);
}

TEST(FakeClock, LocalTimeFollowsItsZoneAndDaylightSaving) {
  struct Case {
    const char* zone;
    double utc;
    double hoursAhead;
  };
  // Los Angeles and Berlin appear once in June and once in January, so that a fixed offset for a
  // zone would fail: Los Angeles is 7 hours behind UTC in June and 8 in January.
  const std::vector<Case> cases = {
      {"UTC", Day2024_06_12 + 0.5, 0},
      {"America/Los_Angeles", Day2024_06_12 + 0.5, -7},
      {"America/Los_Angeles", Day2024_01_10 + 0.5, -8},
      {"Europe/Berlin", Day2024_06_12 + 0.5, 2},
      {"Europe/Berlin", Day2024_01_10 + 0.5, 1},
      {"Asia/Tokyo", Day2024_06_12 + 0.5, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    TFakeClock clock(c.utc, c.zone);
    EXPECT_EQ(clock.LocalZone(), c.zone);
    EXPECT_EQ(DateTimeToMilliseconds(clock.NowLocal()),
              DateTimeToMilliseconds(c.utc) + static_cast<long long>(c.hoursAhead * 3600000));
  }
}

TEST(FakeClock, MissingZoneIsAClearError) {
  TFakeClock clock(Day2024_06_12, "Europe/Berlin");
  try {
    clock.SetLocalZone("Nowhere/Atlantis");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Nowhere/Atlantis"), std::string::npos) << e.what();
  }
  EXPECT_EQ(clock.LocalZone(), "Europe/Berlin");  // unchanged
  EXPECT_THROW(TFakeClock(0, "Nowhere/Atlantis"), std::runtime_error);
}

TEST(Clock, ScopedClockInstallsAndRestores) {
  TClock* before = &Clock();
  {
    TFakeClock fake(Day2024_06_12);
    TScopedClock scope(fake);
    EXPECT_EQ(&Clock(), &fake);
    EXPECT_EQ(Clock().NowUtc(), Day2024_06_12);
    {
      TFakeClock inner(Day2024_01_10);
      TScopedClock innerScope(inner);
      EXPECT_EQ(Clock().NowUtc(), Day2024_01_10);
    }
    EXPECT_EQ(&Clock(), &fake);
  }
  EXPECT_EQ(&Clock(), before);
  // Installing a null clock selects the system clock, so Clock() still has one to return.
  SetClock(nullptr);
  EXPECT_NE(dynamic_cast<TSystemClock*>(&Clock()), nullptr);
}

// Puts TZ back as it was when the test ends.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* zone) {
    // The value is copied at once, because setenv may change the memory getenv points to. If TZ
    // was not set, old_ stays without a value and the destructor unsets the variable, which is not
    // the same as setting it to an empty text.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library take up the changed TZ for its local times.
    tzset();
  }
  ~ScopedTZ() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(SystemClock, ReadsTheComputerClockInUtcAndTheProcessZone) {
  TSystemClock clock;
  // Unix seconds become days by dividing by 86400, then move to the day count used here by adding
  // UnixEpochDay.
  const double unixNow = static_cast<double>(std::time(nullptr)) / 86400.0 + static_cast<double>(UnixEpochDay);
  EXPECT_NEAR(clock.NowUtc(), unixNow, 60.0 / 86400);
  {
    ScopedTZ tz("Asia/Tokyo");  // no daylight saving: always 9 hours ahead
    // The two readings are taken one after the other; 0.01 hours allows 36 seconds between them.
    EXPECT_NEAR((clock.NowLocal() - clock.NowUtc()) * 24, 9.0, 0.01);
  }
  {
    ScopedTZ tz("UTC");
    EXPECT_NEAR((clock.NowLocal() - clock.NowUtc()) * 24, 0.0, 0.01);
  }
}

TEST(FakeClock, ThreadsReadWhileOneSets) {
  TFakeClock clock(Day2024_06_12, "America/New_York");
  std::vector<std::thread> readers;
  std::atomic<bool> bad{false};
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      for (int k = 0; k < 2000; ++k) {
        double utc = clock.NowUtc();
        double local = clock.NowLocal();
        // UTC is read first and the clock may move on before the local time is read. It moves 2000
        // seconds in all, well under the 4 or 5 hours that New York and Chicago are behind in
        // June, so a local time above UTC means a torn or mixed reading.
        if (utc < Day2024_06_12 || local > utc) bad = true;
      }
    });
  for (int k = 0; k < 2000; ++k) {
    clock.AdvanceSeconds(1);
    if (k == 1000) clock.SetLocalZone("America/Chicago");
  }
  for (auto& t : readers) t.join();
  EXPECT_FALSE(bad);
  // No second may be lost: 2000 steps of one second add up to exactly 2000000 ms.
  EXPECT_EQ(DateTimeToMilliseconds(clock.NowUtc()), DateTimeToMilliseconds(Day2024_06_12) + 2000 * 1000);
}

}  // namespace
}  // namespace quorin
