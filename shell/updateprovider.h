// The change-event hub: the handlers that fan the program-wide change events out to the 21
// symbol lists, the source explorers, the save dialog, the table windows, the alerts, the
// open orders, the quote and series caches and the pending downloads.
//
// Which thread a handler runs on: every event slot hands a raise made on a worker thread to
// the main thread and waits there until the handler has finished (platform/events.h). So the
// hub, and all it reaches, only ever runs on the main thread, between the main thread's own
// work on the same windows and lists; the raiser still finds the handler finished when its
// raise returns. No handler takes a lock of its own.
//
// The handlers use global state only (the lists, the registered operators, the hooks below),
// so that they can be bound before any window exists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "market_data/datatypes.h"
#include "market_data/quotes.h"
#include "market_data/sources.h"
#include "market_data/stockdataref.h"
#include "platform/events.h"
#include "platform/seams.h"
#include "market_data/windowevents.h"

namespace quorin {

// ---- the program-wide events not declared with their raisers ----
// A window asks to rename a source in place (quick action Rename).
inline TEventSlot<const TSourceAddress&> OnRenameRequest;
// A source was shown or visited: its address and caption (the recently-used tree).
inline TEventSlot<const TSourceAddress&, const std::string&> OnSourceVisited;
// The preferences' quote-support switches changed (sender).
inline TEventSlot<const void*> OnQuoteSupportChanged;
// The preferences ask to edit the default alert action.
inline TEventSlot<> OnEditDefaultReaction;
// The table window's filter button changed (sender).
inline TEventSlot<const void*> OnTableFilterChanged;
// Quick action Trade on a stock.
inline TEventSlot<std::uint16_t> OnTradeStock;
// Save the table window's symbol list (its number) under a new name.
inline TEventSlot<int> OnSaveListAs;
// Goto Chart (mode 1) or Goto Table (mode 2) of a logged alert execution.
inline TEventSlot<const TSourceAddress&, std::uint8_t, std::uint8_t, const TStockDataRef&> OnGotoEntry;
// Show or hide the explorer of a root.
inline TEventSlot<int> OnToggleExplorer;
// Quick actions "Show Statistics", the lists shown, and the preferences' save request.
inline TEventSlot<const TSourceAddress&> OnShowStatistics;
inline TEventSlot<const TSourceAddress&> OnListShown;
inline TEventSlot<> OnSaveSettings;
// OnWindowsChanged, OnUncheckDrawingActions and OnWindowVisibilityChanged are in
// market_data/windowevents.h, beside the windows that raise them.

// ---- what the hub reaches outside the logic ----
// The window the user works in, for in-place renaming.
enum class TActiveWindowKind { Other, Explorer, Table };

struct TUpdateProviderHooks {
  // The source explorers, by root number (ExplorerWindows); an absent hook means no explorer.
  // Empty before the explorers are created and after they are freed: then there is none.
  TSeam<bool(int root)> ExplorerExists{"UpdateProviderHooks.ExplorerExists",
                                       TSeamOptional{"no explorer exists before their creation or after their release"}};
  TSeam<void(int root, const TSourceAddress&, std::uint8_t flags, const TFixedWordList&)> ExplorerContentsChanged{"UpdateProviderHooks.ExplorerContentsChanged"};
  TSeam<void(int root, const TSourceAddress&)> ExplorerRemoveNode{"UpdateProviderHooks.ExplorerRemoveNode"};
  TSeam<void(int root, const TSourceAddress&)> ExplorerRenameNode{"UpdateProviderHooks.ExplorerRenameNode"};
  TSeam<void(int root, const TSourceAddress&)> ExplorerAddNode{"UpdateProviderHooks.ExplorerAddNode"};
  TSeam<void(int root, const TSourceAddress&)> ExplorerSetActiveFilter{"UpdateProviderHooks.ExplorerSetActiveFilter"};
  TSeam<void(const TSourceAddress&)> ExplorerStartRename{"UpdateProviderHooks.ExplorerStartRename"};  // the active explorer
  // The save dialog.
  TSeam<bool()> SaveDialogVisible{"UpdateProviderHooks.SaveDialogVisible",
                                   TSeamOptional{"no save dialog is shown before its creation or after its release"}};
  TSeam<void(const TSourceAddress&)> SaveDialogRemoveNode{"UpdateProviderHooks.SaveDialogRemoveNode"};
  TSeam<void(const TSourceAddress&)> SaveDialogAddNode{"UpdateProviderHooks.SaveDialogAddNode"};
  // The table windows: a change applied through a list bound for the occasion (flag 4), the
  // active one starts renaming, every open one of slots 1..50 rebuilds its streaming menu or
  // sets its stream button (isStreamed tells whether the streamer runs for a source).
  TSeam<void(const TSourceAddress&, std::uint8_t flags, const TFixedWordList&)> TableApplyChange{"UpdateProviderHooks.TableApplyChange"};
  TSeam<void(const TSourceAddress&)> TableStartRename{"UpdateProviderHooks.TableStartRename"};
  TSeam<void()> TableRebuildStreamingMenus{"UpdateProviderHooks.TableRebuildStreamingMenus"};
  TSeam<void(const std::function<bool(const TSourceAddress&)>& isStreamed)> TableSetStreamButtons{"UpdateProviderHooks.TableSetStreamButtons"};
  TSeam<TActiveWindowKind()> ActiveWindow{"UpdateProviderHooks.ActiveWindow",
                                          TSeamOptional{"without the source windows no explorer or table is active"}};

  // The alert and transaction operators' handlers (filled by start-up from the operators).
  TSeam<void(const TStockDataRef&)> AlertsDataArrived{"UpdateProviderHooks.AlertsDataArrived"};
  TSeam<void(std::uint16_t, const TIntradayBuffer&)> AlertsQuoteArrived{"UpdateProviderHooks.AlertsQuoteArrived"};
  TSeam<void()> AlertsSourceChanged{"UpdateProviderHooks.AlertsSourceChanged"};
  TSeam<void(std::uint16_t, const TIntradayBuffer&)> OrdersQuoteArrived{"UpdateProviderHooks.OrdersQuoteArrived"};
};
extern TUpdateProviderHooks UpdateProviderHooks;

// The hub's ten handlers (Tupdprovider). Records passed by reference are copied first.
struct Tupdprovider {
  static void SourceContentsChanged(const TSourceAddress& address, std::uint8_t flags, const TFixedWordList& list);
  static void SourceDeleted(const TSourceAddress& address);
  static void SourceRenamed(const TSourceAddress& address);
  static void SourceAdded(const TSourceAddress& address, const std::string& caption, int reserved,
                          std::uint8_t window);
  static void StockDataChanged(const TStockDataRef& ref);
  static void QuoteArrived(std::uint16_t stock, const TIntradayBuffer& buffer);
  static void QuoteSupportChanged(const void* sender);
  static void StreamerStateChanged(const void* sender);
  static void RenameRequest(const TSourceAddress& address);
  static void ActiveFilterChanged(const TSourceAddress& address);
};

// Binds the ten events to the hub, with the hooks as their object; UnbindHubEvents frees the
// slots the hub still holds.
void BindHubEvents();
void UnbindHubEvents();

}  // namespace quorin
