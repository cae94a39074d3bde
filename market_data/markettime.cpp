/*
 * Splits date-time values (days since 1899-12-30, time of day as the fraction) into day numbers,
 * clock times and calendar dates, converts them between UTC and Eastern, and answers trading-day
 * questions from the results. Decoding first rounds to whole milliseconds and then works in
 * integers, so day and time come from the same rounded value. The zone conversions share one
 * cached zone pointer, filled at start by InitMarketTime or else by the first conversion.
 * MarketDate and IsMarketOpen read the clock and pass the moment to MarketDateOf and
 * IsMarketOpenAt, which work on any moment given.
 */
#include "market_data/markettime.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>

#include <date/date.h>
#include <date/tz.h>

#include "market_data/croutines.h"
#include "market_data/paths.h"
#include "platform/clock.h"
#include "platform/inifile.h"

namespace quorin {

namespace {

constexpr long long MsPerHour = 3600000;

// Rounds towards minus infinity, where plain C++ division rounds towards zero. For -0.25 days,
// -21,600,000 / 86,400,000 gives 0 with a remainder and differing signs, so the result is -1.
long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

date::year_month_day CivilOf(int dayNumber) {
  return date::year_month_day(date::sys_days(date::days(dayNumber - UnixEpochDay)));
}

std::string TwoDigits(int n) {
  n %= 100;
  if (n < 0) n += 100;
  return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

// ---- taking a TDateTime apart ----

int DayNumberOf(double t) { return static_cast<int>(FloorDiv(DateTimeToMilliseconds(t), MillisecondsPerDay)); }

// Subtracting the floored day keeps the result non-negative before day 0 too: -21,600,000 +
// 86,400,000 = 64,800,000, which is 18:00.
int MillisecondOfDay(double t) {
  long long ms = DateTimeToMilliseconds(t);
  return static_cast<int>(ms - FloorDiv(ms, MillisecondsPerDay) * MillisecondsPerDay);
}

int MinuteOfDay(double t) { return MillisecondOfDay(t) / 60000; }

TTimeParts DecodeTime(double t) {
  int ms = MillisecondOfDay(t);
  return TTimeParts{ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

TDateParts DecodeDate(double t) {
  auto ymd = CivilOf(DayNumberOf(t));
  return TDateParts{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                    static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

bool TryEncodeDate(int year, int month, int day, double& result) {
  // The range test comes before the date types are built because they store month and day in a
  // single byte, where 257 would wrap to 1. ok() then rejects days the month lacks, such as
  // February 30. On failure result is left untouched.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  date::year_month_day ymd{date::year(year), date::month(static_cast<unsigned>(month)),
                           date::day(static_cast<unsigned>(day))};
  if (!ymd.ok()) return false;
  result = static_cast<double>(date::sys_days(ymd).time_since_epoch().count() + UnixEpochDay);
  return true;
}

double EncodeDate(int year, int month, int day) {
  double result = 0;
  if (!TryEncodeDate(year, month, day, result))
    throw EConvertError("Invalid date: " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                        std::to_string(day));
  return result;
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    throw EConvertError("Invalid time: " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                        std::to_string(second) + "." + std::to_string(millisecond));
  long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<double>(ms) / static_cast<double>(MillisecondsPerDay);
}

// Adding 7 lifts a negative remainder above zero, and 6 places day 0 on 7. Day -1 gives (-1 + 13)
// % 7 + 1 = 6, a Friday.
int DayOfWeekOfDay(int dayNumber) {
  // Day 0, 1899-12-30, was a Saturday.
  return static_cast<int>(((dayNumber % 7) + 7 + 6) % 7) + 1;
}

int DayOfWeek(double t) { return DayOfWeekOfDay(DayNumberOf(t)); }

bool IsWeekdayDay(int dayNumber) {
  int dow = DayOfWeekOfDay(dayNumber);
  return dow >= 2 && dow <= 6;
}

std::string DateToText(double date) {
  TDateParts p = DecodeDate(date);
  std::string year = std::to_string(p.Year);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return year + "-" + TwoDigits(p.Month) + "-" + TwoDigits(p.Day);
}

bool TryTextToDate(std::string_view text, double& date) {
  // One reader of "yyyy-mm-dd" serves the settings file and every other text.
  return IniTextToDate(text, date);
}

// ---- the market zone ----

namespace {

// Null until the first lookup. The zone belongs to the date library's database, so it is never
// freed here.
std::atomic<const date::time_zone*> easternZone{nullptr};

const date::time_zone* LocateZone(const std::string& name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception& e) {
    throw EMarketTimeError("The time zone \"" + name +
                           "\" needed for US market time is missing from the system zone database "
                           "(install the tzdata package): " +
                           e.what());
  }
}

const date::time_zone& EasternZone() {
  const date::time_zone* zone = easternZone.load();
  if (zone == nullptr) {
    zone = LocateZone(EasternZoneName);
    easternZone.store(zone);
  }
  return *zone;
}

long long EasternMilliseconds(double utc) {
  using Ms = std::chrono::milliseconds;
  // The library counts from 1970, so the offset between the two epochs is taken off here and put
  // back after the conversion.
  date::sys_time<Ms> sys{Ms(DateTimeToMilliseconds(utc) - UnixEpochDay * MillisecondsPerDay)};
  return EasternZone().to_local(sys).time_since_epoch().count() + UnixEpochDay * MillisecondsPerDay;
}

}  // namespace

void InitMarketTime(const std::string& zoneName) { easternZone.store(LocateZone(zoneName)); }

double UtcToEastern(double utc) { return MillisecondsToDateTime(EasternMilliseconds(utc)); }

double EasternToUtc(double eastern) {
  using Ms = std::chrono::milliseconds;
  date::local_time<Ms> local{Ms(DateTimeToMilliseconds(eastern) - UnixEpochDay * MillisecondsPerDay)};
  // Without a choice, to_sys throws for a local time that is ambiguous or does not exist. With
  // earliest, 1:30 on the November switch day becomes 5:30 UTC, and 2:30 on the March one becomes
  // 7:00 UTC.
  auto sys = EasternZone().to_sys(local, date::choose::earliest);
  return MillisecondsToDateTime(sys.time_since_epoch().count() + UnixEpochDay * MillisecondsPerDay);
}

// ---- market time ----

double EasternNow() { return UtcToEastern(Clock().NowUtc()); }

TMarketMoment MarketNow() {
  TClock& clock = Clock();
  TMarketMoment m;
  m.Eastern = UtcToEastern(clock.NowUtc());
  m.Local = clock.NowLocal();
  return m;
}

// At 16:00, 57,600,000 + 28,800,000 is exactly one day, so the date moves on; a millisecond
// earlier it does not. Weekends are not skipped: Friday from 16:00 gives Saturday's number.
int MarketDateOf(double eastern) {
  // In whole milliseconds: 16:00 as a fraction plus 8/24 need not add up to a whole day.
  return static_cast<int>(FloorDiv(DateTimeToMilliseconds(eastern) + 8 * MsPerHour, MillisecondsPerDay));
}

int MarketDate() { return MarketDateOf(EasternNow()); }

bool IsMarketOpenAt(const TMarketMoment& moment) {
  if (!IsWeekdayDay(DayNumberOf(moment.Local))) return false;
  int hour = DecodeTime(moment.Eastern).Hour;
  return hour >= 8 && hour < 21;
}

bool IsMarketOpen() { return IsMarketOpenAt(MarketNow()); }

bool IsOpeningTime(double time) { return MinuteOfDay(time) == 9 * 60 + 30; }

double NextTradingDay(double date) {
  double next = date + 1;
  // At most two steps: a NaN date would otherwise never reach a weekday.
  for (int step = 0; step < 2 && !IsWeekdayDay(DayNumberOf(next)); ++step) next += 1;
  return next;
}

std::string DateToUrlText(double date) {
  if (DayOfWeek(date) == 7) date += 1;
  TDateParts p = DecodeDate(date);
  return TwoDigits(p.Month) + "%2f" + TwoDigits(p.Day) + "%2f" + TwoDigits(p.Year);
}

int MinutesToDayFraction(int minutes) {
  if (minutes < 0) minutes = 0;
  if (minutes > 65535) minutes = 65535;
  // Exactly, so that a half such as 9 minutes (62.5) goes to the even neighbour.
  const long long scaled = static_cast<long long>(minutes) * 10000;
  // Integer quotient and remainder make the tie exact: 27 minutes give 187 remainder 720, and the
  // odd 187 goes up to 188.
  long long q = scaled / 1440, r = scaled % 1440;
  if (2 * r > 1440 || (2 * r == 1440 && q % 2 != 0)) ++q;
  return static_cast<int>(q);
}

double FileVersionDateIn(const std::string& listPath, const std::string& filePath) {
  if (!FileExists(listPath)) return 0;
  TIniFile list(listPath);
  // The updater may spell the path with either separator.
  std::string key = Trim(filePath), other = key;
  std::replace(other.begin(), other.end(), '/', '\\');
  // Reached with other unchanged when the path has no "/"; its backslashes are then turned the
  // other way. The spelling as given is looked up first.
  if (other == key) std::replace(other.begin(), other.end(), '\\', '/');
  const std::string text =
      list.ValueExists("Dates", key) ? list.ReadString("Dates", key, "") : list.ReadString("Dates", other, "");
  double date = 0;
  return TryTextToDate(text, date) ? date : 0;
}

double FileVersionDate(const std::string& filePath) { return FileVersionDateIn(Paths.FileVersions, filePath); }

}  // namespace quorin
