// The status window's three lists without the window: the last activity lines, the recently
// used sources, and the active operations as the operators of the nine user roots report
// them; plus the images and quick actions the window shows and runs for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "market_data/croutines.h"
#include "market_data/sources.h"

namespace quorin {

constexpr int StatusActivityLines = 2;
constexpr int RecentSourceCount = 4;
// The image a blinking recent source alternates with its kind's image.
constexpr std::uint8_t BlinkImage = 29;

// The line shown for a StatusWindowText: "Clear" (the end of an activity) shows "Completed".
std::string ActivityLineText(std::string_view text);
// Adds the line for text to the activity list, first dropping the oldest when the list is
// full. An empty text adds nothing (false).
bool AddActivityLine(TStringList& lines, std::string_view text);

struct TRecentSource {
  TSourceAddress Address;
  std::string Caption;
  std::uint8_t Image = 0;
};
// A visited source joins the recent list unless it is there already (false); the oldest
// leaves when a fifth arrives.
bool AddRecentSource(std::vector<TRecentSource>& recent, const TSourceAddress& address, std::string_view caption);

struct TActiveOperation {
  std::string Text;
  std::uint8_t Image = 0;
  int Root = 0;  // 0..8
};
// The address of user root 0..8.
TSourceAddress UserRootSource(int root);
// For each of the nine roots in order: the root kind's operator's status text when it is not
// empty, with the kind's image. Roots whose operator is not registered are skipped.
std::vector<TActiveOperation> ActiveOperations();
// The source the operator of a root works on (its active source). False for a root outside
// 0..8 or without an operator.
bool OperationActiveSource(int root, TSourceAddress& address);

// The first quick action of the source's kind; -1 when the kind lists none.
int FirstQuickAction(const TSourceAddress& address);
// The image of a source's kind.
std::uint8_t SourceImage(const TSourceAddress& address);
// The image a recent source shows in blink phase on/off: a user node of a blinking kind shows
// BlinkImage in the on phase (a node of the user tree); everything else always its kind's image.
std::uint8_t RecentSourceImage(const TSourceAddress& address, bool blinkOn);

}  // namespace quorin
