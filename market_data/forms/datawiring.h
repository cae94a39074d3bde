// The market-data windows (preferences, logon, connection question) and the download,
// update and logon hooks they fill. The program's assembly creates the windows at their
// start-up step and installs the wiring once the operators exist.
#pragma once

namespace quorin {

class Tsettingsform;

extern Tsettingsform* Preferences;

void CreateDataWindows();
void InstallDataWiring();
void FreeDataWindows();

}  // namespace quorin
