/*
 * Maps each Windows-1252 byte to exactly one UTF-16 unit, through a table for 0x80..0x9F and by
 * equal value elsewhere.
 */
#include "components/widgets/WinText.h"

#include <cstdint>

namespace quorin {

namespace {
// Unicode of the bytes 0x80..0x9F; everything else matches Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

QString Cp1252ToQString(const std::string& text) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative; unsigned, 0x80 gives table index 0
    // and 0x9F gives 31.
    const auto byte = static_cast<std::uint8_t>(c);
    const char16_t unit = (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : char16_t{byte};
    result.append(QChar(unit));
  }
  return result;
}

}  // namespace quorin
