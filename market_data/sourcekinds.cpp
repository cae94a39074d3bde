/*
 * Builds the table that says, for each kind of tree node, which kinds may sit below it and which
 * actions and operator it has, then answers questions about addresses from that table. Operators
 * must be registered first, because filling the table copies their pointers into the entries.
 * SourceNodeOf walks an address down the child-kind lists, and the yes/no checks on addresses
 * build on its result. The mutex covers only the operator registry, so the table must be filled
 * before other threads read it.
 */
#include "market_data/sourcekinds.h"

#include <initializer_list>
#include <mutex>

namespace quorin {

// Indexed by table position, which differs from TSourceNode::Kind for several entries: position 49
// holds Kind 5.
std::array<TSourceNode, SourceKindCount> SourceKinds;
TWordList StartStopActions;

namespace {
std::mutex g_registryMutex;
// One slot per TOperatorKind value, None to System, null until its operator is registered. The
// pointers are borrowed: nothing here deletes them.
std::array<TSourceOperator*, 10> g_operators{};

using OK = TOperatorKind;
enum Flag : unsigned { N = 1, L = 2, C = 4, M = 8 };

// kind is the table position, while behaviour is what lands in TSourceNode::Kind. Rows that share
// a behaviour look alike to code that tests Kind: 9, 12, 22, 23, 27, 28 and 42 carry 0 just as row
// 0 does, so they count as stock lists.
struct Row {
  int kind;
  const char* caption;
  int behaviour;
  int image;
  OK op;
  std::initializer_list<int> children;
  std::initializer_list<int> actions;
  unsigned flags;
  std::initializer_list<int> drops;
};

// The table as the explorer and the quick actions know it; entry 8 stays empty.
const Row kRows[] = {
    {0, "Stock List", 0, 0, OK::SetData, {20}, {0, 2, 22, 34}, C, {}},
    {1, "List Portfolio", 1, 11, OK::CustomList, {0}, {2}, C, {}},
    {2, "Filter", 2, 2, OK::SetData, {13, 34, 12}, {8, 7, 2}, C, {}},
    {3, "Basic Filter Configurations", 3, 21, OK::SetData, {2}, {}, 0, {}},
    {4, "Condition", 5, 5, OK::Scan, {}, {3, 2}, L | C, {}},
    {5, "Criteria", 5, 5, OK::Scan, {4}, {}, C, {}},
    {6, "Scan", 6, 1, OK::Scan, {10, 5}, {4, 2}, C, {0}},
    {7, "Scans", 7, 15, OK::Scan, {6}, {}, 0, {}},
    {9, "Results", 0, 8, OK::Scan, {20}, {0, 22}, C, {}},
    {10, "Files", 1, 11, OK::Scan, {21}, {}, M, {}},
    {11, "Portfolios", 11, 0, OK::CustomList, {1}, {}, 0, {}},
    {12, "Filtered Database", 0, 0, OK::SetData, {20}, {20, 22, 34}, C | M, {}},
    {13, "Included Sectors, Industries & Indices", 13, 6, OK::SetData, {}, {6, 35}, 0, {}},
    {14, "Alerts", 14, 7, OK::Reaction, {17, 18, 41}, {}, 0, {}},
    {15, "Price Event", 15, 19, OK::Reaction, {27, 19}, {27, 2}, 0, {}},
    {16, "Chart Event", 16, 20, OK::Reaction, {27, 19, 5}, {2}, 0, {}},
    {17, "Price Events", 17, 19, OK::Reaction, {15}, {}, 0, {}},
    {18, "Chart Events", 18, 7, OK::Reaction, {16}, {}, 0, {}},
    {19, "Reaction to the Event", 19, 4, OK::Reaction, {}, {21}, 0, {}},
    {20, "Stock", 20, 7, OK::CustomList, {}, {1, 18, 26, 19, 30, 2}, L | C, {}},
    {21, "Result", 21, 0, OK::Scan, {9, 22, 23}, {4, 2}, C, {}},
    {22, "New Stocks (Since one point ago)", 0, 12, OK::Scan, {20}, {0, 22}, C, {}},
    {23, "Stocks no longer in", 0, 13, OK::Scan, {20}, {0, 22}, C, {}},
    {24, "Queue", 24, 14, OK::Scan, {26}, {}, M, {}},
    {25, "Scans", 25, 1, OK::Scan, {7, 24}, {}, 0, {}},
    {26, "Queue Entry", 26, 1, OK::Scan, {}, {2}, 0, {}},
    {27, "Stocks in this Event", 0, 8, OK::Reaction, {20}, {0}, 0, {}},
    {28, "Stocks with insufficient data", 0, 17, OK::SetData, {20}, {0}, C, {}},
    {29, "Streamer", 29, 18, OK::Stream, {}, {24}, N, {}},
    {30, "Fetcher", 30, 18, OK::Fetch, {}, {24}, N, {}},
    {31, "Download Queue", 31, 14, OK::SetData, {32}, {}, M, {}},
    {32, "Queue Entry", 32, 16, OK::SetData, {}, {2}, 0, {}},
    {33, "Database Management", 33, 16, OK::SetData, {3, 31}, {}, 0, {}},
    {34, "Filter Settings", 34, 22, OK::SetData, {}, {29}, 0, {}},
    {35, "Transactions", 35, 23, OK::Transaction, {36, 37}, {}, 0, {}},
    {36, "Transaction Log", 36, 24, OK::Transaction, {39}, {}, M, {}},
    {37, "Pending Transactions", 37, 26, OK::Transaction, {38}, {}, M, {}},
    {38, "Pending Trade", 38, 27, OK::Transaction, {}, {31}, L, {}},
    {39, "Logged Trade", 39, 28, OK::Transaction, {}, {}, L, {}},
    {40, "Logged Event", 40, 4, OK::Reaction, {}, {32, 33}, L, {}},
    {41, "Event Log", 41, 4, OK::Reaction, {40}, {}, M, {}},
    {42, "Stock List", 0, 0, OK::SetData, {20}, {0, 2, 22, 34}, C, {}},
    {43, "", 43, 0, OK::None, {42}, {}, N, {}},
    {44, "System Evaluations", 44, 30, OK::System, {45}, {}, 0, {}},
    {45, "System Evaluation", 45, 30, OK::System, {48, 46, 47}, {36, 2}, 0, {0}},
    {46, "Trade-Log", 46, 32, OK::System, {}, {39}, 0, {}},
    {47, "Summary", 47, 33, OK::System, {}, {40}, 0, {}},
    {48, "Definition", 48, 31, OK::System, {49, 50}, {38}, 0, {}},
    {49, "Buy Criteria", 5, 5, OK::Scan, {4}, {}, C, {}},
    {50, "Sell Criteria", 5, 5, OK::Scan, {4}, {}, C, {}},
};

// Callers recognise failure by Kind alone; the other fields hold plain defaults.
TSourceNode InvalidNode() {
  TSourceNode n;
  n.Kind = InvalidSourceKind;
  return n;
}

// Position 8 has no row, so after the fill it holds a default node whose Kind 0 would pass for a
// stock list; it is refused here.
bool IsValidKind(int kind) { return kind >= 0 && kind < SourceKindCount && kind != 8; }
}  // namespace

void RegisterOperator(TOperatorKind kind, TSourceOperator* op) {
  std::lock_guard lock(g_registryMutex);
  g_operators[static_cast<std::size_t>(kind)] = op;
}

TSourceOperator* RegisteredOperator(TOperatorKind kind) {
  std::lock_guard lock(g_registryMutex);
  return g_operators[static_cast<std::size_t>(kind)];
}

void InitSourceNode(TSourceNode& node) { node = TSourceNode{}; }

void CopySourceNodeTemplate(TSourceNode& node, int kind) {
  // TWordList copies by value, so the copy owns its own lists.
  node = IsValidKind(kind) ? SourceKinds[static_cast<std::size_t>(kind)] : InvalidNode();
}

void FillSourceKinds() {
  // Wiping first makes a second fill replace the child and action lists instead of adding to them.
  for (auto& n : SourceKinds) InitSourceNode(n);
  for (const Row& r : kRows) {
    TSourceNode& n = SourceKinds[static_cast<std::size_t>(r.kind)];
    n.Kind = static_cast<std::uint8_t>(r.behaviour);
    n.Caption = r.caption;
    n.Image = static_cast<std::uint8_t>(r.image);
    n.OperatorKind = r.op;
    // Read once, at fill time: registering an operator later changes nothing here until the table
    // is filled again.
    n.Operator = r.op == OK::None ? nullptr : RegisteredOperator(r.op);
    for (int c : r.children) n.ChildKinds.Add(static_cast<std::uint16_t>(c));
    for (int a : r.actions) n.Actions.Add(static_cast<std::uint16_t>(a));
    // The 64-bit one is needed because kinds run past 31, too far for shifting a 32-bit int. Rows
    // 6 and 45 accept kind 0, which gives mask 1.
    for (int d : r.drops) n.DropKinds |= std::uint64_t{1} << d;
    n.NoExplorer = r.flags & N;
    n.LineItem = r.flags & L;
    n.Copyable = r.flags & C;
    n.Managed = r.flags & M;
  }
  SourceKinds[17].ChildKinds.Mark = -1;
  SourceKinds[18].ChildKinds.Mark = -1;
  SourceKinds[7].Expanded = true;
  SourceKinds[40].Blink = true;
  StartStopActions.Clear();
  for (int a : {4, 8, 22, 24, 36}) StartStopActions.Add(static_cast<std::uint16_t>(a));
}

// i is a position in the child list, not a kind: for the Filter entry with children 13, 34, 12, i
// = 1 gives entry 34.
TSourceNode ChildKindNode(const TSourceNode& node, int i) {
  if (i < 0 || i >= node.ChildKinds.Count) return InvalidNode();
  TSourceNode n;
  CopySourceNodeTemplate(n, node.ChildKinds.GetItem(i));
  return n;
}

TSourceNode SourceNodeOf(const TSourceAddress& address) {
  // Addresses outside the user tree get entry 0, whatever their path or depth.
  if (address.Scope != ssUser) return SourceKinds[0];
  int root = address.Path[0];
  // Depth is checked before the walk because the loop uses it as the last index into Path.
  if (root >= static_cast<int>(RootKinds.size()) || address.Depth > MaxSourceDepth) return InvalidNode();
  const TSourceNode* current = &SourceKinds[RootKinds[static_cast<std::size_t>(root)]];
  TSourceNode result = *current;
  for (int level = 1; level <= address.Depth; ++level) {
    const TWordList& kids = current->ChildKinds;
    int kind;
    // With several child kinds the index picks the kind; with one, every index means that kind.
    // Path 1, 0, 2 starts at kind 25 with children 7 and 24; index 0 gives 7, whose only child
    // kind is 6, so the 2 just numbers the scan.
    if (kids.Count > 1) {
      int index = address.Path[level];
      if (index >= kids.Count) return InvalidNode();
      kind = kids.GetItem(index);
    } else if (kids.Count == 1) {
      kind = kids.GetItem(0);
    } else {
      // No child kinds: the node is invalid and the walk stays where it is.
      result.Kind = InvalidSourceKind;
      // Only Kind changes: caption, operator and flags are still those of the last valid node, so
      // test Kind before using them.
      return result;
    }
    if (!IsValidKind(kind)) return InvalidNode();
    current = &SourceKinds[static_cast<std::size_t>(kind)];
    result = *current;
  }
  return result;
}

bool RootHasExplorer(int root) {
  // Roots 4, 5 and 7 (kinds 29, 30 and 43) carry the N flag and also give false.
  if (root < 0 || root >= static_cast<int>(RootKinds.size())) return false;
  return !SourceKinds[RootKinds[static_cast<std::size_t>(root)]].NoExplorer;
}

bool IsStockListSource(const TSourceAddress& address) {
  if (address.Scope != ssUser) return true;
  std::uint8_t k = SourceNodeOf(address).Kind;
  return k == 0 || k == 20;
}

bool IsUserSource(const TSourceAddress& address) {
  if (address.Scope == ssBuiltIn || address.Depth == 0) return false;
  TSourceNode node = SourceNodeOf(address);
  if (node.Kind == InvalidSourceKind || node.LineItem) return false;
  TSourceNode parent = SourceNodeOf(ParentSource(address));
  // One child kind means an open-ended list, several mean fixed slots. A scan below Scans passes;
  // the Criteria below a scan, one of two child kinds, does not.
  return parent.Kind != InvalidSourceKind && parent.ChildKinds.Count == 1;
}

bool CanCopySource(const TSourceAddress& address) {
  if (address.Scope == ssBuiltIn) return true;
  TSourceNode node = SourceNodeOf(address);
  if (node.Kind == InvalidSourceKind || !node.Copyable) return false;
  // A copyable node of Kind 0 passes even in a fixed slot, such as the Filtered Database below a
  // Filter. Other copyable kinds need a parent with a single child kind, so a Condition passes but
  // the Criteria below a scan does not.
  if (node.Kind == 0) return true;
  if (address.Depth == 0) return false;
  return SourceNodeOf(ParentSource(address)).ChildKinds.Count == 1;
}

}  // namespace quorin
