#include "charting/forms/_active_chart.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "charting/_chartpoints.h"
#include "charting/chartcommands.h"
#include "charting/chartdrawings.h"
#include "charting/indicatorengine.h"
#include "ui__active_chart.h"
#include "platform/help.h"

namespace quorin {

namespace {

QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

TChartKey KeyOf(const QKeyEvent* e) {
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  switch (e->key()) {
    case Qt::Key_Left: return TChartKey::Left;
    case Qt::Key_Right: return TChartKey::Right;
    case Qt::Key_Up: return keypad ? TChartKey::NumPad8 : TChartKey::Up;
    case Qt::Key_Down: return keypad ? TChartKey::NumPad2 : TChartKey::Down;
    case Qt::Key_8: return keypad ? TChartKey::NumPad8 : TChartKey::Other;
    case Qt::Key_2: return keypad ? TChartKey::NumPad2 : TChartKey::Other;
    case Qt::Key_End: return TChartKey::End;
    case Qt::Key_Home: return TChartKey::Home;
    case Qt::Key_Delete: return TChartKey::Delete;
    case Qt::Key_PageUp: return TChartKey::PageUp;
    case Qt::Key_PageDown: return TChartKey::PageDown;
    case Qt::Key_T: return TChartKey::T;
    case Qt::Key_F1: return TChartKey::F1;
    default: return TChartKey::Other;
  }
}

}  // namespace

void Tactive_chart::InstallFactory() {
  ChartWindowFactory = [] { return &(new Tactive_chart())->Logic(); };
}

Tactive_chart::Tactive_chart(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::Tactive_chart>()) {
  ui->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose);
  logic_ = new TChartWindow();
  TChartWindow& l = *logic_;
  l.Changed = [this] { Sync(); };
  l.Released = [this] {
    logic_->Changed = nullptr;
    deleteLater();
  };
  l.BringToFront = [this] {
    show();
    raise();
    activateWindow();
  };
  l.ProcessMessages = [] { QCoreApplication::processEvents(); };
  l.IsActive = [this] { return isActiveWindow(); };
  for (int i = 0; i < ChartPaneCount; ++i) {
    TChart& chart = l.w.Pane(i + 1);
    auto* widget = new TChartWidget(chart, this);
    widget->setObjectName(Text(l.w.panenames[static_cast<std::size_t>(i)]));
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    panes_[static_cast<std::size_t>(i)] = widget;
    chart.OnToolClick = [this](TChart& sender, int index, int, TMouseButton button, TShiftState, int, int) {
      ToolClick(*logic_, sender, index, button);
    };
    chart.OnSeriesClick = [this](TChart&, int, int tag, TMouseButton button, TShiftState, int x, int y) {
      SeriesLabelClick(logic_->w, tag, button, x, y);
    };
    chart.OnChartClick = [this](TChart& sender, int index, int, TMouseButton button, TShiftState, int x, int y) {
      const QPoint g = mapToGlobal(QPoint(x, y));
      quorin::ChartClick(logic_->w, sender, button, index, x, y, TPoint{g.x(), g.y()});
    };
    connect(widget, &TChartWidget::mouseReleased, this,
            [this](TChartWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
              Chart1MouseUp(*logic_, sender->Chart(), ToChartButton(button), x, y);
            });
  }
  ZoomEr.setInterval(10);
  htimer.setInterval(5000);
  connect(&ZoomEr, &QTimer::timeout, this, &Tactive_chart::ZoomErTimer);
  connect(&htimer, &QTimer::timeout, this, &Tactive_chart::htimerTimer);
  connect(ui->ListPlu, &QToolButton::clicked, this, &Tactive_chart::ListPluClick);
  connect(ui->ListMin, &QToolButton::clicked, this, &Tactive_chart::ListMinClick);
  connect(ui->RightOnly, &QToolButton::clicked, this, &Tactive_chart::RightOnlyClick);
  connect(ui->EndLeft, &QToolButton::clicked, this, &Tactive_chart::EndLeftClick);
  connect(ui->EndRight, &QToolButton::clicked, this, &Tactive_chart::EndRightClick);
  connect(ui->ZoomIn, &QToolButton::pressed, this, &Tactive_chart::ZoomInMouseDown);
  connect(ui->ZoomOut, &QToolButton::pressed, this, &Tactive_chart::ZoomOutMouseDown);
  connect(ui->ZoomIn, &QToolButton::released, this, &Tactive_chart::ZoomInMouseUp);
  connect(ui->ZoomOut, &QToolButton::released, this, &Tactive_chart::ZoomInMouseUp);
  connect(ui->scroll, &QScrollBar::valueChanged, this, &Tactive_chart::scrollChange);
  connect(ui->IntradayRefresh, &QCheckBox::clicked, this, &Tactive_chart::IntradayRefreshClick);
  connect(ui->ReloadButton, &QPushButton::clicked, this, &Tactive_chart::ReloadButtonClick);
  connect(ui->RefreshButton, &QPushButton::clicked, this, &Tactive_chart::RefreshButtonClick);
  connect(ui->TimeButton, &QPushButton::clicked, this, &Tactive_chart::TimeButtonClick);
  connect(ui->relatper, &QToolButton::clicked, this, &Tactive_chart::relatperClick);
  connect(ui->sysmarkbut, &QToolButton::clicked, this, &Tactive_chart::sysmarkbutClick);
  connect(ui->OSCPlu, &QPushButton::clicked, this, &Tactive_chart::OSCPluClick);
  connect(ui->OSCMin, &QPushButton::clicked, this, &Tactive_chart::OSCMinClick);
  l.FormResize(height());
}

Tactive_chart::~Tactive_chart() {
  for (TChartWidget*& p : panes_) {
    delete p;
    p = nullptr;
  }
  if (logic_) {
    logic_->Changed = nullptr;
    logic_->Released = [] {};
    if (!logic_->Closing()) logic_->FormClose();
    delete logic_;
  }
}

QAbstractButton* Tactive_chart::ZoomInButton() const { return ui->ZoomIn; }
QAbstractButton* Tactive_chart::ZoomOutButton() const { return ui->ZoomOut; }
QScrollBar* Tactive_chart::ScrollBar() const { return ui->scroll; }
QLabel* Tactive_chart::PointLabel() const { return ui->tulabel; }

// ---- showing the logic ----

void Tactive_chart::Sync() {
  if (syncing_) return;
  syncing_ = true;
  ShowControls();
  syncing_ = false;
}

void Tactive_chart::ShowControls() {
  const TChartControls& c = logic_->controls;
  const TChartWindowState& w = logic_->w;
  setWindowTitle(Text(c.WindowText));
  ui->formcaption->setText(Text(c.Caption + c.AddCaption));
  ui->t52h->setText(Text(c.t52h));
  ui->t52l->setText(Text(c.t52l));
  ui->Label4->setText(Text(c.Label4));
  ui->tulabel->setText(Text(c.tulabel));
  ui->TimeButton->setText(Text(c.TimeButtonCaption.empty() ? "Timeframe" : c.TimeButtonCaption));
  ui->StatusLabel->setText(Text(c.StatusLabel));
  ui->StatusLabel->setVisible(c.StatusVisible);
  for (QWidget* control : {static_cast<QWidget*>(ui->tulabel), static_cast<QWidget*>(ui->sysmarkbut),
                           static_cast<QWidget*>(ui->TimeButton), static_cast<QWidget*>(ui->relatper),
                           static_cast<QWidget*>(ui->ReloadButton)})
    control->setVisible(!c.StatusVisible);
  ui->IntradayRefresh->setVisible(!c.StatusVisible && c.IntradayRefreshVisible);
  ui->RefreshButton->setVisible(!c.StatusVisible && !c.IntradayRefreshVisible);
  ui->IntradayRefresh->setChecked(c.IntradayRefreshChecked);
  ui->ListMin->setVisible(c.ListButtonsVisible);
  ui->ListPlu->setVisible(c.ListButtonsVisible);
  ui->relatper->setChecked(c.relatperDown);
  ui->sysmarkbut->setChecked(c.sysmarkbutDown);
  ui->RightOnly->setChecked(w.RightOnly);
  ui->BottomPanel->setVisible(c.BottomPanelVisible);
  {
    // The logic set the range itself; only the user's moves are reported back.
    QSignalBlocker block(ui->scroll);
    ui->scroll->setRange(w.scroll.Min, w.scroll.Max);
    ui->scroll->setValue(w.scroll.Position);
    ui->scroll->setEnabled(w.scroll.Enabled);
  }
  const int top = 20;
  for (int i = 0; i < ChartPaneCount; ++i) {
    const TPaneLayout& p = logic_->layout[static_cast<std::size_t>(i)];
    TChartWidget* widget = panes_[static_cast<std::size_t>(i)];
    widget->setVisible(p.Visible);
    widget->setGeometry(0, top + p.Top, width(), std::max(p.Height - top / ChartPaneCount, 1));
  }
  if (c.Shown && !isVisible()) show();
  LayoutBottomBar();
  for (TChartWidget* widget : panes_)
    if (widget->isVisible()) widget->update();
}

void Tactive_chart::LayoutBottomBar() {
  const int barTop = height() - 47;
  ui->BottomPanel->setGeometry(0, barTop, width(), 47);
  ui->formcaption->setGeometry(0, 0, width() - 200, 20);
  ui->t52h->setGeometry(width() - 200, 0, 100, 20);
  ui->t52l->setGeometry(width() - 100, 0, 100, 20);
  ui->scroll->setGeometry(0, 0, width(), 16);
  std::vector<QWidget*> order = {ui->RightOnly, ui->ZoomIn,       ui->ZoomOut,      ui->EndRight, ui->EndLeft,
                                 ui->ListPlu,   ui->ListMin,      ui->IntradayRefresh, ui->ReloadButton,
                                 ui->TimeButton, ui->relatper,    ui->sysmarkbut};
  const std::vector<int> gaps = {5, 3, 3, 5, 3, 5, 3, 5, 5, 5, 5, 5};
  std::vector<TBarItem> items;
  for (std::size_t i = 0; i < order.size(); ++i)
    items.push_back({order[i]->sizeHint().width(), gaps[i], !order[i]->isHidden() || order[i] == ui->IntradayRefresh});
  LayoutBarRightToLeft(items, width());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i]->setGeometry(items[i].Left, 20, items[i].Width, 24);
  ui->RefreshButton->setGeometry(items[7].Left, 20, ui->RefreshButton->sizeHint().width(), 24);
  ui->tulabel->setGeometry(5, 20, ui->tulabel->sizeHint().width(), 24);
  const int labelLeft = ui->tulabel->geometry().right() + 20;
  const int labelWidth = ui->Label4->sizeHint().width();
  ui->Label4->setGeometry(labelLeft, 20, labelWidth, 24);
  ui->Label4->setVisible(labelLeft + labelWidth < items[8].Left);
  ui->StatusLabel->setGeometry(5, 20, width() - 10, 24);
  ui->OSCMin->setGeometry(width() - 60, 0, 20, 16);
  ui->OSCPlu->setGeometry(width() - 40, 0, 20, 16);
}

// ---- events ----

void Tactive_chart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (TChartWidget* p : panes_) p->Chart().Width = width();
  logic_->FormResize(height());
  Sync();
}

void Tactive_chart::keyPressEvent(QKeyEvent* event) {
  const bool consumed = FormKeyDown(*logic_, KeyOf(event), event->modifiers() & Qt::ControlModifier);
  if (logic_->w.ZoomErEnabled && !ZoomEr.isActive()) ZoomEr.start();
  Sync();
  if (!consumed) QWidget::keyPressEvent(event);
}

void Tactive_chart::keyReleaseEvent(QKeyEvent* event) {
  FormKeyUp(*logic_, KeyOf(event));
  ZoomEr.stop();
  QWidget::keyReleaseEvent(event);
}

void Tactive_chart::wheelEvent(QWheelEvent* event) {
  if (event->angleDelta().y() < 0) FormMouseWheelDown(logic_->w);
  else FormMouseWheelUp(logic_->w);
  Sync();
  event->accept();
}

void Tactive_chart::closeEvent(QCloseEvent* event) {
  if (!logic_->Closing()) logic_->FormClose();
  event->accept();
}

bool Tactive_chart::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<TChartWidget*>(watched);
  if (widget && event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint p = e->position().toPoint();
    Chart1MouseDown(*logic_, widget->Chart(), ToChartButton(e->button()), p.x(), p.y());
  } else if (widget && event->type() == QEvent::MouseMove) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint p = e->position().toPoint();
    const QPoint g = e->globalPosition().toPoint();
    Chart1MouseMove(*logic_, widget->Chart(), p.x(), p.y(), TPoint{g.x(), g.y()});
  }
  return QWidget::eventFilter(watched, event);
}

// ---- handlers ----

void Tactive_chart::ListPluClick() { quorin::ListPluClick(*logic_); }
void Tactive_chart::ListMinClick() { quorin::ListMinClick(*logic_); }

void Tactive_chart::RightOnlyClick() {
  logic_->w.RightOnly = ui->RightOnly->isChecked();
  quorin::RightOnlyClick(logic_->w);
  Sync();
}

void Tactive_chart::EndLeftClick() {
  quorin::EndLeftClick(logic_->w);
  Sync();
}

void Tactive_chart::EndRightClick() {
  quorin::EndRightClick(logic_->w);
  Sync();
}

void Tactive_chart::ZoomInMouseDown() {
  quorin::ZoomInMouseDown(logic_->w);
  ZoomErTimer();
  ZoomEr.start();
}

void Tactive_chart::ZoomOutMouseDown() {
  quorin::ZoomOutMouseDown(logic_->w);
  ZoomErTimer();
  ZoomEr.start();
}

void Tactive_chart::ZoomInMouseUp() {
  quorin::ZoomInMouseUp(logic_->w);
  ZoomEr.stop();
}

void Tactive_chart::ZoomErTimer() {
  if (!logic_->w.ZoomErEnabled) {
    ZoomEr.stop();
    return;
  }
  quorin::ZoomErTimer(logic_->w);
  Sync();
}

void Tactive_chart::scrollChange(int position) {
  logic_->w.scroll.SetPosition(position);
  quorin::scrollChange(logic_->w);
  Sync();
}

void Tactive_chart::IntradayRefreshClick(bool checked) { logic_->IntradayRefreshClick(checked); }
void Tactive_chart::ReloadButtonClick() { quorin::ReloadButtonClick(*logic_); }
void Tactive_chart::RefreshButtonClick() { quorin::RefreshButtonClick(*logic_); }

void Tactive_chart::TimeButtonClick() {
  quorin::TimeButtonClick(*logic_, ui->TimeButton->x(), ui->TimeButton->height(), x(), QCursor::pos().y());
}

void Tactive_chart::relatperClick() {
  quorin::relatperClick(*logic_);
  Sync();
}

void Tactive_chart::sysmarkbutClick() { quorin::sysmarkbutClick(*logic_); }

void Tactive_chart::OSCPluClick() { quorin::OSCPluClick(*logic_, false); }
void Tactive_chart::OSCMinClick() { quorin::OSCPluClick(*logic_, true); }

void Tactive_chart::htimerTimer() {
  htimer.stop();
  quorin::htimerTimer(logic_->w);
}

}  // namespace quorin
