/*
 * Collects a forum choice, a topic and a text and hands them to PostForumMessage. Each choice and
 * each edit ends in topicChange, where ForumSubmitEnabled decides whether the submit button can be
 * pressed. A finished post empties the fields and hides the window, while a failed one leaves both
 * as they are.
 */
#include "shell/forms/_submitform.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>
#include <cmath>

#include "platform/dialogs.h"
#include "shell/aboutlogic.h"
#include "shell/forms/qtplatform.h"
#include "ui__submitform.h"

namespace quorin {

Tforumsubmit::Tforumsubmit(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::Tforumsubmit>()) {
  ui_->setupUi(this);
  QFont face(QStringLiteral("Arial"));
  face.setPixelSize(16);
  setFont(face);
  QFont choiceFace(QStringLiteral("Arial Black"));
  choiceFace.setPixelSize(13);
  for (const TForumChoice& choice : ForumChoices) {
    // Buttons are matched by object name, so a button renamed in the layout loses its caption,
    // number and click handler without an error.
    auto* button = findChild<QRadioButton*>(QString::fromLatin1(choice.Name));
    if (button == nullptr) continue;
    button->setText(ToQ(choice.Caption));
    button->setFont(choiceFace);
    // The forum number travels with the button, which lets one slot serve all choices.
    button->setProperty("tag", choice.Forum);
    connect(button, &QRadioButton::clicked, this, &Tforumsubmit::capbetterClick);
  }
  connect(ui_->topic, &QLineEdit::textChanged, this, &Tforumsubmit::topicChange);
  connect(ui_->text, &QPlainTextEdit::textChanged, this, &Tforumsubmit::topicChange);
  connect(ui_->Cancel, &QPushButton::clicked, this, &Tforumsubmit::CancelClick);
  connect(ui_->subbut, &QPushButton::clicked, this, &Tforumsubmit::subbutClick);
  connect(ui_->devlink, &QLabel::linkActivated, this, [] {
    const std::string url = ForumIndexUrl();
    if (!url.empty()) QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  });
  FormCreate();
}

Tforumsubmit::~Tforumsubmit() = default;

void Tforumsubmit::FormCreate() {
  ForumNumber = -1;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Centres the window: on a screen 1920 wide, a window 500 wide starts at 960 - 250 = 710.
    move(static_cast<int>(std::nearbyint(area.width() / 2.0 - width() / 2.0)),
         static_cast<int>(std::nearbyint(area.height() / 2.0 - height() / 2.0)));
  }
}

bool Tforumsubmit::SubmitEnabled() const { return ui_->subbut->isEnabled(); }

void Tforumsubmit::capbetterClick() {
  // In a direct call sender() is null, and the earlier choice stays.
  if (const QObject* button = sender()) ForumNumber = button->property("tag").toInt();
  topicChange();
}

void Tforumsubmit::topicChange() {
  ui_->subbut->setEnabled(
      ForumSubmitEnabled(ForumNumber, FromQ(ui_->topic->text()), FromQ(ui_->text->toPlainText())));
}

void Tforumsubmit::CancelClick() { hide(); }

void Tforumsubmit::subbutClick() {
  std::vector<std::string> lines;
  // Blank lines are kept, and an empty text gives one empty line.
  const QStringList memo = ui_->text->toPlainText().split(QLatin1Char('\n'));
  for (const QString& line : memo) lines.push_back(FromQ(line));
  const TForumPostOutcome outcome = PostForumMessage(ForumNumber, FromQ(ui_->topic->text()), lines);
  if (outcome.Result == TForumPostResult::Failed) {
    Dialogs().MessageBox(outcome.Error, "Error", mbOK);
    return;
  }
  // An outcome that is neither Failed nor Posted keeps the window open without a message.
  if (outcome.Result != TForumPostResult::Posted) return;
  // Clearing fires textChanged, so topicChange updates the button again; ForumNumber keeps its
  // value.
  ui_->topic->clear();
  ui_->text->clear();
  hide();
}

}  // namespace quorin
