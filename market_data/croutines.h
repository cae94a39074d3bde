// General routines: locale defaults, command-line switches, text helpers, the field reader
// on which every text format of the program rests, line files, and the text forms of fonts,
// points and rectangles. Positions are counted from 1, field numbers from 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

using TStringList = std::vector<std::string>;

// Conversion error of the number, colour, point and rectangle readers.
class EConvertError : public std::exception {
 public:
  explicit EConvertError(std::string msg) : msg_(std::move(msg)) {}
  const char* what() const noexcept override { return msg_.c_str(); }

 private:
  std::string msg_;
};

// ---- locale and command line ----
// The program formats every number itself ("." always, "yyyy-mm-dd"); this pins the C
// numeric locale to "C" so that no library call picks up a regional decimal comma.
void SetLocaleDefaults();
// The command-line parameters (0 is the program), set once by main().
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(const TStringList& params);
bool HasSwitch(std::string_view name);
std::string GetSwitchValue(std::string_view name);

// ---- text ----
std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);
std::string Trim(std::string_view s);  // removes characters <= ' ' at both ends
bool SameText(std::string_view a, std::string_view b);
std::string ShortenText(std::string_view text, int maximum);
std::string TextBetween(std::string_view text, std::string_view opening, std::string_view closing,
                        bool caseSensitive, int keep, int occurrence);
// Field k of an "&...$" record, read case-insensitively (upper case) or as written.
std::string FieldText(std::string_view record, int k, bool caseSensitive = false);
// One "&value$" field. Use FieldValue for free text in a field that is not the record's last.
std::string Field(std::string_view value);
// Free text made safe for a non-last "&...$" field: "&" becomes "+" and "$" becomes "S"
// (readers take the substitutes as they are; "&amp;" would turn back into "&").
std::string FieldValue(std::string_view freeText);
std::string IndexToLetters(int n);
TStringList SplitString(std::string_view text, std::string_view separator);
TStringList SplitBySpaces(std::string_view text);

// ---- numbers ----
// Decimal integer text to int; throws EConvertError for anything else (blanks around allowed).
int StrToInt(std::string_view s);
bool TryStrToInt(std::string_view s, int& value);
std::int64_t StrToInt64(std::string_view s);
// Floating-point text with "." (optionally with exponent); throws EConvertError.
double StrToFloat(std::string_view s);
bool TryStrToFloat(std::string_view s, double& value);
std::string IntToStr(std::int64_t v);
// The files' floating-point form: up to 15 significant digits, "." always, never an
// exponent, no trailing zeros ("0.000001", "1234567890123450000", "-0.5", "0").
std::string FloatToText(double v);

// ---- files and folders ----
// The file's size rounded down to a multiple of 128; 0 when missing.
std::int64_t FileSizeOf(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path);
bool DeleteFileAt(const std::string& path);
bool RenameFileAt(const std::string& from, const std::string& to);
bool CopyFileAt(const std::string& from, const std::string& to);
// Whole text file; "" when missing.
std::string ReadTextFile(const std::string& path);
// Replaces the file (temporary file + rename); throws EStreamError on failure.
void WriteTextFile(const std::string& path, const std::string& content);

// ---- line files (CR LF; a lone CR or LF also ends a line when read) ----
TStringList LoadLines(const std::string& path);  // empty when missing
TStringList TextToLines(std::string_view text);
void SaveLines(const std::string& path, const TStringList& lines);
int IndexOfFileLine(const std::string& path, std::string_view line);
std::string ReadFileLine(const std::string& path, int index);
void SetFileLine(const std::string& path, std::string_view text, int index);
int AddFileLine(const std::string& path, std::string_view line, bool always);
void DeleteFileLine(const std::string& path, int index);
int CountFileLines(const std::string& path);
void KeepLastFileLines(const std::string& path, int n);

// ---- fonts, points, rectangles ----
enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TColor = std::uint32_t;  // 0x00BBGGRR; system colours carry 0x80 in the top byte

struct TFont {
  std::string Name = "Arial";
  int Size = 8;
  std::uint8_t Style = 0;  // TFontStyle bits
  TColor Color = 0;
  bool operator==(const TFont&) const = default;
};

struct TPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const TPoint&) const = default;
};
struct TRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TRect&) const = default;
};
// A window's place: left, top, width, height.
struct TBounds {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TBounds&) const = default;
};

std::string ColorToString(TColor c);
// Colour names without regard to case, or "$" + hex; throws EConvertError.
TColor StringToColor(std::string_view s);
std::string FontToString(const TFont& font);
void StringToFont(std::string_view text, TFont& font);
std::string PointToString(TPoint p);
TPoint StringToPoint(std::string_view text);
std::string RectToString(const TRect& r);
TRect StringToRect(std::string_view text);
TRect BoundsToRect(const TBounds& b);
void RectToBounds(TBounds& b, const TRect& r);

}  // namespace quorin
