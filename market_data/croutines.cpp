/*
 * Supplies the shared helpers for text, number, file, colour and geometry conversion. TextBetween
 * is the one parser behind the "&...$" field reader and the point and rectangle readers, while
 * TextToLines does the splitting for both SplitString and the line files. The functions that edit
 * a line file load it whole, change the list in memory and rewrite it through SaveLines; no lock
 * spans those steps, so edits of the same file must not overlap. The command-line list is the only
 * variable kept between calls, and a mutex guards it. SetLocaleDefaults changes process-wide
 * state, so call it before other threads start.
 */
#include "market_data/croutines.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <array>
#include <charconv>
#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "components/bzstreams.h"

namespace quorin {

namespace {
std::mutex g_argsMutex;
TStringList g_args;  // parameter 0 is the program

// Case mapping by the fixed distance of 32 between the ASCII cases. Other bytes pass through
// unchanged, so UTF-8 sequences survive and the result doesn't depend on the locale.
char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char Low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

// ---- locale and command line ----

void SetLocaleDefaults() { std::setlocale(LC_NUMERIC, "C"); }

// Copies the arguments into a list and hands it to the other overload. The lock is taken there and
// not here, because std::mutex is not recursive.
void SetCommandLine(int argc, const char* const* argv) {
  TStringList params;
  // A null entry becomes "", since building a std::string from a null pointer is undefined.
  for (int i = 0; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLine(params);
}

void SetCommandLine(const TStringList& params) {
  std::lock_guard lock(g_argsMutex);
  g_args = params;
}

bool HasSwitch(std::string_view name) {
  std::lock_guard lock(g_argsMutex);
  // Starts at 1 so that the program's own name never counts as a switch.
  for (std::size_t i = 1; i < g_args.size(); ++i)
    if (SameText(g_args[i], name)) return true;
  return false;
}

std::string GetSwitchValue(std::string_view name) {
  std::lock_guard lock(g_argsMutex);
  // Only parameters 1..count-1 are tested, so a switch given last has no value.
  for (std::size_t i = 1; i + 1 < g_args.size(); ++i)
    if (SameText(g_args[i], name)) return g_args[i + 1];
  // The same "" is returned for an absent switch, a switch given last and an empty value;
  // HasSwitch tells the first case from the others.
  return "";
}

// ---- text ----

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Up(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Low(c);
  return r;
}

std::string Trim(std::string_view s) {
  // b and e bound the half-open range that is kept. Both loops test b < e, so text made only of
  // blanks ends with b equal to e and gives "".
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Up(a[i]) != Up(b[i])) return false;
  return true;
}

std::string ShortenText(std::string_view text, int maximum) {
  // Text that fits is returned untouched, without trimming.
  if (static_cast<int>(text.size()) <= maximum) return std::string(text);
  // Four places are set aside for three dots, so a shortened text has at most maximum - 1
  // characters: with maximum 10, six characters and "..." make nine. Trimming can shorten it
  // further. A maximum below 4 still yields "...".
  int keep = std::max(0, maximum - 4);
  return Trim(text.substr(0, static_cast<std::size_t>(keep))) + "...";
}

// Skips past occurrence + 1 openings, then returns what stands before the next closing. For
// "&a$&b$" with "&", "$" and occurrence 1, start moves from 0 to 1, then to 4, and the closing at
// 5 leaves "b". A missing opening or closing gives "", the same as an empty match. A negative
// occurrence skips the loop, so the result runs from the beginning of the text.
std::string TextBetween(std::string_view text, std::string_view opening, std::string_view closing,
                        bool caseSensitive, int keep, int occurrence) {
  std::string t(text), open(opening), close(closing);
  // The search runs on upper-cased copies and the result is cut from them, so a case-insensitive
  // call returns upper-case text.
  if (!caseSensitive) {
    t = UpperCase(t);
    open = UpperCase(open);
    close = UpperCase(close);
  }
  // An empty marker would match at any position, so it is answered with "" before the search.
  if (open.empty() || close.empty()) return "";
  std::size_t start = 0;  // the text "begins" here after the deletions
  for (int i = 0; occurrence >= 0 && i <= occurrence; ++i) {
    std::size_t p = t.find(open, start);
    if (p == std::string::npos) return "";
    std::size_t deleted = p - start + open.size();
    // A positive keep holds back that many characters from the end of the skipped part, so they
    // lead the result. The guard prevents the unsigned subtraction from wrapping when keep exceeds
    // what was skipped.
    deleted = keep > 0 ? (deleted > static_cast<std::size_t>(keep) ? deleted - static_cast<std::size_t>(keep) : 0)
                       : deleted;
    start += deleted;
  }
  std::size_t q = t.find(close, start);
  if (q == std::string::npos) return "";
  return t.substr(start, q - start);
}

// Field 1 of "&ab$&cd$" is "CD", or "cd" when caseSensitive is true. A field that doesn't exist
// reads as "", like an empty one.
std::string FieldText(std::string_view record, int k, bool caseSensitive) {
  return TextBetween(record, "&", "$", caseSensitive, 0, k);
}

// The value goes in unchanged. A "$" inside it would end the field early for FieldText.
std::string Field(std::string_view value) {
  std::string r;
  r.reserve(value.size() + 2);
  r += '&';
  r += value;
  r += '$';
  return r;
}

// Each substitution is one character for one, so the length stays the same, but it can't be
// undone: "R&D $5" is stored as "R+D S5".
std::string FieldValue(std::string_view freeText) {
  std::string r(freeText);
  for (char& c : r) {
    if (c == '&') c = '+';
    else if (c == '$') c = 'S';
  }
  return r;
}

// Two base-26 digits written as letters: 0 gives "aa", 27 gives "bb" and 675 gives "zz". Only 0 to
// 675 stay within the letters.
std::string IndexToLetters(int n) {
  std::string r(2, 'a');
  r[0] = static_cast<char>('a' + n / 26);
  r[1] = static_cast<char>('a' + n % 26);
  return r;
}

// Turns separators into CR LF and lets TextToLines cut the result. Line breaks already in the text
// therefore split it too, and an empty last piece disappears: "a,,b," gives "a", "" and "b". An
// empty separator splits at line breaks alone.
TStringList SplitString(std::string_view text, std::string_view separator) {
  std::string joined;
  if (separator.empty()) {
    joined = std::string(text);
  } else {
    std::size_t pos = 0;
    for (;;) {
      std::size_t p = text.find(separator, pos);
      if (p == std::string_view::npos) {
        joined.append(text.substr(pos));
        break;
      }
      joined.append(text.substr(pos, p - pos));
      joined += "\r\n";
      pos = p + separator.size();
    }
  }
  return TextToLines(joined);
}

TStringList SplitBySpaces(std::string_view text) { return SplitString(text, " "); }

// ---- numbers ----

bool TryStrToInt(std::string_view s, int& value) {
  std::string t = Trim(s);
  const char* b = t.data();
  const char* e = b + t.size();
  // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over first.
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  int v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  // Requiring p to reach e rejects trailing characters, as in "12x". value is written only on
  // success, so a caller's default survives a failure.
  if (ec != std::errc() || p != e) {
    // "$" hex, as the class library's number reader accepts
    if (*b == '$' && e - b > 1) {
      // Read as unsigned so that all 32 bits fit: "$FFFFFFFF" becomes -1 after the cast.
      unsigned u = 0;
      auto [p2, ec2] = std::from_chars(b + 1, e, u, 16);
      if (ec2 != std::errc() || p2 != e) return false;
      value = static_cast<int>(u);
      return true;
    }
    return false;
  }
  value = v;
  return true;
}

int StrToInt(std::string_view s) {
  int v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

// Decimal only; the "$" form that TryStrToInt accepts throws here.
std::int64_t StrToInt64(std::string_view s) {
  std::string t = Trim(s);
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (b == e || ec != std::errc() || p != e)
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

bool TryStrToFloat(std::string_view s, double& value) {
  std::string t = Trim(s);
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') {
    ++b;
    // Once the plus is skipped, from_chars would still accept a minus, so "+-1" has to be refused
    // here.
    if (b != e && (*b == '-' || *b == '+')) return false;
  }
  if (b == e) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
  // from_chars also reads "inf" and "nan" as numbers; the isfinite test turns them away.
  if (ec != std::errc() || p != e || !std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view s) {
  double v = 0;
  if (!TryStrToFloat(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return v;
}

std::string IntToStr(std::int64_t v) {
  char buf[32];
  // The longest value, the 64-bit minimum, takes 20 characters, so the buffer can't run out and ec
  // needs no check.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, p);
}

// Collects the significant digits, then places the decimal point by the exponent. 1234.5 gives
// digits "12345" and exponent 3, so pointPos is 4 and the text is "1234.5". NaN is written as "0".
std::string FloatToText(double v) {
  if (std::isnan(v)) return "0";
  if (std::isinf(v)) v = v > 0 ? 1.7976931348623157e308 : -1.7976931348623157e308;
  // 15 significant digits in scientific form, then laid out in plain notation.
  char buf[64];
  // Precision 14 counts the digits after the point; with the one before it that makes 15.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  (void)ec;
  std::string sci(buf, p);
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  std::size_t ePos = sci.find('e');
  int exponent = std::atoi(sci.c_str() + ePos + 1);
  std::string digits;
  for (std::size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.') digits += sci[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Returns before the sign is put back, so negative zero is also written as "0".
  if (digits == "0") return "0";
  std::string out;
  int pointPos = exponent + 1;  // digits before the decimal point
  // The number is below 1 and needs zeros after the point: 0.000001 has digit "1" and exponent -6,
  // so pointPos is -5 and five zeros precede the digit.
  if (pointPos <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-pointPos), '0') + digits;
  } else if (pointPos >= static_cast<int>(digits.size())) {
    // The digits end before the point does, so zeros fill the gap: 1200 has digits "12" and
    // pointPos 4.
    out = digits + std::string(static_cast<std::size_t>(pointPos) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(pointPos)) + "." + digits.substr(static_cast<std::size_t>(pointPos));
  }
  return negative ? "-" + out : out;
}

// ---- files and folders ----

std::int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // A file of 300 bytes reports 256. One shorter than 128 bytes reports 0, as a missing file does,
  // so use FileExists to test for presence.
  return (static_cast<std::int64_t>(st.st_size) / 128) * 128;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories returns false for a folder that already exists, so success is judged by
  // whether the folder is there afterwards.
  return DirectoryExists(path);
}

bool DeleteFileAt(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool RenameFileAt(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool CopyFileAt(const std::string& from, const std::string& to) {
  if (!FileExists(from)) return false;
  try {
    std::string content;
    {
      // The inner block ends the stream's life before the target is replaced, which matters when
      // both paths name the same file.
      TFileStream in(from, TFileStream::Mode::Read);
      char buf[65536];
      for (std::size_t n; (n = in.Read(buf, sizeof buf)) > 0;) content.append(buf, n);
    }
    ReplaceFileAtomically(to, content);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

std::string ReadTextFile(const std::string& path) {
  try {
    TFileStream in(path, TFileStream::Mode::Read);
    std::string content;
    char buf[65536];
    for (std::size_t n; (n = in.Read(buf, sizeof buf)) > 0;) content.append(buf, n);
    return content;
  } catch (const EStreamError&) {
    // A file that can't be opened or read looks like an empty one to the caller.
    return "";
  }
}

void WriteTextFile(const std::string& path, const std::string& content) { ReplaceFileAtomically(path, content); }

// ---- line files ----

TStringList TextToLines(std::string_view text) {
  TStringList lines;
  std::size_t i = 0, n = text.size();
  while (i < n) {
    std::size_t j = i;
    while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
    lines.emplace_back(text.substr(i, j - i));
    if (j < n && text[j] == '\r') {
      ++j;
      if (j < n && text[j] == '\n') ++j;  // CR LF is one break
    } else if (j < n) {
      ++j;  // a lone LF
    }
    i = j;
  }
  return lines;
}

TStringList LoadLines(const std::string& path) { return TextToLines(ReadTextFile(path)); }

// The last line gets its CR LF too. A line that itself contains a break comes back as several from
// LoadLines, which shifts the indexes after it.
void SaveLines(const std::string& path, const TStringList& lines) {
  std::string content;
  for (const auto& l : lines) {
    content += l;
    content += "\r\n";
  }
  WriteTextFile(path, content);
}

// Compares without regard to ASCII case and returns the first match, counted from 0, or -1.
int IndexOfFileLine(const std::string& path, std::string_view line) {
  TStringList lines = LoadLines(path);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (SameText(lines[i], line)) return static_cast<int>(i);
  return -1;
}

std::string ReadFileLine(const std::string& path, int index) {
  TStringList lines = LoadLines(path);
  if (index < 0 || index >= static_cast<int>(lines.size())) return "";
  return lines[static_cast<std::size_t>(index)];
}

void SetFileLine(const std::string& path, std::string_view text, int index) {
  TStringList lines = LoadLines(path);
  if (index < 0) throw EConvertError("List index out of bounds (" + IntToStr(index) + ")");
  // An index past the end appends a single line whatever the distance; no blank lines fill the
  // gap.
  if (index >= static_cast<int>(lines.size())) lines.emplace_back(text);
  else lines[static_cast<std::size_t>(index)] = std::string(text);
  SaveLines(path, lines);
}

// Returns the line's index, counted from 0. Unless always is set, a line already present in any
// letter case is left as it is and the file isn't rewritten.
int AddFileLine(const std::string& path, std::string_view line, bool always) {
  std::string l(line);
  // Each replacement shortens the text, so the loop ends. It runs before the comparison, so the
  // decoded form is both compared and stored.
  for (std::size_t p; (p = l.find("&amp;")) != std::string::npos;) l.replace(p, 5, "&");
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // The folder must exist before SaveLines can create the file. A bare file name has no parent to
  // create.
  if (!parent.empty()) ForceDirectories(parent.string());
  TStringList lines = LoadLines(path);
  if (!always) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (SameText(lines[i], l)) return static_cast<int>(i);
  }
  lines.push_back(l);
  SaveLines(path, lines);
  return static_cast<int>(lines.size()) - 1;
}

void DeleteFileLine(const std::string& path, int index) {
  if (!FileExists(path)) return;
  TStringList lines = LoadLines(path);
  if (index < 0) throw EConvertError("List index out of bounds (" + IntToStr(index) + ")");
  // An index past the end leaves the file untouched.
  if (index < static_cast<int>(lines.size())) {
    lines.erase(lines.begin() + index);
    SaveLines(path, lines);
  }
}

int CountFileLines(const std::string& path) { return static_cast<int>(LoadLines(path).size()); }

// Drops lines from the front: with five lines and n = 2, the first three go. Zero or a negative n
// empties the file, and a missing file is not created.
void KeepLastFileLines(const std::string& path, int n) {
  if (!FileExists(path)) return;
  TStringList lines = LoadLines(path);
  if (n < 0) n = 0;
  if (static_cast<int>(lines.size()) > n) lines.erase(lines.begin(), lines.end() - n);
  SaveLines(path, lines);
}

// ---- fonts, points, rectangles ----

namespace {
struct NamedColor {
  const char* name;
  TColor value;
};
// The class library's colour identifiers: the common named colours and the system colours.
constexpr std::array<NamedColor, 51> kColors{{
    {"clBlack", 0x000000},       {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080},       {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},        {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},         {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},        {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},       {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},       {"clMedGray", 0xA4A0A0},    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},   {"clScrollBar", 0x80000000}, {"clBackground", 0x80000001},
    {"clActiveCaption", 0x80000002}, {"clInactiveCaption", 0x80000003}, {"clMenu", 0x80000004},
    {"clWindow", 0x80000005},    {"clWindowFrame", 0x80000006}, {"clMenuText", 0x80000007},
    {"clWindowText", 0x80000008}, {"clCaptionText", 0x80000009}, {"clActiveBorder", 0x8000000A},
    {"clInactiveBorder", 0x8000000B}, {"clAppWorkSpace", 0x8000000C}, {"clHighlight", 0x8000000D},
    {"clHighlightText", 0x8000000E}, {"clBtnFace", 0x8000000F}, {"clBtnShadow", 0x80000010},
    {"clGrayText", 0x80000011},  {"clBtnText", 0x80000012},  {"clInactiveCaptionText", 0x80000013},
    {"clBtnHighlight", 0x80000014}, {"cl3DDkShadow", 0x80000015}, {"cl3DLight", 0x80000016},
    {"clInfoText", 0x80000017},  {"clInfoBk", 0x80000018},   {"clHotLight", 0x8000001A},
    {"clGradientActiveCaption", 0x8000001B}, {"clGradientInactiveCaption", 0x8000001C},
    {"clMenuHighlight", 0x8000001D},
}};
}  // namespace

// A colour without a name is written as "$" and eight hex digits, such as "$00123456", which
// StringToColor reads back.
std::string ColorToString(TColor c) {
  for (const auto& nc : kColors)
    if (nc.value == c) return nc.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08" PRIX32, c);
  return buf;
}

TColor StringToColor(std::string_view s) {
  std::string t = Trim(s);
  for (const auto& nc : kColors)
    if (SameText(nc.name, t)) return nc.value;
  if (!t.empty() && t[0] == '$') {
    unsigned long long v = 0;
    // Parsed in 64 bits so that a value above 32 bits is noticed and refused instead of being cut
    // off.
    auto [p, ec] = std::from_chars(t.data() + 1, t.data() + t.size(), v, 16);
    if (ec == std::errc() && p == t.data() + t.size() && t.size() > 1 && v <= 0xFFFFFFFFull)
      return static_cast<TColor>(v);
  } else {
    int v = 0;
    // Decimal text may be negative, the signed form of a system colour: -2147483643 becomes
    // 0x80000005.
    if (TryStrToInt(t, v)) return static_cast<TColor>(v);
  }
  throw EConvertError("'" + t + "' is not a valid colour");
}

// Writes for example "Arial", 8, [Bold|Italic], [clBlack], with the quotes around the face only.
// StringToFont cuts by fixed offsets, so the spaces, quotes and brackets must stay exactly as they
// are here.
std::string FontToString(const TFont& font) {
  std::string styles;
  const std::pair<std::uint8_t, const char*> names[] = {
      {fsBold, "Bold"}, {fsItalic, "Italic"}, {fsUnderline, "Underline"}, {fsStrikeOut, "Strikeout"}};
  for (const auto& [bit, name] : names) {
    if (font.Style & bit) {
      if (!styles.empty()) styles += "|";
      styles += name;
    }
  }
  return "\"" + font.Name + "\", " + IntToStr(font.Size) + ", [" + styles + "], [" + ColorToString(font.Color) + "]";
}

// Finds the three commas and cuts the parts around them, so the face name must not contain a
// comma.
void StringToFont(std::string_view text, TFont& font) {
  std::string t(text);
  std::size_t c1 = t.find(',');
  if (c1 == std::string::npos) throw EConvertError("'" + t + "' is not a valid font");
  // face: second character up to two before the first comma
  font.Name = c1 >= 2 ? t.substr(1, c1 - 2) : "";
  std::size_t c2 = t.find(',', c1 + 1);
  if (c2 == std::string::npos) throw EConvertError("'" + t + "' is not a valid font");
  // Steps over the comma and the space after it; stylesStart below also steps over the opening
  // bracket.
  std::size_t sizeStart = c1 + 2;
  std::string sizeText = sizeStart <= c2 ? t.substr(sizeStart, c2 - sizeStart) : "";
  int size = StrToInt(sizeText);
  std::size_t c3 = t.find(',', c2 + 1);
  std::size_t stylesStart = c2 + 3;
  std::string styles, colour;
  if (c3 == std::string::npos) {
    styles = "";
    colour = "";
  } else {
    styles = (stylesStart <= c3 - 1) ? t.substr(stylesStart, c3 - 1 - stylesStart) : "";
    std::string rest = t.substr(c3 + 1);
    // rest looks like " [clBlack]": two characters go from the front and one from the end.
    colour = rest.size() >= 3 ? rest.substr(2, rest.size() - 3) : "";
  }
  // Without a third comma, colour is "" and this throws, so the colour part is required. Size,
  // Color and Style are assigned only after both conversions have succeeded.
  TColor color = StringToColor(colour);
  font.Size = size;
  font.Color = color;
  font.Style = 0;
  // The added "|" puts a bar before the first style as well, so one search pattern finds a style
  // at any place. Unknown styles are ignored.
  std::string s = UpperCase("|" + styles);
  if (s.find("|BOLD") != std::string::npos) font.Style |= fsBold;
  if (s.find("|ITALIC") != std::string::npos) font.Style |= fsItalic;
  if (s.find("|UNDERLINE") != std::string::npos) font.Style |= fsUnderline;
  if (s.find("|STRIKEOUT") != std::string::npos) font.Style |= fsStrikeOut;
}

std::string PointToString(TPoint p) { return "[" + IntToStr(p.x) + "][" + IntToStr(p.y) + "]"; }

TPoint StringToPoint(std::string_view text) {
  // A missing bracket pair yields "" from TextBetween, which StrToInt turns into an EConvertError.
  return TPoint{StrToInt(TextBetween(text, "[", "]", true, 0, 0)), StrToInt(TextBetween(text, "[", "]", true, 0, 1))};
}

std::string RectToString(const TRect& r) {
  return "(" + PointToString({r.left, r.top}) + ")(" + PointToString({r.right, r.bottom}) + ")";
}

// "([10][20])([110][70])" splits into "[10][20]" and "[110][70]", each read as a point.
TRect StringToRect(std::string_view text) {
  TPoint a = StringToPoint(TextBetween(text, "(", ")", true, 0, 0));
  TPoint b = StringToPoint(TextBetween(text, "(", ")", true, 0, 1));
  return TRect{a.x, a.y, b.x, b.y};
}

namespace {
// A stored rectangle may hold any numbers: sums and differences are clamped to the int range.
int ClampedInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

TRect BoundsToRect(const TBounds& b) {
  // The sum is formed in 64 bits, because overflow of a signed int is undefined. With left
  // 2000000000 and width 1000000000, right becomes 2147483647, and RectToBounds then returns a
  // width of 147483647.
  return TRect{b.left, b.top, ClampedInt(std::int64_t{b.left} + b.width), ClampedInt(std::int64_t{b.top} + b.height)};
}

void RectToBounds(TBounds& b, const TRect& r) {
  b.left = r.left;
  b.top = r.top;
  b.width = ClampedInt(std::int64_t{r.right} - r.left);
  b.height = ClampedInt(std::int64_t{r.bottom} - r.top);
}

}  // namespace quorin
