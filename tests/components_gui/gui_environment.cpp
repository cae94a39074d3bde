/*
 * Gives the whole test program one QApplication, the C locale and a fixed font. gtest runs SetUp
 * before the first test and TearDown after the last.
 */
#include "tests/components_gui/gui_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <clocale>
#include <memory>

namespace quorin::test {

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt allows one application object per process, so an existing one is used and not owned.
    if (QApplication::instance() == nullptr) app_ = std::make_unique<QApplication>(argc_, argv_);
    // Qt sets the C locale from the environment; the tests run in "C" like the rest.
    std::setlocale(LC_ALL, "C");
    ASSERT_GE(QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0)
        << "fonts-dejavu-core is needed for the window tests";
    QApplication::setFont(TestFont());
  }
  void TearDown() override { app_.reset(); }

 private:
  // QApplication keeps references to argc and argv, so these are declared before app_ and outlive
  // it.
  int argc_ = 1;
  char name_[32] = "test_components_gui";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// gtest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

QFont TestFont() { return QFont(QStringLiteral("DejaVu Sans"), 8); }

}  // namespace quorin::test
