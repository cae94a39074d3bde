// One QApplication for the shell window tests, with the DejaVu fonts, deleted at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <clocale>

namespace quorin {
namespace {

class ShellGuiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_shell_gui";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    std::setlocale(LC_ALL, "C");
    QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] testing::Environment* const shellGuiEnvironment =
    testing::AddGlobalTestEnvironment(new ShellGuiEnvironment);

}  // namespace
}  // namespace quorin
