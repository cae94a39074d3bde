/*
 * Keeps two short histories with the newest entry at the back, and on request asks the operators
 * of the user roots what they are doing. The histories live in vectors the caller owns and nothing
 * is stored between calls. A root number leads through RootKinds and SourceKinds to an operator,
 * while an address goes through SourceNodeOf to its kind's image, blink flag and actions.
 */
#include "shell/statuslogic.h"

#include "market_data/sourcekinds.h"

namespace quorin {

std::string ActivityLineText(std::string_view text) {
  return text == "Clear" ? std::string("Completed") : std::string(text);
}

bool AddActivityLine(TStringList& lines, std::string_view text) {
  if (text.empty()) return false;
  while (static_cast<int>(lines.size()) >= StatusActivityLines) lines.erase(lines.begin());
  lines.push_back(ActivityLineText(text));
  return true;
}

// Only addresses are compared, so a source visited again keeps its place, caption and image and
// can still be the next to leave.
bool AddRecentSource(std::vector<TRecentSource>& recent, const TSourceAddress& address, std::string_view caption) {
  for (const TRecentSource& r : recent)
    if (SameSource(r.Address, address)) return false;
  recent.push_back({address, std::string(caption), SourceImage(address)});
  while (static_cast<int>(recent.size()) > RecentSourceCount) recent.erase(recent.begin());
  return true;
}

TSourceAddress UserRootSource(int root) {
  TSourceAddress a = ClearedSource();
  a.Scope = ssUser;
  a.Depth = 0;
  a.Path[0] = static_cast<std::uint8_t>(root);
  return a;
}

namespace {
TSourceOperator* RootOperator(int root) {
  if (root < 0 || root >= static_cast<int>(RootKinds.size())) return nullptr;
  const TSourceNode& node = SourceKinds[RootKinds[static_cast<std::size_t>(root)]];
  // An operator set in the node wins over the one registered for its kind; the result is null if
  // neither exists.
  return node.Operator != nullptr ? node.Operator : RegisteredOperator(node.OperatorKind);
}
}  // namespace

std::vector<TActiveOperation> ActiveOperations() {
  std::vector<TActiveOperation> ops;
  for (int root = 0; root < static_cast<int>(RootKinds.size()); ++root) {
    TSourceOperator* op = RootOperator(root);
    if (op == nullptr) continue;
    std::string text = op->GetStatusText();
    if (text.empty()) continue;
    // Skipped roots leave no gap, so the index is not the root: if only roots 2 and 5 report text,
    // entry 1 carries Root 5.
    ops.push_back({text, SourceKinds[RootKinds[static_cast<std::size_t>(root)]].Image, root});
  }
  return ops;
}

bool OperationActiveSource(int root, TSourceAddress& address) {
  TSourceOperator* op = RootOperator(root);
  if (op == nullptr) return false;
  op->GetActiveSource(address);
  return true;
}

int FirstQuickAction(const TSourceAddress& address) {
  TSourceNode node = SourceNodeOf(address);
  if (node.Kind >= SourceKindCount || node.Actions.Count == 0) return -1;
  return node.Actions.GetItem(0);
}

std::uint8_t SourceImage(const TSourceAddress& address) { return SourceNodeOf(address).Image; }

std::uint8_t RecentSourceImage(const TSourceAddress& address, bool blinkOn) {
  TSourceNode node = SourceNodeOf(address);
  if (blinkOn && node.Kind < SourceKindCount && node.Blink && address.Scope == ssUser) return BlinkImage;
  return node.Image;
}

}  // namespace quorin
