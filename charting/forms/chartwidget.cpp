/*
 * Connects a TChart to a Qt widget, whether the chart is the widget's own or belongs to someone
 * else. Bind gives the chart its text measurer, a maker of image surfaces and two callbacks; a
 * redraw comes back through OnPresent, which keeps the finished image and asks for a paint.
 * paintEvent then shows that image, and the widget's size is copied into the chart before each
 * drawing.
 */
#include "charting/forms/chartwidget.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorin {

TMouseButton ToChartButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    // Side buttons count as the left one too.
    default: return TMouseButton::mbLeft;
  }
}

// Packs modifiers and held buttons into one bit set: Shift with the left button gives 1 + 8 = 9.
// On a release Qt leaves the released button out of buttons, so its bit is not set.
TShiftState ToShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= 1;
  if (modifiers & Qt::AltModifier) s |= 2;
  if (modifiers & Qt::ControlModifier) s |= 4;
  if (buttons & Qt::LeftButton) s |= 8;
  if (buttons & Qt::RightButton) s |= 16;
  if (buttons & Qt::MiddleButton) s |= 32;
  return s;
}

TChartWidget::TChartWidget(QWidget* parent) : QWidget(parent) { Bind(); }

TChartWidget::TChartWidget(TChart& chart, QWidget* parent) : QWidget(parent), chart_(&chart) { Bind(); }

void TChartWidget::Bind() {
  setAttribute(Qt::WA_OpaquePaintEvent);
  chart_->Canvas = &canvas_;
  chart_->SurfaceFactory = [](int w, int h) { return std::make_unique<QImageSurface>(w, h); };
  chart_->OnPresent = [this](Surface& s) {
    image_ = static_cast<QImageSurface&>(s).Image();
    update();
  };
  chart_->OnInvalidate = [this] { update(); };
  SyncSize();
}

TChartWidget::~TChartWidget() {
  if (chart_ != &own_) {
    // The chart lives on: it must not call back into this widget.
    chart_->Canvas = nullptr;
    chart_->OnPresent = nullptr;
    chart_->OnInvalidate = nullptr;
    chart_->SurfaceFactory = nullptr;
  }
}

void TChartWidget::SyncSize() {
  chart_->Width = width();
  chart_->Height = height();
}

void TChartWidget::Render() {
  SyncSize();
  chart_->Redraw();
}

void TChartWidget::paintEvent(QPaintEvent*) {
  SyncSize();
  // Draws only when the chart has no surface; otherwise the stored image is shown again.
  if (chart_->PaintEnabled && !chart_->Surface_) {
    // Presenting from inside a paint must not queue another one.
    auto present = std::move(chart_->OnPresent);
    chart_->OnPresent = [this](Surface& s) { image_ = static_cast<QImageSurface&>(s).Image(); };
    chart_->Redraw();
    // Put back after the redraw, so that later redraws schedule a paint again.
    chart_->OnPresent = std::move(present);
  }
  QPainter p(this);
  if (image_.isNull()) p.fillRect(rect(), Qt::white);
  else p.drawImage(0, 0, image_);
}

void TChartWidget::resizeEvent(QResizeEvent* event) {
  SyncSize();
  QWidget::resizeEvent(event);
}

void TChartWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit mouseReleased(this, event->button(), event->modifiers(), pos.x(), pos.y());
  chart_->MouseUp(ToChartButton(event->button()), ToShiftState(event->modifiers(), event->buttons()), pos.x(),
                 pos.y());
}

void TChartWidget::showEvent(QShowEvent* event) {
  chart_->Visible = true;
  QWidget::showEvent(event);
}

void TChartWidget::hideEvent(QHideEvent* event) {
  chart_->Visible = false;
  QWidget::hideEvent(event);
}

}  // namespace quorin
