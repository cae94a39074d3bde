// The one conversion of the library's text (Windows-1252 bytes) into Qt's text.
#pragma once

#include <QString>
#include <string>

namespace quorin {

// Bytes 0x80..0x9F take their Windows-1252 characters; the five unassigned ones map to the
// C1 control of the same value, as Windows itself does.
QString Cp1252ToQString(const std::string& text);

}  // namespace quorin
