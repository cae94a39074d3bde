// The splash: shows the start-up's status texts and progress until the program is ready, then
// hands over to the main window.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/seams.h"

class QTimer;

namespace Ui {
class Tintro;
}

namespace quorin {

class Tintro : public QWidget {
  Q_OBJECT

 public:
  explicit Tintro(QWidget* parent = nullptr);
  ~Tintro() override;

  // Shows the main window (called once, when the program is ready).
  TSeam<void()> OnHandOver{"Tintro.OnHandOver"};
  QTimer* waitstart = nullptr;

  void FormCreate();
  QString InfoText() const;
  int Progress() const;

 public slots:
  void waitstartTimer();

 private:
  std::unique_ptr<Ui::Tintro> ui_;
};

}  // namespace quorin
