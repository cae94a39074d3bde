/*
 * Shows the question held in a Tconform state as a modal dialog and returns the user's answer.
 * ShowModal copies the state into the widgets through Apply, then runs the dialog's own loop.
 * During that loop form_ points to the caller's object, to which the check box and help clicks are
 * passed on.
 */
#include "market_data/forms/conformform.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "ui_conformform.h"

namespace quorin {

namespace {
QString Q(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }
}  // namespace

TConformForm::TConformForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TConformForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->Label1->setText(QString::fromLatin1(ConformLine1));
  ui->Label2->setText(QString::fromLatin1(ConformLine2));
  ui->FlatCheckBox1->setText(QString::fromLatin1(DontAskText));
  connect(ui->FlatButton1, &QPushButton::clicked, this, [this] { done(crOK); });
  connect(ui->FlatButton2, &QPushButton::clicked, this, [this] { done(crAbort); });
  // Bound to clicked, which setChecked does not emit, so filling the box in Apply does not reach
  // the form as an answer.
  connect(ui->FlatCheckBox1, &QCheckBox::clicked, this, [this](bool checked) {
    if (form_) form_->FlatCheckBox1Click(checked);
  });
  connect(ui->HelpB, &QPushButton::clicked, this, [this] {
    if (form_) form_->HelpBClick();
  });
}

TConformForm::~TConformForm() = default;

void TConformForm::Apply(const TConformState& state) {
  setWindowTitle(Q(state.Caption));
  ui->Label1->setVisible(state.LinesVisible);
  ui->Label2->setVisible(state.LinesVisible);
  ui->FlatCheckBox1->setVisible(state.CheckBoxVisible);
  ui->FlatCheckBox1->setChecked(state.CheckBoxChecked);
  ui->custtext->setText(Q(state.CustText));
  ui->custtext->setVisible(state.CustTextVisible);
  ui->FlatButton1->setText(Q(state.FirstButton));
  ui->FlatButton2->setText(Q(state.SecondButton));
  int top = state.ButtonTop;
  if (state.ButtonsBelowText) {
    ui->custtext->adjustSize();
    // QRect's bottom() is y + height - 1: a label at 20 with height 100 gives 119, and the added 1
    // makes it the first free row, 120.
    top = ui->custtext->geometry().bottom() + 1 + ButtonGapBelowText;
  }
  for (QPushButton* button : {ui->FlatButton1, ui->FlatButton2, ui->HelpB}) button->move(button->x(), top);
  // Grows the window when the moved buttons need more than the state's height.
  setFixedHeight(std::max(state.Height, top + ui->FlatButton1->height() + 8));
}

int TConformForm::ShowModal(Tconform& form) {
  form_ = &form;
  Apply(form.State());
  // The callback may have been cleared by the time the timer fires.
  QTimer::singleShot(0, this, [this] {
    if (OnShown) OnShown(*this);
  });
  int result = exec();
  // The form belongs to the caller and may not outlive this call.
  form_ = nullptr;
  // A closed window (Escape, the title bar) counts as Abort.
  return result == crOK ? crOK : crAbort;
}

}  // namespace quorin
