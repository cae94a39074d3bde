/*
 * Converts between Windows-1252 bytes and QString one character at a time, with the same table for
 * both directions. Bytes outside 0x80 to 0x9F equal their Unicode values and bypass it.
 */
#include "shell/forms/formtext.h"

namespace quorin {

namespace {
// 0x80..0x9F of Windows-1252; the unassigned five keep their C1 code, as Windows does.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

QString ShellQString(std::string_view text) {
  QString r;
  r.reserve(static_cast<qsizetype>(text.size()));
  for (char ch : text) {
    // Where char is signed, byte 0x80 would be negative and fail the range test.
    auto c = static_cast<unsigned char>(ch);
    r.append(c >= 0x80 && c <= 0x9F ? QChar(kHigh[c - 0x80]) : QChar(c));
  }
  return r;
}

std::string ShellText(const QString& text) {
  std::string r;
  r.reserve(static_cast<std::size_t>(text.size()));
  for (QChar q : text) {
    char16_t u = q.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      r += static_cast<char>(u);
      continue;
    }
    char out = '?';
    for (int i = 0; i < 32; ++i)
      if (kHigh[i] == u) out = static_cast<char>(0x80 + i);
    r += out;
  }
  return r;
}

}  // namespace quorin
