/*
 * Runs the splash window from a timer: the constructor builds the form and starts the timer, and
 * each tick takes one step from TakeSplashStep and copies its text and progress to the widgets.
 * The step that asks for the hand-over stops the timer, hides the splash and calls OnHandOver.
 */
#include "shell/forms/intro.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "shell/aboutlogic.h"
#include "shell/forms/qtplatform.h"
#include "ui_intro.h"

namespace quorin {

Tintro::Tintro(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::Tintro>()) {
  ui_->setupUi(this);
  waitstart = new QTimer(this);
  waitstart->setInterval(5);
  connect(waitstart, &QTimer::timeout, this, &Tintro::waitstartTimer);
  FormCreate();
}

Tintro::~Tintro() = default;

void Tintro::FormCreate() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // nearbyint rounds halves to the even number by default: a 401 pixel wide splash on a 1366
    // pixel screen gives 683 - 200.5 = 482.5 and goes to 482.
    move(static_cast<int>(std::nearbyint(area.width() / 2.0 - width() / 2.0)),
         static_cast<int>(std::nearbyint(area.height() / 2.0 - height() / 2.0)));
  }
  ui_->edition->setText(ToQ(EditionText));
  // Without a shipped product picture the picture area names the product and its version.
  if (ui_->Image1->pixmap().isNull()) {
    ui_->Image1->setAlignment(Qt::AlignCenter);
    ui_->Image1->setTextFormat(Qt::RichText);
    ui_->Image1->setStyleSheet(QStringLiteral("QLabel { background: rgb(48, 64, 112); color: white; }"));
    ui_->Image1->setText(QStringLiteral("<div style='font-size:36pt; font-weight:bold'>%1</div>"
                                        "<div style='font-size:12pt'>Version %2</div>")
                             .arg(ToQ(ProgramTitle), ToQ(ProgramVersion)));
  }
  // A framed bar, so the progress can be seen on the white window from its first percent.
  ui_->progress->setStyleSheet(QStringLiteral(
      "QProgressBar { border: 1px solid rgb(160, 160, 160); background: rgb(240, 240, 240); }"
      "QProgressBar::chunk { background: rgb(48, 64, 112); }"));
  waitstart->start();
}

QString Tintro::InfoText() const { return ui_->info->text(); }
int Tintro::Progress() const { return ui_->progress->value(); }

void Tintro::waitstartTimer() {
  // Once the hand-over has stopped the timer, a further call must not take another step.
  if (!waitstart->isActive()) return;
  const TSplashStep step = TakeSplashStep();
  if (step.HasInfo) ui_->info->setText(ToQ(step.Info));
  // A progress of -1 leaves the bar as it is. Otherwise the events are processed at once, so the
  // new value is painted before the next step.
  if (step.Progress != -1) {
    ui_->progress->setValue(step.Progress);
    QCoreApplication::processEvents();
  }
  if (step.HandOver) {
    waitstart->stop();
    ui_->progress->setValue(0);
    hide();
    OnHandOver();
  }
}

}  // namespace quorin
