/*
 * Turns an alert record into the designer's controls and back, and hands each reported change to
 * the operator's callback at once. Fill comes first: it sets the node flag without which Closed
 * and SourceDeleted do nothing. Decay is clamped both on the way in and on the way out.
 */
#include "analysis/reactiondesignlogic.h"

#include "analysis/conditionwriterlogic.h"

#include <algorithm>

namespace quorin {

TReactionDesignerState ReactionToDesignerState(const TSourceAddress& node, const std::string& caption,
                                               const treaction& r) {
  TReactionDesignerState s;
  s.Node = node;
  s.Caption = caption;
  s.OpenChart = (r.Execution.Actions & 1) != 0;
  s.OpenTable = (r.Execution.Actions & 2) != 0;
  s.SoundAlert = r.Execution.Sound != 0;
  s.PopupAlert = r.Execution.Popup != 0;
  s.Decay = std::clamp(r.Decay, 0, MaxReactionDecay);
  return s;
}

void DesignerStateToReaction(const TReactionDesignerState& state, treaction& r) {
  // Only the two low bits belong to the controls; the others survive. Actions 7 with just
  // OpenChart set gives 4 | 1 = 5.
  r.Execution.Actions = static_cast<std::uint8_t>((r.Execution.Actions & ~3u) | (state.OpenChart ? 1u : 0u) |
                                                  (state.OpenTable ? 2u : 0u));
  r.Execution.Sound = state.SoundAlert ? 1 : 0;
  r.Execution.Popup = state.PopupAlert ? 1 : 0;
  r.Decay = std::clamp(state.Decay, 0, MaxReactionDecay);
}

void TReactionDesignLogic::Fill(const TReactionDesignerState& state, TDesignerChange onChange) {
  // With the callback empty, a Changed call made while the state is replaced reports nothing.
  OnChange = nullptr;
  State = state;
  State.Decay = std::clamp(State.Decay, 0, MaxReactionDecay);
  hasNode_ = true;
  OnChange = std::move(onChange);
}

void TReactionDesignLogic::Changed(const void* sender) {
  State.Decay = std::clamp(State.Decay, 0, MaxReactionDecay);
  if (OnChange) OnChange(sender, State);
}

bool TReactionDesignLogic::SourceDeleted(const TSourceAddress& deleted) {
  if (!hasNode_) return false;
  if (FollowSourceDeletion(State.Node, deleted) != TFollowDeletion::Gone) return false;
  // Clearing the flag also keeps a later Closed from arming an alert that no longer exists.
  hasNode_ = false;
  OnChange = nullptr;
  return true;
}

void TReactionDesignLogic::Closed() {
  if (hasNode_ && CloseCallback) CloseCallback(State.Node, true);
}

}  // namespace quorin
