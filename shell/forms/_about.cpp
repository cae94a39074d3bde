/*
 * Builds a frameless, stay-on-top product window that stays alive between uses, since closing it
 * only hides it. The constructor creates the title bar, wires the buttons and links, and calls
 * FormCreate last because the layout there is measured from the title bar. Showing and hiding both
 * raise OnWindowVisibilityChanged, so whatever lists the open windows can follow.
 */
#include "shell/forms/_about.h"

#include <QCloseEvent>
#include <algorithm>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "market_data/settings.h"
#include "market_data/windowevents.h"
#include "shell/aboutlogic.h"
#include "shell/forms/CustomCaption.h"
#include "ui__about.h"

namespace quorin {

Taboutform::Taboutform(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui_(std::make_unique<Ui::Taboutform>()) {
  ui_->setupUi(this);
  formcaption = new TCustomCaption(this);
  formcaption->setObjectName(QStringLiteral("formcaption"));
  formcaption->SetButtonClose(true);
  formcaption->SetButtonMaximize(false);
  formcaption->SetButtonRoll(false);
  formcaption->SetCaption(AboutCaptionText());
  // The bar's button hides directly; the Close button goes through close() and reaches the same
  // hide in closeEvent.
  formcaption->OnCloseClick = [this](TCustomCaption*) { hide(); };
  connect(ui_->FlatButton1, &QPushButton::clicked, this, &Taboutform::Button1Click);
  connect(ui_->updb, &QPushButton::clicked, this, &Taboutform::updbClick);
  connect(ui_->mxLinkLabel1, &QLabel::linkActivated, this, [] {
    if (!ServiceHosts.SupportMail.empty())
      QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromStdString(ServiceHosts.SupportMail)));
  });
  connect(ui_->mxLinkLabel4, &QLabel::linkActivated, this, [] {
    const QUrl url(QString::fromStdString(ServiceHosts.HomePage));
    // Only web pages: the setting must not become a way to start local files.
    if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https")) QDesktopServices::openUrl(url);
  });
  FormCreate();
}

Taboutform::~Taboutform() = default;

void Taboutform::FormCreate() {
  formcaption->setGeometry(0, 0, width(), formcaption->sizeHint().height() > 0 ? formcaption->sizeHint().height() : 19);
  const int captionHeight = formcaption->height();
  ui_->Image1->move(ui_->Image1->x(), captionHeight + 2);
  // A bar 19 high and a picture 200 high give 223: the picture starts at 21 and leaves 2 free
  // below.
  setFixedHeight(captionHeight + ui_->Image1->height() + 4);
  // "Check for Updates" whole in the style sheet's font, left of the Close button.
  const int textWidth = ui_->updb->fontMetrics().horizontalAdvance(ui_->updb->text()) + 24;
  // The button grows to fit its text but never shrinks. Its right edge stays 8 left of the Close
  // button, whatever the width.
  const int width = std::max(ui_->updb->width(), textWidth);
  ui_->updb->setGeometry(ui_->FlatButton1->x() - 8 - width, ui_->updb->y(), width, ui_->updb->height());
  // Without shipped pictures the picture places name the product, its version and edition.
  if (ui_->Image1->pixmap().isNull()) {
    ui_->Image1->setAlignment(Qt::AlignCenter);
    ui_->Image1->setStyleSheet(QStringLiteral("QLabel { background: rgb(48, 64, 112); color: white; font: bold 20pt; }"));
    ui_->Image1->setText(QString::fromLatin1(ProgramTitle));
  }
  if (ui_->Image2->pixmap().isNull()) {
    ui_->Image2->setStyleSheet(QStringLiteral("QLabel { color: rgb(48, 64, 112); font: bold 22pt; }"));
    ui_->Image2->setText(QString::fromLatin1(ProgramTitle));
  }
  if (ui_->Image3->pixmap().isNull()) {
    ui_->Image3->setText(QStringLiteral("Version %1\n%2").arg(QString::fromLatin1(ProgramVersion),
                                                               QString::fromLatin1(EditionText)));
  }
}

void Taboutform::FormActivate() {
  // Style sheets write the :: of a namespace as --, so this selects quorin::TCustomCaption.
  formcaption->setStyleSheet(QStringLiteral("quorin--TCustomCaption { background: #3A6EA5; color: white; }"));
}

// Asks for isHidden, not isVisible, so the answer also holds while the window itself is hidden.
bool Taboutform::UpdateButtonShown() const { return !ui_->updb->isHidden(); }

void Taboutform::Button1Click() { close(); }

void Taboutform::updbClick() {
  // Any result but Started leaves the program running.
  if (StartProgramUpdate() == TUpdateStart::Started) OnTerminate();
}

void Taboutform::showEvent(QShowEvent* event) {
  // Decided anew at each show, because the same window is shown again and again.
  ui_->updb->setVisible(UpdateButtonVisible());
  QWidget::showEvent(event);
  OnWindowVisibilityChanged.Raise(this);
}

void Taboutform::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  OnWindowVisibilityChanged.Raise(this);
}

void Taboutform::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops Qt from closing the window; hide() then leads to hideEvent and its
  // notification.
  event->ignore();
  hide();
}

void Taboutform::changeEvent(QEvent* event) {
  // The event arrives on gaining and on losing activation; only the gain restyles the bar.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
  QWidget::changeEvent(event);
}

}  // namespace quorin
