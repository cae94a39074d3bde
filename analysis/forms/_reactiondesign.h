// The alert action designer: what an alert does when it fires. Driven by the alert operator,
// which fills it and receives every change and the closing through callbacks.
#pragma once

#include <QWidget>
#include <memory>

#include "analysis/reactiondesignlogic.h"

namespace Ui {
class Treactiondesigner;
}

namespace quorin {

class Treactiondesigner : public QWidget {
  Q_OBJECT

 public:
  explicit Treactiondesigner(QWidget* parent = nullptr);
  ~Treactiondesigner() override;

  // The operator's ShowDesigner: fill without reporting, then show or bring to the front.
  void ShowReaction(const TReactionDesignerState& state, TDesignerChange onChange);
  // The operator's DesignerNode: the event shown; false when none is shown.
  bool DesignerNode(TSourceAddress& event) const;
  void SetCloseCallback(std::function<void(const TSourceAddress&, bool)> callback) {
    logic_.CloseCallback = std::move(callback);
  }
  // The hooks of the alert operator bound to this window.
  void Bind(TReactionWindowHooks& hooks);

  Ui::Treactiondesigner& Form() { return *ui; }
  TReactionDesignLogic& Logic() { return logic_; }

 public slots:
  void OpGridClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<Ui::Treactiondesigner> ui;
  TReactionDesignLogic logic_;
  bool filling_ = false;
};

}  // namespace quorin
