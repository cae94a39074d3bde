/*
 * Edits one condition of a criteria file. SelectCriteria names the file, LoadCondition reads it
 * and shows a condition in the boxes, and the change methods alter a box and then go through
 * StoreCondition, which writes the whole list back at once. For an alert's criteria, loading
 * disarms the alert through EditorHandler and moving on or hiding arms it again; holding_ and
 * held_ remember which alert is owed that.
 */
#include "analysis/scaneditorlogic.h"

#include "analysis/conditionwriterlogic.h"

#include <algorithm>
#include <cctype>

#include "market_data/_consts.h"
#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/dataevents.h"
#include "market_data/pricetext.h"
#include "market_data/settings.h"

namespace quorin {

namespace {

// Unreadable text gives nullopt rather than 0, so callers can tell it from a typed zero.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  if (!TryStrToInt(std::string(text), value)) return std::nullopt;
  return value;
}

int ClampItem(int item, const TStringList& list) {
  // An empty list must leave here: std::clamp with an upper bound of -1 below the lower bound 0 is
  // undefined.
  if (list.empty()) return 0;
  return std::clamp(item, 0, static_cast<int>(list.size()) - 1);
}

}  // namespace

// Replaces the marker only where it stands as a word, bounded by spaces, parentheses or the ends
// of the text. In "max of x days" with "x" and "5", the x of "max" follows an a and is skipped,
// giving "max of 5 days".
std::string SubstitutePhrase(const std::string& phrase, const std::string& marker, const std::string& value) {
  std::string out = phrase;
  std::size_t pos = 0;
  while ((pos = out.find(marker, pos)) != std::string::npos) {
    const bool startOk = pos == 0 || out[pos - 1] == ' ' || out[pos - 1] == '(';
    const std::size_t end = pos + marker.size();
    const bool endOk = end == out.size() || out[end] == ' ' || out[end] == ')';
    if (startOk && endOk) {
      out.replace(pos, marker.size(), value);
      // The search resumes behind the inserted value, so a value that contains the marker cannot
      // loop.
      pos += value.size();
    } else {
      pos = end;
    }
  }
  return out;
}

void TScanEditorLogic::FillLists() {
  for (auto& op : Ops) op = TOperandBoxes{};
  Negation = 0;
  Comparison = 0;
}

void TScanEditorLogic::LoadCondition(int index, const std::function<std::optional<std::string>(int op)>& askNumber) {
  if (AlertNode() && EditorHandler) EditorHandler(ParentSource(Criteria), true);
  FillLists();
  ClearCriteria(List);
  try {
    LoadCriteria(List, SourceFileName(Criteria, false));
  } catch (const std::exception&) {
    // A failed read may have filled part of the list; emptied, it makes ShowCondition disable the
    // editor.
    ClearCriteria(List);
    StatusText.Set("The criteria file is damaged");
  }
  // The count comes from the file, so it is bounded before the index is tested against it.
  List.Count = std::clamp(List.Count, 0, MaxCriteria);
  if (index >= 0 && index < List.Count) {
    TCondition& c = List.Conditions[index];
    for (int op = 0; op < 2; ++op) {
      TOperand& o = op == 0 ? c.Operand1 : c.Operand2;
      // A fixed number still marked as open is asked for now; without an answer it becomes 0. It
      // reaches the file only with the next StoreCondition.
      if (o.SeriesKind == 0 && o.Number == NumberToBeGiven) {
        const std::optional<std::string> answer = askNumber ? askNumber(op) : std::nullopt;
        o.Number = ParsePrice(answer.value_or("0"));
      }
    }
  }
  ShowCondition(index);
  if (AlertNode() && EditorHandler) {
    EditorHandler(ParentSource(Criteria), false);
    // Records the disarmed alert, so SelectCriteria can arm it even after Criteria has changed.
    holding_ = true;
    held_ = ParentSource(Criteria);
  }
}

void TScanEditorLogic::SelectCriteria(const TSourceAddress& criteria) {
  // Moving on from an alert's condition ends its editing: it is armed again, as the writer
  // and the designer do, or it would stay disarmed for good.
  if (holding_ && !(criteria.Path[0] == 3 && SameSource(ParentSource(criteria), held_))) {
    holding_ = false;
    if (EditorHandler) EditorHandler(held_, true);
  }
  Criteria = criteria;
}

void TScanEditorLogic::Hidden() {
  holding_ = false;
  if (AlertNode() && EditorHandler) EditorHandler(ParentSource(Criteria), true);
}

void TScanEditorLogic::SourceDeleted(const TSourceAddress& deleted) {
  // A deleted alert needs no arming, so the hold is just dropped; otherwise held_ follows the
  // renumbering.
  if (holding_ && FollowSourceDeletion(held_, deleted) == TFollowDeletion::Gone) holding_ = false;
  if (FollowSourceDeletion(Criteria, deleted) == TFollowDeletion::Gone) {
    Index = -1;
    Enabled = false;
  }
}

void TScanEditorLogic::ShowCondition(int index) {
  // Kept even when out of range: StoreCondition makes the same test and then refuses to write.
  Index = index;
  if (index < 0 || index >= List.Count) {
    Enabled = false;
    return;
  }
  Enabled = true;
  FillLists();
  const TCondition& c = List.Conditions[index];
  for (int op = 0; op < 2; ++op) {
    const TOperand& o = op == 0 ? c.Operand1 : c.Operand2;
    Ops[op].Smooth = ClampItem(o.SmoothType, AveragingPhrases);
    Ops[op].Series = ClampItem(o.SeriesKind, OperandPhrases);
    Ops[op].Time = ClampItem(o.TimeSelection, PointPhrases);
    Ops[op].Period = o.SmoothPeriod;
    Ops[op].X = o.X;
    Ops[op].Y = o.Y;
    Ops[op].Number = o.Number;
  }
  Negation = ClampItem(c.Negation, NegationPhrases);
  Comparison = ClampItem(c.Comparison, ComparisonPhrases);
  Timeframe = std::clamp(ConditionTimeframe(c), 0, 9);
  Reference = c.Reference;
}

bool TScanEditorLogic::StoreCondition() {
  if (Index < 0 || Index >= List.Count) return false;
  // Works on a copy, so a refusal halfway through the operands leaves the list as it was.
  TCondition c = List.Conditions[Index];
  for (int op = 0; op < 2; ++op) {
    TOperand& o = op == 0 ? c.Operand1 : c.Operand2;
    o.SmoothType = Ops[op].Smooth;
    o.SmoothPeriod = Ops[op].Period;
    // An average needs a period; type 0 takes none, so a period of 0 passes there.
    if (o.SmoothType >= 1 && o.SmoothPeriod == 0) {
      StatusText.Set(op == 0 ? "The 1st Data description lacks a valid average number"
                             : "The 2nd Data description lacks a valid average number");
      return false;
    }
    o.SeriesKind = Ops[op].Series;
    o.Number = Ops[op].Number;
    o.TimeSelection = Ops[op].Time;
    o.X = Ops[op].X;
    o.Y = Ops[op].Y;
  }
  c.Negation = Negation;
  c.Comparison = Comparison;
  c.Timeframe = Timeframe;
  c.Reference = Reference;
  List.Conditions[Index] = c;
  SaveCriteria(List, SourceFileName(Criteria, false));
  // Raised after the save, so a listener that reads the file finds the new condition.
  OnSourceRenamed.Raise(ChildSource(Criteria, Index));
  return true;
}

void TScanEditorLogic::SmoothChanged(int op, int item, const std::optional<std::string>& answer) {
  Ops[op].Smooth = ClampItem(item, AveragingPhrases);
  if (Ops[op].Smooth != 0) {
    // No answer counts as "0", which StoreCondition then refuses for lack of a period. Unreadable
    // text leaves the former period in place.
    if (auto n = WholeNumber(answer.value_or("0")))
      Ops[op].Period = *n;
    else
      StatusText.Set("Enter a valid number for the Moving Average");
  }
  StoreCondition();
}

void TScanEditorLogic::SeriesChanged(int op, int item, const std::optional<std::string>& answer) {
  Ops[op].Series = ClampItem(item, OperandPhrases);
  if (Ops[op].Series == 0) Ops[op].Number = ParsePrice(answer.value_or("0"));
  StoreCondition();
}

void TScanEditorLogic::TimeChanged(int op, int item, const std::optional<std::string>& answer) {
  const int time = ClampItem(item, PointPhrases);
  if (time == 1) {
    const auto n = WholeNumber(answer.value_or("0"));
    if (!n || *n == 0) {
      StatusText.Set("Enter a valid number of days");
      Ops[op].Time = 0;
      return;
    }
    // A single day is a range with equal ends: "5" sets X and Y to 5.
    Ops[op].X = Ops[op].Y = *n;
  } else if (time >= 2) {
    const std::string text = answer.value_or("6-1");
    // Splits at the first dash: "10-5" gives X 10 and Y 5. A missing dash leaves both unset and is
    // refused like a zero.
    const std::size_t dash = text.find('-');
    std::optional<int> x, y;
    if (dash != std::string::npos) {
      x = WholeNumber(text.substr(0, dash));
      y = WholeNumber(text.substr(dash + 1));
    }
    if (!x || !y || *x == 0 || *y == 0) {
      StatusText.Set("Enter a valid range");
      Ops[op].Time = 0;
      return;
    }
    Ops[op].X = *x;
    Ops[op].Y = *y;
  }
  Ops[op].Time = time;
  StoreCondition();
}

void TScanEditorLogic::ChoiceChanged(int negation, int comparison, int timeframe) {
  Negation = ClampItem(negation, NegationPhrases);
  Comparison = ClampItem(comparison, ComparisonPhrases);
  Timeframe = std::clamp(timeframe, 0, 9);
  StoreCondition();
}

std::string TScanEditorLogic::OfferedReferenceSymbol() {
  if (StockDatabase == nullptr || RelativeSymbol.Stock >= MaxStocks) return std::string();
  return StockDatabase->Symbols[RelativeSymbol.Stock].Get();
}

// Works as a toggle, with -1 meaning no reference: a click on a set reference removes it and
// ignores the answer, while a click without one looks up the symbol given.
void TScanEditorLogic::ReferenceClicked(const std::optional<std::string>& answer) {
  if (Reference == -1) {
    if (answer && !answer->empty()) {
      std::string symbol = *answer;
      // The cast matters because toupper is undefined for negative char values.
      for (char& ch : symbol) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      Reference = StockDatabase != nullptr ? StockIndexOf(*StockDatabase, symbol) : -1;
    }
  } else {
    Reference = -1;
  }
  StoreCondition();
}

std::vector<std::string> TScanEditorLogic::SmoothItems(int op) const {
  std::vector<std::string> items(AveragingPhrases.begin(), AveragingPhrases.end());
  const int i = Ops[op].Smooth;
  // Only the chosen item shows its number; the others keep the marker, and item 0 is left as it
  // is.
  if (i > 0 && i < static_cast<int>(items.size()))
    items[static_cast<std::size_t>(i)] = SubstitutePhrase(items[static_cast<std::size_t>(i)], "x", std::to_string(Ops[op].Period));
  return items;
}

std::vector<std::string> TScanEditorLogic::SeriesItems(int op) const {
  std::vector<std::string> items(OperandPhrases.begin(), OperandPhrases.end());
  // Item 0 is the fixed number, so its phrase gives way to the price itself.
  if (!items.empty() && Ops[op].Series == 0) items[0] = FormatPrice(false, true, Ops[op].Number);
  return items;
}

std::vector<std::string> TScanEditorLogic::TimeItems(int op) const {
  std::vector<std::string> items(PointPhrases.begin(), PointPhrases.end());
  const int i = Ops[op].Time;
  if (i > 0 && i < static_cast<int>(items.size())) {
    auto& t = items[static_cast<std::size_t>(i)];
    // The x pass inserts only an integer's text, so the y pass cannot hit it: "from x to y" with 6
    // and 1 becomes "from 6 to 1".
    t = SubstitutePhrase(SubstitutePhrase(t, "x", std::to_string(Ops[op].X)), "y", std::to_string(Ops[op].Y));
  }
  return items;
}

}  // namespace quorin
