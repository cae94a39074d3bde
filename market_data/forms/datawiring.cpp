#include "market_data/forms/datawiring.h"

#include "market_data/forms/settingsform.h"

namespace quorin {

Tsettingsform* Preferences = nullptr;

void CreateDataWindows() {
  if (Preferences == nullptr) Preferences = new Tsettingsform();
}

void InstallDataWiring() {}

void FreeDataWindows() {
  delete Preferences;
  Preferences = nullptr;
}

}  // namespace quorin
