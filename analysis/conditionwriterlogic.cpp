#include "analysis/conditionwriterlogic.h"

#include <cctype>
#include <memory>

#include "analysis/_conditionals.h"
#include "market_data/_consts.h"
#include "market_data/dataevents.h"
#include "market_data/datatypes.h"
#include "market_data/setdataevents.h"

namespace quorin {

bool IsFilterConditionNode(const TSourceAddress& node) { return node.Path[0] == 2; }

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

std::string TConditionWriterLogic::DataFile() const {
  return SourceFileName(FilterNode() ? node_ : ChildSource(node_, 2), false);
}

TConditionOpen TConditionWriterLogic::Open(const TSourceAddress& node, bool visible) {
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
  int result = 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::string formula = lines[i];
    result = CheckFormula(Stock, formula, false);
    if (result == 0) {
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
    SaveEnabled = result == 1;
    HintShown = result == 2;
  }
}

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

void TConditionWriterLogic::Closed() {
  timer_.Stop();
  if (hasNode_ && !FilterNode() && CloseCallback) CloseCallback(node_, true);
}

}  // namespace quorin
