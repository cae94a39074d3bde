// Source operators and the table of source kinds. Every node of the source tree has a kind;
// the kind gives its caption (fixed nodes), image, child kinds, quick actions, operator and a
// few behaviour flags. Nine operators, all descendants of TSourceOperator, serve the kinds.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "market_data/datatypes.h"
#include "market_data/sources.h"

namespace quorin {

// The contract every operator answers; the explorer, the quick actions, the status window and
// start-up and shutdown call these on whichever operator a node names.
class TSourceOperator {
 public:
  virtual ~TSourceOperator() = default;
  virtual void SourceRenamed(TSourceAddress address) = 0;
  virtual void SourceDeleted(TSourceAddress address) = 0;
  // Bit 2 set: busy with this source. Callers read only that bit.
  virtual std::uint8_t GetState(TSourceAddress address) = 0;
  virtual std::string GetStatusText() = 0;
  virtual void GetActiveSource(TSourceAddress& address) = 0;
  // Mode bits: 1 open in the editor, 8 (with 1) toggle, 16 hide, 2 show the stocks in a table.
  virtual void ShowSource(TSourceAddress address, std::uint8_t mode) = 0;
  virtual void Start(TSourceAddress address) = 0;
  virtual void Halt(TSourceAddress address) = 0;
  virtual void GetChildCaption(TSourceAddress address, int index, std::string& caption, bool& flag) = 0;
  virtual void NewChild(TSourceAddress address) = 0;
  virtual void Drop(TSourceAddress target, TSourceAddress source) = 0;
};

constexpr int SourceKindCount = 51;
constexpr std::uint8_t InvalidSourceKind = 51;
constexpr std::uint16_t StateBusy = 2;

// Which operator serves a kind; the registry maps these to the instances start-up creates.
enum class TOperatorKind : std::uint8_t {
  None, CustomList, Scan, SetData, WasteBasket, Reaction, Stream, Fetch, Transaction, System
};

struct TSourceNode {
  std::uint8_t Kind = 0;
  std::string Caption;
  std::uint64_t DropKinds = 0;  // bit k = kind k (56 bits used)
  TWordList Actions;
  TWordList ChildKinds;  // Mark -1 keeps "New" out of the popup (kinds 17, 18)
  std::uint8_t Image = 0;
  TOperatorKind OperatorKind = TOperatorKind::None;
  TSourceOperator* Operator = nullptr;
  bool NoExplorer = false;
  bool LineItem = false;
  bool Copyable = false;
  bool Managed = false;
  bool Filtered = false;
  bool Expanded = false;
  bool Blink = false;
};

// The user roots 0..8 and their kinds.
constexpr std::array<std::uint8_t, 9> RootKinds{11, 25, 33, 14, 29, 30, 35, 43, 44};

extern std::array<TSourceNode, SourceKindCount> SourceKinds;
extern TWordList StartStopActions;

// Start-up registers the operators it created, then fills the table.
void RegisterOperator(TOperatorKind kind, TSourceOperator* op);
TSourceOperator* RegisteredOperator(TOperatorKind kind);
void FillSourceKinds();

void InitSourceNode(TSourceNode& node);
void CopySourceNodeTemplate(TSourceNode& node, int kind);
// A copy of the entry of the node's i-th child kind; an invalid node when there is none.
TSourceNode ChildKindNode(const TSourceNode& node, int i);
// The node of a source. Roots above 8, levels past 9 and child indexes past the kind's list
// give Kind 51 rather than a read past the tables.
TSourceNode SourceNodeOf(const TSourceAddress& address);
bool RootHasExplorer(int root);
bool IsStockListSource(const TSourceAddress& address);
bool IsUserSource(const TSourceAddress& address);
bool CanCopySource(const TSourceAddress& address);

}  // namespace quorin
