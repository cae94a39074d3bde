#include "market_data/forms/datawiring.h"

#include <QCoreApplication>

#include "market_data/_setdataoperator.h"
#include "market_data/connection.h"
#include "market_data/dataevents.h"
#include "market_data/dbfilters.h"
#include "market_data/forms/conformform.h"
#include "market_data/forms/logonform.h"
#include "market_data/forms/settingsform.h"
#include "market_data/historysources.h"
#include "market_data/logon.h"
#include "market_data/setdataevents.h"
#include "platform/secrets.h"

namespace quorin {

Tsettingsform* Preferences = nullptr;
TConformForm* ConnectionWindow = nullptr;

void CreateDataWindows() {
  // The accounts are read when the Preferences are created: their secrets come from the
  // desktop's Secret Service when one answers, else from the session store.
  SetSecretStore(&ProgramSecretStore());
  if (ConnectionWindow == nullptr && conform().View() == nullptr) {
    ConnectionWindow = new TConformForm();
    conform().SetView(ConnectionWindow);
  }
  InstallLogonForm();
  // The settings were loaded before the store was chosen: read the accounts again so their
  // secrets come from it.
  std::string error;
  if (!LoadLogonRecords(&error)) StatusText.Set(error);
  if (Preferences == nullptr) Preferences = new Tsettingsform();
  // The window shows what the settings file held when the program started.
  Preferences->ShowGlobals();
}

void InstallDataWiring() {
  // Every download, the update, quote fetching and the index refresh ask the connection
  // window; offline it asks the user.
  SetDataHooks.ConnectionCheck = [](const std::string& reason, bool ask) { return ConnectionCheck(reason, ask); };
  SetDataHooks.FeedLogonReady = [] { return FeedLogonReady(); };
  SetFeedLogonSource([](TFeedAccount& account) { return FeedLogonAccount(account.User, account.Password); });
  OnConnectionSettingsChanged = [] {
    if (Preferences != nullptr) Preferences->ShowGlobals();
  };
  FilterWindowHooks.ShowPreferences = [] {
    if (Preferences == nullptr) return;
    Preferences->show();
    Preferences->raise();
    Preferences->activateWindow();
  };
  // A filter write lets the window's events through after every stock (the assembly may
  // have bound its own pump, which also drains the executor: that one stays).
  if (!FilterHooks.ProcessMessages) FilterHooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
}

void FreeDataWindows() {
  OnConnectionSettingsChanged = nullptr;
  SetFeedLogonSource(nullptr);
  delete Preferences;
  Preferences = nullptr;
  if (ConnectionWindow != nullptr && conform().View() == ConnectionWindow) conform().SetView(nullptr);
  delete ConnectionWindow;
  ConnectionWindow = nullptr;
  SetSecretStore(nullptr);
}

}  // namespace quorin
