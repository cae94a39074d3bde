// The program's own application object (the one main makes), with the DejaVu fonts so that
// text metrics do not depend on the machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <clocale>
#include <memory>

#include "shell/forms/assembly.h"

namespace {

class ProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    app_ = std::make_unique<quorin::TQuorinApplication>(argc_, argv_);
    std::setlocale(LC_ALL, "C");
    ASSERT_GE(QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0)
        << "fonts-dejavu-core is needed for the window tests";
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[32] = "quorin_program_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<quorin::TQuorinApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace
