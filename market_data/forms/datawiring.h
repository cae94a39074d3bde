// The market-data windows (preferences, logon, connection question) and the download,
// update and logon hooks they fill. The program's assembly creates the windows at their
// start-up step and installs the wiring once the operators exist.
#pragma once

namespace quorin {

class Tsettingsform;
class TConformForm;

extern Tsettingsform* Preferences;
// The connection window, unless one was installed on conform() before.
extern TConformForm* ConnectionWindow;

// The secret store, the connection window, the logon window and the Preferences (which read
// settings.ini and the accounts).
void CreateDataWindows();
// The connection check, the feed's logon before an update and its account for the feed, the
// Preferences' answer to "Don't ask this again", and the event pump of filter writes.
void InstallDataWiring();
void FreeDataWindows();

}  // namespace quorin
