/*
 * Holds the file's text as a list of lines and finds sections and keys by scanning it. An
 * operation on the lines takes the mutex, calls Refresh to pick up outside changes, and then works
 * with line indexes that hold only until the list changes. Edits are made in the list, and Save
 * writes it out and reads it back. Refresh, Save and the find helpers expect the mutex to be held
 * already. The typed readers and writers only convert text around ReadString and WriteString and
 * must not lock, as the mutex is not recursive.
 */
#include "platform/inifile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <sys/stat.h>

#include "components/bzstreams.h"

namespace quorin {

namespace {

// The cast matters where char is signed: UTF-8 bytes above 0x7F would be negative, count as blanks
// and be trimmed off names and values.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// A header line gives its section name.
bool ParseHeader(std::string_view line, std::string_view& name) {
  line = TrimView(line);
  if (line.empty() || line.front() != '[') return false;
  line.remove_prefix(1);
  // A missing bracket is tolerated and text after it is ignored: "[Main" and "[Main] x" both give
  // Main.
  std::size_t close = line.find(']');
  name = TrimView(close == std::string_view::npos ? line : line.substr(0, close));
  return true;
}

// A key line gives its key and value; comments and lines without "=" are no keys.
bool ParseKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = TrimView(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  // The first "=" splits the line, so "a=b=c" is key a with value b=c.
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimView(t.substr(0, eq));
  if (key.empty()) return false;
  value = TrimView(t.substr(eq + 1));
  return true;
}

// A line break inside a value would start a line of its own in the file.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Leaves value alone on failure. The sign is taken off first, since from_chars accepts none for an
// unsigned type; that also refuses "--5".
bool ParseInt32(std::string_view s, int& value) {
  s = TrimView(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // The whole text must be used up: "12 px" stops at the blank and is refused, as is a number
  // beyond 64 bits.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (base == 16) {
    // Hexadecimal is a bit pattern: $FFFFFFFF is -1.
    if (negative || magnitude > 0xFFFFFFFFull) return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return true;
  }
  std::int64_t v = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (magnitude > 0x80000000ull || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(v);
  return true;
}

bool ParseDouble(std::string_view s, double& value) {
  s = TrimView(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // from_chars also reads "inf" and "nan", hence the finite test.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end and January and February belong
  // to the year before. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take the leap days out of doe, so that dividing by 365 cannot run into the
  // next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// 1899-12-30, day 0 of the stored dates, counted from 1970-01-01.
constexpr std::int64_t kDateEpoch = -25569;

// Stops at maxDigits and leaves the rest in s: "12345" read as a four-digit year leaves "5", which
// the caller refuses for want of a dash. With at most four digits asked for, the value cannot
// overflow.
bool ReadDigits(std::string_view& s, std::size_t minDigits, std::size_t maxDigits, unsigned& value) {
  std::size_t n = 0;
  while (n < s.size() && n < maxDigits && s[n] >= '0' && s[n] <= '9') ++n;
  if (n < minDigits) return false;
  std::from_chars(s.data(), s.data() + n, value);
  s.remove_prefix(n);
  return true;
}

}  // namespace

std::string IniDateToText(double date) {
  // The bound keeps the cast to an integer defined, and lies beyond the last day of year 9999,
  // which is day 2958465.
  if (!std::isfinite(date) || std::fabs(date) > 3.0e6) return "";
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  // The time of day is cut toward zero: 45292.75 gives day 45292, which is 19723 days after
  // 1970-01-01, or 2024-01-01.
  CivilFromDays(static_cast<std::int64_t>(std::trunc(date)) + kDateEpoch, y, m, d);
  if (y < 1 || y > 9999) return "";
  auto digits = [](unsigned v, int width) {
    std::string t = std::to_string(v);
    return std::string(static_cast<std::size_t>(width) > t.size() ? width - t.size() : 0, '0') + t;
  };
  return digits(static_cast<unsigned>(y), 4) + "-" + digits(m, 2) + "-" + digits(d, 2);
}

bool IniTextToDate(std::string_view text, double& date) {
  std::string_view s = TrimView(text);
  unsigned y = 0, m = 0, d = 0;
  if (!ReadDigits(s, 4, 4, y) || s.empty() || s.front() != '-') return false;
  s.remove_prefix(1);
  if (!ReadDigits(s, 1, 2, m) || s.empty() || s.front() != '-') return false;
  s.remove_prefix(1);
  if (!ReadDigits(s, 1, 2, d) || !s.empty()) return false;
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The table allows 29 days for February, so a common year needs its own test: 1900-02-29 is
  // refused, 2000-02-29 is taken.
  if (d > kMonthDays[m - 1] || (m == 2 && d == 29 && !leap)) return false;
  date = static_cast<double>(DaysFromCivil(y, m, d) - kDateEpoch);
  return true;
}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

void TIniFile::Refresh() const {
  FileStamp now;
  // The stamp is taken before the text is read. A write that lands in between leaves the older
  // stamp behind, so the next call sees a difference and reads again.
  struct stat st {};
  if (::stat(fileName_.c_str(), &st) == 0) {
    now.exists = true;
    now.size = st.st_size;
    now.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    now.inode = st.st_ino;
  }
  // A missing file has the default stamp and loads as no lines, so reads give their defaults. The
  // inode tells apart a file renamed into place with the same size and time.
  if (loaded_ && now == stamp_) return;
  lines_.clear();
  if (now.exists) {
    std::ifstream f(fileName_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A UTF-8 byte order mark would hide a header on the first line, as "[" would no longer come
    // first. Save does not put it back.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) {
        lines_.push_back(text.substr(start));
        break;
      }
      lines_.push_back(text.substr(start, end - start));
      start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
  }
  stamp_ = now;
  loaded_ = true;
}

// Writes the whole list, so line ends that were LF or CR become CR LF, and the last line gets one
// even if it had none.
void TIniFile::Save() {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  try {
    ReplaceFileAtomically(fileName_, text);
  } catch (const EStreamError& e) {
    // The next read must see the file as it is, not the change that did not reach it.
    loaded_ = false;
    throw EIniFileError("cannot write " + fileName_ + ": " + e.what());
  }
  // Forces the read below even if the new stamp equals the old one.
  loaded_ = false;
  Refresh();
}

int TIniFile::FindSection(std::string_view section) const {
  std::string_view wanted = TrimView(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (ParseHeader(lines_[i], name) && SameName(name, wanted)) return static_cast<int>(i);
  }
  return -1;
}

int TIniFile::SectionEnd(int header) const {
  std::size_t i = static_cast<std::size_t>(header) + 1;
  std::string_view name;
  while (i < lines_.size() && !ParseHeader(lines_[i], name)) ++i;
  return static_cast<int>(i);
}

int TIniFile::FindKey(int header, std::string_view key) const {
  std::string_view wanted = TrimView(key);
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    std::string_view k, v;
    if (ParseKeyLine(lines_[static_cast<std::size_t>(i)], k, v) && SameName(k, wanted)) return i;
  }
  return -1;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  std::lock_guard lock(mutex_);
  Refresh();
  int header = FindSection(section);
  if (header < 0) return std::string(defaultValue);
  int line = FindKey(header, key);
  if (line < 0) return std::string(defaultValue);
  std::string_view k, v;
  ParseKeyLine(lines_[static_cast<std::size_t>(line)], k, v);
  return std::string(v);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string s = OneLine(TrimView(section));
  std::string k = OneLine(TrimView(key));
  // Such names could not be found again in the file.
  if (s.empty() || s.find(']') != std::string::npos || k.empty() || k.find('=') != std::string::npos ||
      k.front() == '[' || k.front() == ';')
    throw EIniFileError("invalid section or key [" + s + "] " + k + " for " + fileName_);
  std::string v = OneLine(value);
  std::lock_guard lock(mutex_);
  Refresh();
  int header = FindSection(s);
  if (header < 0) {
    lines_.push_back("[" + s + "]");
    lines_.push_back(k + "=" + v);
  } else if (int line = FindKey(header, k); line >= 0) {
    std::string_view storedKey, oldValue;
    std::string& text = lines_[static_cast<std::size_t>(line)];
    ParseKeyLine(text, storedKey, oldValue);
    // The stored spelling of the key stays, whatever case the caller used, but blanks around "="
    // go: "Width = 5" becomes "Width=7". The right side is a finished string before text changes,
    // so the views into text are still good.
    text = std::string(storedKey) + "=" + v;
  } else {
    // After the section's last line that is not blank, so blank separators stay in place.
    int at = SectionEnd(header);
    while (at > header + 1 && TrimView(lines_[static_cast<std::size_t>(at - 1)]).empty()) --at;
    lines_.insert(lines_.begin() + at, k + "=" + v);
  }
  Save();
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  std::string text = ReadString(section, key, "");
  int value = 0;
  return ParseInt32(text, value) ? value : defaultValue;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // "true" or "yes" is no integer and gives the default, while "$10" counts as true.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const {
  std::string text = ReadString(section, key, "");
  double value = 0;
  return ParseDouble(text, value) ? value : defaultValue;
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  char buf[64];
  // Fifteen digits hide binary rounding: 0.1 + 0.2 is stored as 0.3. Large values get an exponent,
  // such as 1e+20, which ParseDouble reads.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  WriteString(section, key, ec == std::errc() ? std::string_view(buf, static_cast<std::size_t>(end - buf)) : "");
}

double TIniFile::ReadDate(std::string_view section, std::string_view key, double defaultValue) const {
  std::string text = ReadString(section, key, "");
  double value = 0;
  return IniTextToDate(text, value) ? value : defaultValue;
}

void TIniFile::WriteDate(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, IniDateToText(value));
}

bool TIniFile::SectionExists(std::string_view section) const {
  std::lock_guard lock(mutex_);
  Refresh();
  return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  Refresh();
  int header = FindSection(section);
  // A key with an empty value counts as existing, since ParseKeyLine needs only the name and the
  // "=".
  return header >= 0 && FindKey(header, key) >= 0;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::lock_guard lock(mutex_);
  Refresh();
  std::vector<std::string> keys;
  int header = FindSection(section);
  if (header < 0) return keys;
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    std::string_view k, v;
    if (!ParseKeyLine(lines_[static_cast<std::size_t>(i)], k, v)) continue;
    bool seen = false;
    // Other spellings of a listed key are skipped, as FindKey does not reach them.
    for (const std::string& earlier : keys) seen = seen || SameName(earlier, k);
    if (!seen) keys.emplace_back(k);
  }
  return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::lock_guard lock(mutex_);
  Refresh();
  std::vector<std::string> sections;
  for (const std::string& line : lines_) {
    std::string_view name;
    if (!ParseHeader(line, name)) continue;
    bool seen = false;
    for (const std::string& earlier : sections) seen = seen || SameName(earlier, name);
    if (!seen) sections.emplace_back(name);
  }
  return sections;
}

void TIniFile::EraseSection(std::string_view section) {
  std::lock_guard lock(mutex_);
  Refresh();
  int header = FindSection(section);
  if (header < 0) return;
  // Comments and blank lines up to the next header go with the section. If a second section has
  // the same name, lookups find that one from now on.
  lines_.erase(lines_.begin() + header, lines_.begin() + SectionEnd(header));
  Save();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::lock_guard lock(mutex_);
  Refresh();
  int header = FindSection(section);
  if (header < 0) return;
  int line = FindKey(header, key);
  if (line < 0) return;
  // A later duplicate of the key in this section takes effect once this line is gone.
  lines_.erase(lines_.begin() + line);
  Save();
}

}  // namespace quorin
