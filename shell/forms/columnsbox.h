// The column-selection box: one group of column kinds at a time as a check list, ticked for
// the kinds of the box's copy of a table window's setup. Every tick calls the method the
// table window bound when it opened the box.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "shell/columnsetups.h"

class QListWidgetItem;

namespace Ui {
class Tcolumnsbox;
}

namespace quorin {

class Tcolumnsbox : public QWidget {
  Q_OBJECT

 public:
  explicit Tcolumnsbox(QWidget* parent = nullptr);
  ~Tcolumnsbox() override;

  // The box's copy of the window's setup.
  TColumnSetup Setup{};
  // Bound by the table window (its ApplyColumnSelection); called on every tick.
  std::function<void(Tcolumnsbox*)> OnTick;
  // The shown group's kinds with their ticks, in list order.
  std::vector<TColumnChoice> Choices() const;
  int Group() const { return group_; }

 public slots:
  void ShowGroup(const quorin::TColumnSetup& setup, int group);
  void tiliClick(QListWidgetItem* item);
  void columnboxClickCheck(QListWidgetItem* item);

 protected:
  void changeEvent(QEvent* event) override;  // losing the focus hides the box

 private:
  void FillGroup(int group);
  std::unique_ptr<Ui::Tcolumnsbox> ui;
  int group_ = 0;
  bool filling_ = false;
};

}  // namespace quorin
