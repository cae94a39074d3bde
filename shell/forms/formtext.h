// The shell windows' one conversion between the program's text (Windows-1252 bytes) and Qt's.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace quorin {

QString ShellQString(std::string_view text);
// Characters outside Windows-1252 become "?".
std::string ShellText(const QString& text);

}  // namespace quorin
