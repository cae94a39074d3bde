// The scan condition editor: one condition of a criteria list as a sentence of drop-down
// boxes; every change is stored at once. One instance for the whole run.
#pragma once

#include <QWidget>
#include <memory>

#include "analysis/scaneditorlogic.h"

class QComboBox;

namespace Ui {
class Tscanform;
}

namespace quorin {

struct TScanEditorHooks;

class Tscanform : public QWidget {
  Q_OBJECT

 public:
  explicit Tscanform(QWidget* parent = nullptr);
  ~Tscanform() override;

  // The criteria node must be set first (SetCriteria).
  void SetCriteria(const TSourceAddress& criteria) { logic_.SelectCriteria(criteria); }
  void LoadCondition(int index);
  void ShowCondition(int index);
  bool StoreCondition() { return logic_.StoreCondition(); }
  void FillLists();
  void SetOperandBoxes(int op, bool visible);
  void EnableControls(bool flag);
  void SetCaption(const std::string& caption);
  // The scan operator's editor hooks bound to this window.
  void Bind(TScanEditorHooks& hooks);
  void SetEditorHandler(std::function<void(const TSourceAddress&, bool)> handler) {
    logic_.EditorHandler = std::move(handler);
  }

  // Active: the timeframe label and box in red, else gray (the caption's look follows).
  void SetActiveLook(bool active);

  Ui::Tscanform& Form() { return *ui; }
  TScanEditorLogic& Logic() { return logic_; }

 public slots:
  void avbox1Change(int op);
  void databox2Change(int op);
  void timebox2Change(int op);
  void condbox1Change();
  void relatsClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The window has no title bar: it is dragged by its panel.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QComboBox* Smooth(int op) const;
  QComboBox* Series(int op) const;
  QComboBox* Time(int op) const;
  // Boxes from the logic without raising their change handlers.
  void ShowState();
  std::optional<std::string> Ask(const std::string& caption, const std::string& prompt, const std::string& def);

  std::unique_ptr<Ui::Tscanform> ui;
  TScanEditorLogic logic_;
  bool updating_ = false;
  QPoint dragOffset_;
  bool dragging_ = false;
};

}  // namespace quorin
