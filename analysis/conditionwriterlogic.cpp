/*
 * Keeps the state of editing one formula: Open loads a node's text, TextChanged and Check judge it
 * line by line, and Save writes it back. Each check sets SaveEnabled, which decides whether Save
 * writes and whether a shown writer may move on to another node. Filters and alerts share this
 * path but end differently: a saved filter raises an event, while an alert is armed again through
 * CloseCallback.
 */
#include "analysis/conditionwriterlogic.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "analysis/_conditionals.h"
#include "market_data/_consts.h"
#include "market_data/dataevents.h"
#include "market_data/datatypes.h"
#include "market_data/setdataevents.h"

namespace quorin {

bool IsFilterConditionNode(const TSourceAddress& node) { return node.Path[0] == 2; }

// Both ends are inclusive, and last is cut to the title table. A title "Last Close" would give
// LASTCLOSE; blank titles are dropped.
std::vector<std::string> ConditionKeywords(int first, int last) {
  std::vector<std::string> words;
  for (int i = first; i <= last && i < ColumnKindCount; ++i) {
    std::string word;
    for (char c : ColumnTitles[static_cast<std::size_t>(i)])
      if (c != ' ') word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// Path[Depth] is a node's own index and the entries before it are its ancestors. With 2/4 deleted,
// held 2/6/0 becomes 2/5/0, 2/4/0 is Gone and 2/3 stays. Deleting a root changes nothing.
TFollowDeletion FollowSourceDeletion(TSourceAddress& held, const TSourceAddress& deleted) {
  if (held.Scope != deleted.Scope || deleted.Depth == 0) return TFollowDeletion::Unchanged;
  const int level = std::min<int>(deleted.Depth, MaxSourceDepth);
  if (std::min<int>(held.Depth, MaxSourceDepth) < level) return TFollowDeletion::Unchanged;
  for (int i = 0; i < level; ++i)
    if (held.Path[i] != deleted.Path[i]) return TFollowDeletion::Unchanged;
  if (held.Path[level] == deleted.Path[level]) return TFollowDeletion::Gone;
  if (held.Path[level] < deleted.Path[level]) return TFollowDeletion::Unchanged;
  held.Path[level] = static_cast<std::uint8_t>(held.Path[level] - 1);
  return TFollowDeletion::Shifted;
}

std::string TConditionWriterLogic::DataFile() const {
  return SourceFileName(FilterNode() ? node_ : ChildSource(node_, 2), false);
}

TConditionOpen TConditionWriterLogic::Open(const TSourceAddress& node, bool visible) {
  // A hidden writer may still hold a node, as Closed does not drop it; its text is then neither
  // saved nor a reason to refuse.
  if (visible && hasNode_) {
    if (SameSource(node, node_)) return TConditionOpen::AlreadyShown;
    if (SaveEnabled) {
      // Saving an alert's formula closes its editing: the alert is armed again, as when the
      // window closes, or it would stay disarmed once the writer moved on.
      if (Save() && CloseCallback) CloseCallback(node_, true);
    } else {
      StatusText.Set("A Condition is already open");
      return TConditionOpen::Refused;
    }
  }
  // A check still waiting for the previous node's text must not fire on the new one.
  timer_.Stop();
  node_ = node;
  hasNode_ = true;
  Keywords.clear();
  text_ = ReadTextFile(DataFile());
  if (FilterNode()) {
    Stock = 0;
    Check(true);
    Caption = SourceCaption(ParentSource(node)) + " Filter";
    Keywords = ConditionKeywords(4, 15);
    ButtonCaption = "Apply Filter";
    DiscardVisible = false;
  } else {
    Stock = NoConditionStock;
    // The alert's stock list is a fixed word list; a damaged one reads as empty.
    auto stocks = std::make_unique<TFixedWordList>();
    // Only the first listed stock is used to judge the formula; it must be set before Check, which
    // reads it.
    if (stocks->LoadFromFile(SourceFileName(ChildSource(node, 0), false)) && stocks->Count > 0)
      Stock = stocks->Items[0];
    Check(true);
    Caption = "Condition for " + SourceCaption(node);
    Keywords = ConditionKeywords(4, 37);
    ButtonCaption = "Save Condition";
    DiscardVisible = true;
  }
  return TConditionOpen::Opened;
}

void TConditionWriterLogic::TextChanged(const std::string& text) {
  text_ = text;
  Check(false);
  timer_.Stop();
  // Each change restarts the wait, so edits at 0 and 1.5 seconds show an error text at 3.5 seconds
  // at the earliest.
  timer_.Start(ConditionCheckDelayMs, [this] {
    timer_.Stop();
    Check(true);
    if (OnChecked) OnChecked();
  });
}

void TConditionWriterLogic::Check(bool messages) {
  const TStringList lines = TextToLines(text_);
  const bool noStock = Stock == NoConditionStock || FilterNode();
  if (noStock && (lines.empty() || (lines.size() == 1 && lines[0].empty()))) {
    SaveEnabled = true;
    HintShown = false;
    return;
  }
  // The lines hold together: the formula is currently true only when every line is, so one
  // currently false line makes the whole false (1), whatever line comes last.
  int result = 1;
  bool anyLine = false;
  bool allTrue = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::string formula = lines[i];
    // The result is 0 for an error, 1 for currently false and 2 for currently true. A copy of the
    // line is passed, since after an error that string is shown as the message.
    const int line = CheckFormula(Stock, formula, false);
    anyLine = true;
    if (line != 2) allTrue = false;
    result = anyLine && allTrue ? 2 : 1;
    if (line == 0) {
      Status = messages ? "Line " + std::to_string(i + 1) + ": " + formula : std::string();
      StatusColor = TConditionColor::Red;
      SaveEnabled = false;
      HintShown = false;
      return;
    }
  }
  Status = "Syntax OK";
  StatusColor = TConditionColor::Green;
  if (noStock) {
    SaveEnabled = true;
    HintShown = false;
  } else {
    Status += result == 2 ? " (Currently True)" : " (Currently False)";
    // With a stock known, a formula that already holds blocks saving: lines true, false, true give
    // 1 and can be saved, all true gives 2 and cannot.
    SaveEnabled = result == 1;
    HintShown = result == 2;
  }
}

// Checks again because SetText replaces the text unchecked. A filter is written too but returns
// false, so false alone does not mean that nothing was saved.
bool TConditionWriterLogic::Save() {
  if (!hasNode_) return false;
  Check(true);
  if (!SaveEnabled) return false;
  WriteTextFile(DataFile(), text_);
  if (FilterNode()) {
    OnFilterChanged.Raise(ParentSource(node_));
    return false;
  }
  return true;
}

bool TConditionWriterLogic::SourceDeleted(const TSourceAddress& deleted) {
  if (!hasNode_) return false;
  // A shift only updates node_, so later saves go to the moved file.
  if (FollowSourceDeletion(node_, deleted) != TFollowDeletion::Gone) return false;
  // Its files are gone: nothing is saved or armed for it any more.
  timer_.Stop();
  hasNode_ = false;
  SaveEnabled = false;
  return true;
}

bool TConditionWriterLogic::SourceRenamed(const TSourceAddress& renamed) {
  if (!hasNode_ || !FilterNode() || !SameSource(ParentSource(node_), renamed)) return false;
  Caption = SourceCaption(renamed) + " Filter";
  return true;
}

void TConditionWriterLogic::Closed() {
  timer_.Stop();
  // Runs after a discard as well as after a save; a deleted node has cleared hasNode_ and is not
  // armed.
  if (hasNode_ && !FilterNode() && CloseCallback) CloseCallback(node_, true);
}

}  // namespace quorin
