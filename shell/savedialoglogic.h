// The save-as dialog without its window: a table window's stocks become a new custom list
// under a chosen portfolio node, and the table's symbol list moves onto that new list.
#pragma once

#include <functional>
#include <string>

#include "market_data/datatypes.h"
#include "market_data/sources.h"

namespace quorin {

// "Save" is offered exactly for a "List Portfolio" node of the user tree and a name.
bool SaveAsEnabled(const TSourceAddress& target, const std::string& name);

struct TSaveDialogHooks {
  // OnListShown: the symbol list now shows the new node.
  std::function<void(const TSourceAddress&)> ListShown;
};

class TSaveAsState {
 public:
  TSaveDialogHooks Hooks;

  // Remembers the symbol list and a copy of its stocks, taken before the dialog shows, so
  // that what is saved is what the table showed when the user asked. False when there is no
  // such list.
  bool Remember(int listNumber);
  int ListNumber() const { return listNumber_; }
  const TWordList& Stocks() const { return stocks_; }
  // The list's current name (what the name box starts with).
  std::string ListName() const;
  // Creates the node under target with the remembered stocks as its file and moves the symbol
  // list onto it. False, with nothing written, when "Save" would not be offered or the tree
  // refuses the node.
  bool Save(const TSourceAddress& target, const std::string& name, TSourceAddress* created = nullptr);
  void Forget();

 private:
  int listNumber_ = -1;
  TWordList stocks_;
};

}  // namespace quorin
