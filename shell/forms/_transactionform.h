// The order entry strip: a borderless, always-on-top window in which a paper-trading order
// for one stock is typed and handed to the transaction operator (OnOrderEntered).
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "analysis/orderentrylogic.h"

namespace Ui {
class Ttransactionform;
}

namespace quorin {

class Ttransactionform : public QWidget {
  Q_OBJECT

 public:
  explicit Ttransactionform(QWidget* parent = nullptr);
  ~Ttransactionform() override;

  // Binds OnTradeStock to TradeStock (start-up's ConnectOperatorWindows); the destructor
  // frees the slot.
  void BindTradeStock();
  // Opens the window for the stock, with its last price as limit when it is quoted.
  void TradeStock(std::uint16_t stock);

  TOrderEntry& Entry() { return entry_; }
  Ui::Ttransactionform* ui() const { return ui_.get(); }

 public slots:
  void BuyClick();
  void SellClick();
  void StopClick();
  void SymbolChange();
  void closebuttonClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadFields();
  void ShowFields();  // without the change handlers running
  void ShowValidity();
  void Enter(bool sell);

  std::unique_ptr<Ui::Ttransactionform> ui_;
  TOrderEntry entry_;
  bool showing_ = false;
  bool bound_ = false;
};

}  // namespace quorin
