/*
 * Turns wall-clock time and zone rules into day-count doubles, with whole milliseconds as the
 * working form in between. The system clock adds the epoch shift, and for local time the zone
 * offset, to a Unix millisecond count; the fake clock keeps its state in atomics and asks the zone
 * database for its local time. Clock() returns the instance a global atomic pointer names, and the
 * scoped installer swaps that pointer and later restores it.
 */
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include <date/tz.h>

namespace quorin {

long long DateTimeToMilliseconds(double t) {
  // NaN has to be handled first: it compares false with both bounds, so the clamps would let it
  // through to the integer cast.
  if (std::isnan(t)) return 0;
  if (t < MinDateTime) t = MinDateTime;
  if (t > MaxDateTime) t = MaxDateTime;
  return static_cast<long long>(std::nearbyint(t * static_cast<double>(MillisecondsPerDay)));
}

double MillisecondsToDateTime(long long ms) {
  // Whole days and the remainder apart, so that a whole day comes back as an exact integer.
  long long day = ms / MillisecondsPerDay;
  // Both parts carry the sign of ms: -21600000 gives day 0 and rest -21600000, so the result is
  // -0.25.
  long long rest = ms % MillisecondsPerDay;
  return static_cast<double>(day) + static_cast<double>(rest) / static_cast<double>(MillisecondsPerDay);
}

namespace {

using Ms = std::chrono::milliseconds;

date::sys_time<Ms> ToSysTime(double utc) {
  return date::sys_time<Ms>(Ms(DateTimeToMilliseconds(utc) - UnixEpochDay * MillisecondsPerDay));
}

long long UnixNowMilliseconds() {
  return std::chrono::duration_cast<Ms>(std::chrono::system_clock::now().time_since_epoch()).count();
}

const date::time_zone* FindZone(const std::string& name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception& e) {
    throw std::runtime_error("Time zone \"" + name + "\" is missing from the system zone database (" +
                             e.what() + ")");
  }
}

}  // namespace

double TSystemClock::NowUtc() const {
  return MillisecondsToDateTime(UnixNowMilliseconds() + UnixEpochDay * MillisecondsPerDay);
}

double TSystemClock::NowLocal() const {
  long long ms = UnixNowMilliseconds();
  // The whole seconds serve only to look up the offset; the milliseconds survive in ms. A zone two
  // hours east gives 7200 * 1000 = 7200000 to add, and a failed lookup leaves 0, which yields UTC.
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  // glibc's localtime_r reads TZ only once; tzset picks up a zone changed since.
  tzset();
  std::tm local{};
  long long offset = 0;
  if (localtime_r(&seconds, &local) != nullptr) offset = static_cast<long long>(local.tm_gmtoff) * 1000;
  return MillisecondsToDateTime(ms + offset + UnixEpochDay * MillisecondsPerDay);
}

long long TSystemClock::MonotonicMs() const {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TFakeClock::TFakeClock(double utc, const std::string& localZone) : utc_(utc), zone_(FindZone(localZone)) {}

double TFakeClock::NowUtc() const { return utc_.load(); }

long long TFakeClock::MonotonicMs() const { return monotonic_.load(); }

double TFakeClock::NowLocal() const {
  auto zone = static_cast<const date::time_zone*>(zone_.load());
  auto local = zone->to_local(ToSysTime(utc_.load()));
  return MillisecondsToDateTime(local.time_since_epoch().count() + UnixEpochDay * MillisecondsPerDay);
}

void TFakeClock::SetUtc(double utc) { utc_.store(utc); }

void TFakeClock::AdvanceSeconds(double seconds) {
  double current = utc_.load();
  const long long step = static_cast<long long>(std::llround(seconds * 1000.0));
  // Time never runs backwards: a negative step moves the wall clock only.
  if (step > 0) monotonic_.fetch_add(step);
  // A failed exchange reloads current, so the step is added to the newest value and a concurrent
  // SetUtc is not overwritten by a stale sum.
  while (!utc_.compare_exchange_weak(current, MillisecondsToDateTime(DateTimeToMilliseconds(current) + step))) {
  }
}

void TFakeClock::SetLocalZone(const std::string& zoneName) { zone_.store(FindZone(zoneName)); }

std::string TFakeClock::LocalZone() const {
  return std::string(static_cast<const date::time_zone*>(zone_.load())->name());
}

namespace {

TSystemClock systemClock;
std::atomic<TClock*> currentClock{&systemClock};

}  // namespace

TClock& Clock() { return *currentClock.load(); }

void SetClock(TClock* clock) { currentClock.store(clock != nullptr ? clock : &systemClock); }

// Scopes must end in reverse order of creation, or an older pointer is put back over a newer one.
TScopedClock::TScopedClock(TClock& clock) : previous_(&Clock()) { SetClock(&clock); }

TScopedClock::~TScopedClock() { SetClock(previous_); }

}  // namespace quorin
