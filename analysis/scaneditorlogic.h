// The scan condition editor without its window: one condition of a criteria file shown as the
// selections of its boxes, the values the boxes cannot hold, and every change stored at once.
// Input boxes are the window's business: the answers come in as optional texts (none when the
// user cancelled, which reads as the box's default).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/_conditionals.h"
#include "market_data/sources.h"

namespace quorin {

// The mark of a custom number still to be given.
constexpr std::int32_t NumberToBeGiven = 2147483647;

// The phrase with value in place of the word marker ("x" or "y").
std::string SubstitutePhrase(const std::string& phrase, const std::string& marker, const std::string& value);

class TScanEditorLogic {
 public:
  struct TOperandBoxes {
    int Smooth = 0;
    int Series = 0;
    int Time = 0;
    std::int32_t Period = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    double Number = 0;
  };

  // The criteria node is under the root "Alerts" (first path index 3).
  bool AlertNode() const { return Criteria.Path[0] == 3; }
  // The criteria node the next LoadCondition loads. An alert this editor holds disarmed is
  // armed again when the editor moves on to another alert's (or a scan's) criteria.
  void SelectCriteria(const TSourceAddress& criteria);
  // The window hid: an alert's criteria are armed again.
  void Hidden();
  // A node was deleted: the criteria node (and the alert held disarmed) follow the
  // renumbering; when the criteria node itself went away the controls are disabled.
  void SourceDeleted(const TSourceAddress& deleted);
  // askNumber asks for a custom number still to be given (operand 0 or 1).
  void LoadCondition(int index, const std::function<std::optional<std::string>(int op)>& askNumber = {});
  void FillLists();
  void ShowCondition(int index);
  bool StoreCondition();

  // Handlers: op is 0 or 1; answer is the input box's text (nullopt when cancelled).
  void SmoothChanged(int op, int item, const std::optional<std::string>& answer);
  void SeriesChanged(int op, int item, const std::optional<std::string>& answer);
  void TimeChanged(int op, int item, const std::optional<std::string>& answer);
  void ChoiceChanged(int negation, int comparison, int timeframe);
  // answer: the symbol typed (nullopt when cancelled); asked only when no reference is set.
  void ReferenceClicked(const std::optional<std::string>& answer);
  // The symbol the reference question offers.
  static std::string OfferedReferenceSymbol();
  void EnableControls(bool flag) { Enabled = flag; }

  // Item texts of the boxes as shown.
  std::vector<std::string> SmoothItems(int op) const;
  std::vector<std::string> SeriesItems(int op) const;
  std::vector<std::string> TimeItems(int op) const;
  bool DetailsVisible(int op) const { return Ops[op].Series != 0; }

  TCriteriaList List{};
  int Index = -1;
  TSourceAddress Criteria;
  std::int32_t Reference = -1;
  TOperandBoxes Ops[2];
  int Negation = 0;
  int Comparison = 0;
  int Timeframe = 9;
  bool Enabled = false;
  std::string Caption;
  // The alert operator's handler (event node, active): loading arms, showing disarms, hiding arms.
  std::function<void(const TSourceAddress&, bool)> EditorHandler;

 private:
  // The alert event that LoadCondition disarmed and nothing has armed since.
  bool holding_ = false;
  TSourceAddress held_;
};

}  // namespace quorin
