// The index tile: one market index as a small white panel, its name on top and, below it, the
// last value and the change, the change coloured by its sign. The indices panel window creates
// one tile per index and owns them.
#pragma once

#include <QFrame>
#include <functional>
#include <string>

#include "components/widgets/Currency.h"
#include "components/widgets/Export.h"

class QLabel;

namespace quorin {

class TIndicePanel;

// A mouse-down on one of the tile's labels: the tile, the button, the keyboard modifiers and
// the position inside the label.
using TPanelMouseEvent = std::function<void(TIndicePanel* sender, Qt::MouseButton button,
                                            Qt::KeyboardModifiers shift, int x, int y)>;

class QUORIN_COMPONENTS_EXPORT TIndicePanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int PanelHeight = 35;
  static constexpr int LastDigits = 5;     // significant digits of the last value
  static constexpr int ChangeDigits = 7;   // significant digits of the change

  explicit TIndicePanel(QWidget* owner = nullptr);
  ~TIndicePanel() override;

  void SetIndex(const std::string& indice);
  void SetLast(TCurrency last);
  void SetChange(TCurrency change);
  // Width := the farther right edge of the name and the change label, plus 20.
  void AutomaticWidth();

  const std::string& Indice() const { return indice_; }
  TCurrency Last() const { return last_; }
  TCurrency Change() const { return change_; }

  // Unbound events are skipped.
  TPanelMouseEvent OnLabelDown;
  TPanelMouseEvent OnLastDown;
  TPanelMouseEvent OnChangeDown;

  // The labels, for the window that lays tiles out and for inspection; the tile owns them.
  const QLabel* NameLabel() const { return nameLabel_; }
  const QLabel* LastLabel() const { return lastLabel_; }
  const QLabel* ChangeLabel() const { return changeLabel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Hands a mouse-down on one of the labels to the event bound for that label.
  void SetMouseDown(const QObject* label, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void ShowText(QLabel* label, const QString& text);
  void PlaceChangeLabel();

  std::string indice_;
  TCurrency last_;
  TCurrency change_;
  QLabel* nameLabel_;
  QLabel* lastLabel_;
  QLabel* changeLabel_;
};

}  // namespace quorin
