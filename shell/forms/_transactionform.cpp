/*
 * Shows and edits the order held in entry_, which also judges whether it is valid. An edit copies
 * the widgets into entry_.Fields, entry_ checks them, and the result goes back to the buttons and
 * the status label. The flag showing_ keeps that loop from feeding itself when the code fills the
 * widgets. A stock arriving through OnTradeStock fills the form and brings it up.
 */
#include "shell/forms/_transactionform.h"

#include <QMouseEvent>
#include <QWindow>

#include "shell/updateprovider.h"
#include "ui__transactionform.h"

namespace quorin {

namespace {

// Both directions use Latin-1, one byte per character; a character outside it does not survive S.
QString Q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toLatin1().toStdString(); }

void ShowPriceBox(QLineEdit* edit, bool on) {
  edit->setEnabled(on);
  edit->setStyleSheet(on ? QStringLiteral("background: white;") : QStringLiteral("background: silver;"));
}

}  // namespace

Ttransactionform::Ttransactionform(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui_(std::make_unique<Ui::Ttransactionform>()) {
  ui_->setupUi(this);
  setFixedSize(445, 80);
  // textChanged also fires on setText, unlike clicked, which setChecked does not trigger.
  for (QLineEdit* e : {ui_->Symbol, ui_->Shares, ui_->StopPrice, ui_->LimitPrice})
    connect(e, &QLineEdit::textChanged, this, &Ttransactionform::SymbolChange);
  for (QCheckBox* b : {ui_->Stop, ui_->Limit}) connect(b, &QCheckBox::clicked, this, &Ttransactionform::StopClick);
  connect(ui_->Buy, &QPushButton::clicked, this, &Ttransactionform::BuyClick);
  connect(ui_->Sell, &QPushButton::clicked, this, &Ttransactionform::SellClick);
  connect(ui_->closebutton, &QToolButton::clicked, this, &Ttransactionform::closebuttonClick);
  ui_->Panel1->installEventFilter(this);
  ui_->Panel2->installEventFilter(this);
  ShowFields();
}

Ttransactionform::~Ttransactionform() {
  // The bound handler captures this, so it must be gone before the object is.
  if (bound_) OnTradeStock.UnbindFrom(this);
}

void Ttransactionform::BindTradeStock() {
  bound_ = true;
  OnTradeStock.Bind(this, [this](std::uint16_t stock) { TradeStock(stock); });
}

void Ttransactionform::TradeStock(std::uint16_t stock) {
  entry_.TradeStock(stock);
  ShowFields();
  show();
  // Needed when the window was already visible, as show() then changes nothing.
  raise();
}

void Ttransactionform::ReadFields() {
  TOrderEntryFields& f = entry_.Fields;
  f.Symbol = S(ui_->Symbol->text());
  f.Shares = S(ui_->Shares->text());
  f.Stop = ui_->Stop->isChecked();
  f.Limit = ui_->Limit->isChecked();
  f.StopPrice = S(ui_->StopPrice->text());
  f.LimitPrice = S(ui_->LimitPrice->text());
}

void Ttransactionform::ShowFields() {
  // Without the flag the first setText would run SymbolChange, and ReadFields would overwrite the
  // fields not yet shown. With 200 shares in entry_ and 100 in the box, setting the symbol would
  // put 100 back into entry_.
  showing_ = true;
  const TOrderEntryFields& f = entry_.Fields;
  ui_->Symbol->setText(Q(f.Symbol));
  ui_->Shares->setText(Q(f.Shares));
  ui_->Stop->setChecked(f.Stop);
  ui_->Limit->setChecked(f.Limit);
  ui_->StopPrice->setText(Q(f.StopPrice));
  ui_->LimitPrice->setText(Q(f.LimitPrice));
  ShowPriceBox(ui_->StopPrice, f.Stop);
  ShowPriceBox(ui_->LimitPrice, f.Limit);
  showing_ = false;
  ShowValidity();
}

void Ttransactionform::ShowValidity() {
  ui_->Buy->setEnabled(entry_.Valid());
  ui_->Sell->setEnabled(entry_.Valid());
  ui_->StatusLabel->setText(Q(entry_.Message()));
}

// Leaves the texts alone: a setText during typing would move the cursor to the end.
void Ttransactionform::SymbolChange() {
  if (showing_) return;
  ReadFields();
  entry_.Validate();
  ShowValidity();
}

// Serves both check boxes and so passes both states on, then shows all fields again because the
// price boxes follow them.
void Ttransactionform::StopClick() {
  if (showing_) return;
  ReadFields();
  entry_.SetStop(entry_.Fields.Stop);
  entry_.SetLimit(entry_.Fields.Limit);
  ShowFields();
}

void Ttransactionform::Enter(bool sell) {
  ReadFields();
  // On refusal the window stays open with the input and shows the message of entry_.
  if (entry_.Enter(sell)) {
    hide();
  } else {
    ShowValidity();
  }
}

void Ttransactionform::BuyClick() { Enter(false); }
void Ttransactionform::SellClick() { Enter(true); }
void Ttransactionform::closebuttonClick() { hide(); }

bool Ttransactionform::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == ui_->Panel1 || watched == ui_->Panel2) && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The window has no system frame, so the panels serve as its drag handle. The handle is null
    // until the native window exists.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorin
