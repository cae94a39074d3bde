// Market time: every decision that depends on the trading day is made in US Eastern time
// (America/New_York from the system zone database), whatever the computer's own zone; "now"
// comes from the injectable clock of platform/clock.h.
//
// Also the one place where a TDateTime is taken apart. Every decoder here first rounds the
// value to the nearest millisecond: an exact minute such as 45644 + 10/24 is stored just
// below the minute in binary, and truncating the day fraction would put it into the
// minute before. Use these helpers wherever a time of day or a day number is read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorin {

// The market zone could not be found in the system zone database.
class EMarketTimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- taking a TDateTime apart ----
struct TTimeParts {
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  bool operator==(const TTimeParts&) const = default;
};
struct TDateParts {
  int Year = 0, Month = 0, Day = 0;
  bool operator==(const TDateParts&) const = default;
};

// The day number (days since 1899-12-30) after rounding to the millisecond, so that
// 45644.9999999999 (a hair before midnight) is day 45645 with time 0:00, never day 45644
// with time 0:00. Values before 1899-12-30 count downwards linearly (-0.25 is day -1, 18:00).
int DayNumberOf(double t);
int MillisecondOfDay(double t);  // 0..86,399,999
int MinuteOfDay(double t);       // 0..1439: hour * 60 + minute
TTimeParts DecodeTime(double t);
TDateParts DecodeDate(double t);
// Throws EConvertError for a date that does not exist (month 13, February 30, year 0).
double EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, double& date);
// Throws EConvertError unless 0 <= hour < 24, 0 <= minute, second < 60, 0 <= ms < 1000.
double EncodeTime(int hour, int minute, int second, int millisecond = 0);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(double t);
int DayOfWeekOfDay(int dayNumber);
bool IsWeekdayDay(int dayNumber);  // Monday to Friday
// The program's date text, "yyyy-mm-dd".
std::string DateToText(double date);
// Reads "yyyy-mm-dd" (month and day may have one digit; blanks around allowed); false
// when the text is no valid date.
bool TryTextToDate(std::string_view text, double& date);

// ---- the market zone ----
constexpr const char* EasternZoneName = "America/New_York";
// Looks the zone up once at start and keeps it for the whole run. Throws EMarketTimeError
// naming the zone when the system database lacks it; the kept zone is then unchanged. Every
// routine below that needs the zone looks it up on first use, with the same error.
void InitMarketTime(const std::string& zoneName = EasternZoneName);
// UTC to Eastern (standard time, or daylight time when the instant lies in it).
double UtcToEastern(double utc);
// Eastern to UTC; an hour that occurs twice (November) is taken the first time, an hour
// skipped in March reads as the instant of the switch.
double EasternToUtc(double eastern);

// ---- market time ----
// The current UTC time converted into Eastern time.
double EasternNow();
// One reading of the clock as the market sees it.
struct TMarketMoment {
  double Eastern = 0;  // Eastern time
  double Local = 0;    // the same instant in the computer's local zone
};
TMarketMoment MarketNow();
// The integer part of the Eastern time + 8 hours: from 16:00 Eastern on, the next day.
int MarketDateOf(double eastern);
int MarketDate();
// False when the local date is a Saturday or a Sunday; else true from 08:00 up to 20:59 Eastern.
// The weekday is the computer's local one by design: late on a Friday west of the Eastern
// zone the market still counts as open although it is Saturday in New York.
bool IsMarketOpenAt(const TMarketMoment& moment);
bool IsMarketOpen();
// True when the time of day is 9:30 to the minute (seconds ignored).
bool IsOpeningTime(double time);
// The date + 1 day, moved past a Saturday and a Sunday; the time of day is kept.
double NextTradingDay(double date);
// "mm%2fdd%2fyy" (a Saturday first moves to the Sunday after it).
std::string DateToUrlText(double date);
// minutes / 1440 × 10,000, rounded halves to even: the time of day in ten-thousandths of a day.
// Minutes are clamped to 0..65535.
int MinutesToDayFraction(int minutes);
// The date stored for the path as a key in section "Dates" of Paths.FileVersions (read with
// the profile-file rules); a key spelled with "\" where the path has "/" matches too. 0 when
// the file, the key or a valid date is missing.
double FileVersionDate(const std::string& filePath);
double FileVersionDateIn(const std::string& listPath, const std::string& filePath);

}  // namespace quorin
