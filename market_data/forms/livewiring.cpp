#include "market_data/forms/livewiring.h"

#include <QDialog>
#include <string>

#include "market_data/_fetchoperator.h"
#include "market_data/_streamoperator.h"
#include "market_data/connection.h"
#include "market_data/forms/logonform.h"
#include "market_data/logon.h"

namespace quorin {

void InstallLiveQuoteWiring() {
  // The polling, the snapshots and the index quotes ask the connection window before they go
  // online; so does the broker stream, which asks for its account in the logon window when
  // it has no password or session token.
  auto check = [](const std::string& reason, bool ask) { return ConnectionCheck(reason, ask); };
  QuoteServiceHooks.ConnectionCheck = check;
  StreamHooks.ConnectionCheck = check;
  StreamHooks.LogonDialog = [](TLogonRecord& record) {
    TLogonForm form(record);
    return form.exec() == QDialog::Accepted;
  };
}

}  // namespace quorin
