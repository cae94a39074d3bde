// The alert action designer without its window: the edited alert's controls, the change
// callback that writes them through at once and the close callback that arms the alert again.
#pragma once

#include <functional>
#include <string>

#include "analysis/_reactionoperator.h"

namespace quorin {

constexpr int MaxReactionDecay = 1000;

// The controls of an alert record.
TReactionDesignerState ReactionToDesignerState(const TSourceAddress& node, const std::string& caption,
                                               const treaction& r);
// Writes the controls into the record (actions, sound, popup, decay clamped to 0..1000).
void DesignerStateToReaction(const TReactionDesignerState& state, treaction& r);

class TReactionDesignLogic {
 public:
  // The operator fills the designer: no change is reported while filling.
  void Fill(const TReactionDesignerState& state, TDesignerChange onChange);
  // A control changed; the change callback (when set) gets sender and the controls.
  void Changed(const void* sender);
  // The window closed: the alert is armed again.
  void Closed();
  bool HasNode() const { return hasNode_; }
  // A node was deleted: the shown event follows the renumbering; true when the event itself
  // went away (the designer then shows nothing and should hide).
  bool SourceDeleted(const TSourceAddress& deleted);

  TReactionDesignerState State;
  TDesignerChange OnChange;
  std::function<void(const TSourceAddress&, bool)> CloseCallback;

 private:
  bool hasNode_ = false;
};

}  // namespace quorin
