// The about box: title, product pictures, support and home-page links, and the program update.
// Created once at start and only hidden when closed.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/seams.h"

namespace Ui {
class Taboutform;
}

namespace quorin {

class TCustomCaption;

class Taboutform : public QWidget {
  Q_OBJECT

 public:
  explicit Taboutform(QWidget* parent = nullptr);
  ~Taboutform() override;

  TCustomCaption* formcaption = nullptr;
  // Ends the program once the launcher runs (the shell's quit; tests record it).
  // Ends the program once the update is accepted (the assembly closes the main window, so
  // that the shutdown saves before the launcher starts).
  TSeam<void()> OnTerminate{"Taboutform.OnTerminate"};

  void FormCreate();
  void FormActivate();
  bool UpdateButtonShown() const;

 public slots:
  void Button1Click();
  void updbClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::unique_ptr<Ui::Taboutform> ui_;
};

}  // namespace quorin
