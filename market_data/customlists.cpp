/*
 * Serves the explorer for two kinds of source node: the user's stock lists and the wastebasket.
 * Adding stocks runs in one pass: typed symbols are looked up in the stock database, appended to
 * the node's list file, saved, and then announced through an event. The wastebasket moves a node
 * by copying its tree and then deleting the original. The remaining overrides do nothing or answer
 * with zero or empty text.
 */
#include "market_data/customlists.h"

#include <memory>

#include "market_data/_fundamental.h"
#include "market_data/croutines.h"
#include "market_data/sourceevents.h"
#include "market_data/sources.h"
#include "platform/dialogs.h"

namespace quorin {

// ---- custom lists ----

void TCustomListOperator::SourceRenamed(TSourceAddress) {}
void TCustomListOperator::SourceDeleted(TSourceAddress) {}
std::uint8_t TCustomListOperator::GetState(TSourceAddress) { return 0; }
std::string TCustomListOperator::GetStatusText() { return ""; }
void TCustomListOperator::GetActiveSource(TSourceAddress&) {}
void TCustomListOperator::ShowSource(TSourceAddress, std::uint8_t) {}
void TCustomListOperator::Start(TSourceAddress) {}
void TCustomListOperator::Halt(TSourceAddress) {}

void TCustomListOperator::GetChildCaption(TSourceAddress address, int index, std::string& caption, bool&) {
  caption = address.Scope == ssUser ? ReadFileLine(SourceFileName(address, false), index) : std::string();
}

void TCustomListOperator::NewChild(TSourceAddress address) {
  if (address.Scope != ssUser) return;
  std::string text;
  // A cancelled dialog counts as empty input, so the list is still loaded, saved and announced,
  // with no stock added.
  if (!Dialogs().InputBox("Add Stocks", "Symbols: (separated by spaces)", "", text)) text.clear();
  const TStringList candidates = SplitBySpaces(UpperCase(text));

  const std::string file = SourceFileName(address, false);
  auto list = std::make_unique<TFixedWordList>();
  list->Init();
  std::string error;
  // A missing file loads as an empty list, so the first stocks added create it.
  if (!list->LoadFromFile(file, &error)) throw ECustomListError(error);
  for (const std::string& symbol : candidates) {
    if (symbol.empty() || !StockDatabase) continue;
    const int stock = StockIndexOf(*StockDatabase, symbol);
    // A negative index marks an unknown symbol, which is skipped without a message. A stock
    // already listed is refused unless the loaded image has AllowDuplicates set.
    if (stock >= 0) list->Add(static_cast<std::uint16_t>(stock));
  }
  list->SaveToFile(file);
  OnSourceContentsChanged.Raise(address, static_cast<std::uint8_t>(cfAdded), *list);
}

void TCustomListOperator::Drop(TSourceAddress, TSourceAddress) {}

// ---- wastebasket ----

void TWasteBasketOperator::Drop(TSourceAddress target, TSourceAddress source) {
  try {
    CopySourceTree(target, source, true);
  } catch (const ESourceError&) {
    // The copy must succeed before the original is deleted; returning here keeps the source when
    // the tree refuses the copy.
    return;
  }
  DeleteSource(source, true);
  OnWasteBasketChanged.Raise(nullptr);
}

void TWasteBasketOperator::SourceRenamed(TSourceAddress) {}
void TWasteBasketOperator::SourceDeleted(TSourceAddress) {}
void TWasteBasketOperator::ShowSource(TSourceAddress, std::uint8_t) {}
void TWasteBasketOperator::Start(TSourceAddress) {}
void TWasteBasketOperator::Halt(TSourceAddress) {}
std::uint8_t TWasteBasketOperator::GetState(TSourceAddress) { return 0; }
std::string TWasteBasketOperator::GetStatusText() { return ""; }
void TWasteBasketOperator::GetActiveSource(TSourceAddress&) {}
void TWasteBasketOperator::GetChildCaption(TSourceAddress, int, std::string& caption, bool&) { caption.clear(); }
void TWasteBasketOperator::NewChild(TSourceAddress) {}

}  // namespace quorin
