// The QApplication of a window-test program, with the DejaVu fonts so that text metrics
// do not depend on the machine.
#include "tests/support_gui/gui_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <clocale>
#include <memory>

namespace {

class GuiTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc_, argv_);
    std::setlocale(LC_ALL, "C");
    ASSERT_GE(QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0)
        << "fonts-dejavu-core is needed for the window tests";
    QApplication::setFont(quorin::test::TestFont());
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[32] = "quorin_window_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

}  // namespace

namespace quorin::test {

QFont TestFont() { return QFont(QStringLiteral("DejaVu Sans"), 8); }

}  // namespace quorin::test
