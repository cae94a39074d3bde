// "Now" for the whole program, behind an interface so that tests can stand the clock still
// at any instant and in any local zone. Times are TDateTime values: days since 1899-12-30,
// the fraction the time of day.
#pragma once

#include <atomic>
#include <string>

namespace quorin {

class TClock {
 public:
  virtual ~TClock() = default;
  // The current UTC time.
  virtual double NowUtc() const = 0;
  // The same instant in the computer's local zone.
  virtual double NowLocal() const = 0;
  // Milliseconds from an arbitrary origin that only ever move forward, whatever happens to
  // the wall clock (a daylight-saving change, the user setting the time): for measuring how
  // long something has run.
  virtual long long MonotonicMs() const = 0;
};

// The computer's clock; the local zone is the process's (TZ, else /etc/localtime).
class TSystemClock : public TClock {
 public:
  double NowUtc() const override;
  double NowLocal() const override;
  long long MonotonicMs() const override;
};

// A clock that stands still until told otherwise. Its local zone is a zone of the system
// database (UTC unless set), so a test can place the computer anywhere. Safe to read from
// several threads while one thread sets it. Its monotonic count moves only with
// AdvanceSeconds: SetUtc and SetLocalZone are the wall clock being set, not time passing.
class TFakeClock : public TClock {
 public:
  explicit TFakeClock(double utc = 0.0, const std::string& localZone = "UTC");
  double NowUtc() const override;
  double NowLocal() const override;
  long long MonotonicMs() const override;

  void SetUtc(double utc);
  // Time passes: the wall clock and the monotonic count move together.
  void AdvanceSeconds(double seconds);
  // Throws std::runtime_error naming the zone when the system database lacks it.
  void SetLocalZone(const std::string& zoneName);
  std::string LocalZone() const;

 private:
  std::atomic<double> utc_;
  std::atomic<long long> monotonic_{0};
  std::atomic<const void*> zone_;  // a date::time_zone of the system database
};

// The clock every routine asks; the system clock unless a test installed another.
TClock& Clock();
// Installs a clock (not owned; it must outlive its use); nullptr brings back the system clock.
void SetClock(TClock* clock);

// Installs a clock for a scope and puts the previous one back afterwards.
class TScopedClock {
 public:
  explicit TScopedClock(TClock& clock);
  ~TScopedClock();
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;

 private:
  TClock* previous_;
};

// ---- TDateTime and milliseconds ----
// A TDateTime as a whole count of milliseconds since 1899-12-30 00:00. Every reading of a
// time of day goes through this rounding: 45644 + 10/24 is 45644.416666666664 in binary,
// which truncated to minutes gives 9:59 instead of 10:00.
constexpr long long MillisecondsPerDay = 86400000;
constexpr double MinDateTime = -693593.0;            // 0001-01-01
constexpr double MaxDateTime = 2958465.99999999;     // 9999-12-31 23:59:59.999
constexpr long long UnixEpochDay = 25569;            // 1970-01-01
// Rounds to the nearest millisecond (halves to even); values outside MinDateTime..MaxDateTime
// are clamped and NaN reads as 0, so no caller meets an undefined conversion.
long long DateTimeToMilliseconds(double t);
double MillisecondsToDateTime(long long ms);

}  // namespace quorin
