// The chart control on screen: a widget that owns one TChart, paints it into its own image
// through a QImageSurface and shows that image. A mouse release goes to the owner first
// (the mouseReleased signal), then to the chart's click logic.
#pragma once

#include <QImage>
#include <QWidget>

#include "charting/QChart.h"
#include "charting/forms/qimagesurface.h"

namespace quorin {

class TChartWidget : public QWidget {
  Q_OBJECT

 public:
  explicit TChartWidget(QWidget* parent = nullptr);
  // Shows a chart that someone else owns (a chart window's pane); it must outlive the widget.
  TChartWidget(TChart& chart, QWidget* parent);
  ~TChartWidget() override;

  TChart& Chart() { return *chart_; }
  // The last paint of the chart.
  const QImage& Image() const { return image_; }
  // Paints the chart into the image now (what a paint event does before showing it).
  void Render();

 signals:
  void mouseReleased(quorin::TChartWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                     int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SyncSize();
  void Bind();
  TChart own_;
  TChart* chart_ = &own_;
  QtTextMeasurer canvas_;
  QImage image_;
};

TMouseButton ToChartButton(Qt::MouseButton button);
TShiftState ToShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

}  // namespace quorin
