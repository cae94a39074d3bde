#include "shell/forms/explorerwiring.h"

namespace quorin {

void CreateExplorerWindows() {}
void InstallExplorerWiring() {}
void FreeExplorerWindows() {}

}  // namespace quorin
