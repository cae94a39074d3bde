/*
 * Turns the stocks shown in a table into a stored custom list. Remember copies them before the
 * dialog opens, Save needs that earlier call, and Forget drops the copy. Save creates the tree
 * node first, writes the file under that node's name, then points the live symbol list at it.
 */
#include "shell/savedialoglogic.h"

#include <algorithm>
#include <memory>

#include "market_data/_tslist.h"
#include "market_data/sourcekinds.h"

namespace quorin {

namespace {
constexpr std::uint8_t kListPortfolioKind = 1;

// Null for a number out of range, which includes the -1 that Forget leaves.
tslist* ListAt(int number) {
  if (number < 0 || number >= SymbolListCount) return nullptr;
  return SymbolLists[static_cast<std::size_t>(number)];
}
}  // namespace

bool SaveAsEnabled(const TSourceAddress& target, const std::string& name) {
  return !name.empty() && target.Scope == ssUser && SourceNodeOf(target).Kind == kListPortfolioKind;
}

bool TSaveAsState::Remember(int listNumber) {
  // Clearing first means a failed call cannot leave an earlier list ready to be saved.
  Forget();
  const tslist* list = ListAt(listNumber);
  if (!list) return false;
  listNumber_ = listNumber;
  stocks_ = list->Stocks();
  return true;
}

std::string TSaveAsState::ListName() const {
  const tslist* list = ListAt(listNumber_);
  return list ? list->Name : std::string();
}

bool TSaveAsState::Save(const TSourceAddress& target, const std::string& name, TSourceAddress* created) {
  if (!SaveAsEnabled(target, name) || listNumber_ < 0) return false;
  auto image = std::make_unique<TFixedWordList>();
  image->Init();
  const int count = std::min(stocks_.Count, MaxStocks);
  for (int i = 0; i < count; ++i) image->Items[i] = stocks_.GetItem(i);
  image->Count = static_cast<std::uint16_t>(count);
  TSourceAddress node;
  try {
    node = AddChildSource(target, name, true);
  } catch (const ESourceError&) {
    return false;
  }
  image->SaveToFile(SourceFileName(node, false));
  if (created) *created = node;
  // Looked up afresh; with no list there, the node and its file still stand and Save returns true.
  if (tslist* list = ListAt(listNumber_)) {
    list->Source = node;
    list->Name = name;
    list->Filtered = false;
    list->LoadStocks(*image);
    if (Hooks.ListShown) Hooks.ListShown(node);
    list->NotifyName();
  }
  return true;
}

void TSaveAsState::Forget() {
  listNumber_ = -1;
  stocks_.Clear();
}

}  // namespace quorin
