#include "market_data/forms/logonform.h"

#include <QPushButton>

#include "platform/secrets.h"

#include "ui_logonform.h"

namespace quorin {

namespace {
std::string Latin1(const QString& text) { return text.toLatin1().toStdString(); }
}  // namespace

TLogonForm::TLogonForm(TLogonRecord& record, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TLogonForm>()), dialog_(record) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromLatin1(dialog_.Caption().c_str()));
  // Without a keyring that lasts there is nowhere to keep a password safely: no offer, and
  // the reason instead.
  const bool canSave = dialog_.CanSavePassword();
  ui->SavePass->setVisible(canSave);
  ui->NoSave->setText(QString::fromLatin1(TLogonDialog::NoSaveText));
  ui->NoSave->setVisible(!canSave);
  connect(ui->Id, &QLineEdit::textEdited, this, [this](const QString& text) {
    dialog_.IdChange(Latin1(text));
    Refresh();
  });
  connect(ui->Pass, &QLineEdit::textEdited, this, [this](const QString& text) {
    std::string secret = Latin1(text);
    dialog_.PassChange(secret);
    WipeSecret(secret);
    Refresh();
  });
  connect(ui->SavePass, &QCheckBox::clicked, this, [this](bool checked) { dialog_.SavePassClick(checked); });
  connect(ui->Id, &QLineEdit::returnPressed, this, &TLogonForm::EnterPressed);
  connect(ui->Pass, &QLineEdit::returnPressed, this, &TLogonForm::EnterPressed);
  connect(ui->Logon, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Refresh();
}

TLogonForm::~TLogonForm() {
  // The typed password stays in the record (and the store when remembered), not in the edit.
  ui->Pass->clear();
}

void TLogonForm::Refresh() { ui->Logon->setEnabled(dialog_.LogonEnabled()); }

void TLogonForm::EnterPressed() {
  if (ui->Logon->isEnabled()) ui->Logon->click();
}

void InstallLogonForm() {
  SetLogonDialogRunner([](TLogonRecord& record) {
    TLogonForm form(record);
    return form.exec() == QDialog::Accepted;
  });
}

}  // namespace quorin
