// The condition writer's state without its window: which formula node it edits, the line check
// and its delayed message, and where the formula is saved. The window only mirrors it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/sources.h"
#include "platform/scheduler.h"

namespace quorin {

constexpr int ConditionCheckDelayMs = 2000;
constexpr std::uint16_t NoConditionStock = 65535;

// A filter node lies under the root "Database Management" (first path index 2).
bool IsFilterConditionNode(const TSourceAddress& node);
// Column titles first..last without blanks, upper case (the editor's keywords).
std::vector<std::string> ConditionKeywords(int first, int last);

enum class TConditionOpen { Opened, AlreadyShown, Refused };

// How an address an editor holds follows the deletion of a node: Unchanged, Shifted (a
// sibling before it, or before one of its ancestors, went away and its files moved down one
// place) or Gone (the node itself or one of its ancestors was deleted).
enum class TFollowDeletion { Unchanged, Shifted, Gone };
TFollowDeletion FollowSourceDeletion(TSourceAddress& held, const TSourceAddress& deleted);
enum class TConditionColor { Green, Red };

class TConditionWriterLogic {
 public:
  TConditionWriterLogic() = default;
  TConditionWriterLogic(const TConditionWriterLogic&) = delete;
  TConditionWriterLogic& operator=(const TConditionWriterLogic&) = delete;

  // visible: whether the window is shown now. Opened: the fields below describe the new node.
  TConditionOpen Open(const TSourceAddress& node, bool visible);
  // The editor's text changed: check silently and restart the delayed check.
  void TextChanged(const std::string& text);
  // The line check; messages: show the line's error text.
  void Check(bool messages);
  // True when the window should close (an alert's formula was saved).
  bool Save();
  // The window closed: an alert is armed again through the close callback.
  void Closed();
  // A node was deleted: the edited node follows the renumbering; true when the edited node
  // itself went away (the writer then edits nothing and the window should hide).
  bool SourceDeleted(const TSourceAddress& deleted);
  // A node was renamed: true when the caption changed (a filter whose formula is open).
  bool SourceRenamed(const TSourceAddress& renamed);
  bool HasNode() const { return hasNode_; }

  const TSourceAddress& Node() const { return node_; }
  bool FilterNode() const { return IsFilterConditionNode(node_); }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }

  std::uint16_t Stock = NoConditionStock;
  std::string Status;
  TConditionColor StatusColor = TConditionColor::Red;
  bool SaveEnabled = false;
  bool HintShown = false;
  std::string Caption;
  std::string ButtonCaption = "&Save Condition";
  bool DiscardVisible = true;
  std::vector<std::string> Keywords;

  // Set by the alert operator (node, active).
  std::function<void(const TSourceAddress&, bool)> CloseCallback;
  // The window refreshes its status line and button from the fields.
  std::function<void()> OnChecked;

 private:
  std::string DataFile() const;

  TSourceAddress node_;
  bool hasNode_ = false;
  std::string text_;
  TSchedulerTimer timer_;
};

}  // namespace quorin
