// The QApplication of the window tests, with the DejaVu fonts loaded so that text
// metrics are the same on every machine.
#pragma once

#include <QFont>

namespace quorin::test {

// The font every widget of these tests uses.
QFont TestFont();

}  // namespace quorin::test
