// The live-quote hooks (snapshot polling, the broker stream and its logon, index quotes) that
// the program's assembly installs once the operators exist.
#pragma once

namespace quorin {

void InstallLiveQuoteWiring();

}  // namespace quorin
