// The operators of the user's own stock lists and of the wastebasket. Neither has work of its
// own to run: the custom-list operator answers the explorer about line items and lets the user
// type symbols into a list; the wastebasket operator moves a node with its subtree under
// another node. Start-up creates them without an owner and shutdown frees them explicitly.
#pragma once

#include <stdexcept>
#include <string>

#include "market_data/sourcekinds.h"

namespace quorin {

// A list file that exists but is no list image: "Add Stocks" stops without writing anything.
class ECustomListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCustomListOperator : public TSourceOperator {
 public:
  void SourceRenamed(TSourceAddress address) override;
  void SourceDeleted(TSourceAddress address) override;
  std::uint8_t GetState(TSourceAddress address) override;
  std::string GetStatusText() override;
  void GetActiveSource(TSourceAddress& address) override;
  void ShowSource(TSourceAddress address, std::uint8_t mode) override;
  void Start(TSourceAddress address) override;
  void Halt(TSourceAddress address) override;
  // Line index of the node's data file; "" when missing or shorter.
  void GetChildCaption(TSourceAddress address, int index, std::string& caption, bool& flag) override;
  // "Add Stocks": asks for symbols (through Dialogs()), adds the stocks they name to the list,
  // saves it and raises OnSourceContentsChanged (flags 1, the whole list). Throws
  // ECustomListError, with nothing saved or raised, when the list file is damaged.
  void NewChild(TSourceAddress address) override;
  // Changes nothing.
  void Drop(TSourceAddress target, TSourceAddress source) override;
};

class TWasteBasketOperator : public TSourceOperator {
 public:
  // Moves source with its subtree to the end of target's children (OnSourceAdded for the copy,
  // OnSourceDeleted for the original) and raises OnWasteBasketChanged. A move the tree
  // refuses (into the node's own subtree, too deep, a full target) changes nothing.
  void Drop(TSourceAddress target, TSourceAddress source) override;
  void SourceRenamed(TSourceAddress address) override;
  void SourceDeleted(TSourceAddress address) override;
  void ShowSource(TSourceAddress address, std::uint8_t mode) override;
  void Start(TSourceAddress address) override;
  void Halt(TSourceAddress address) override;
  std::uint8_t GetState(TSourceAddress address) override;
  // No kind names this operator, so nobody asks these; they answer as an idle operator.
  std::string GetStatusText() override;
  void GetActiveSource(TSourceAddress& address) override;
  void GetChildCaption(TSourceAddress address, int index, std::string& caption, bool& flag) override;
  void NewChild(TSourceAddress address) override;
};

}  // namespace quorin
