// The shell's source windows: the source explorers, the save-as dialog, the quick actions,
// the status window, the indices panel and the column box, with the hooks they fill. The
// program's assembly creates them at their start-up steps and installs the wiring once the
// operators exist.
#pragma once

namespace quorin {

void CreateExplorerWindows();
void InstallExplorerWiring();
void FreeExplorerWindows();

}  // namespace quorin
