// Transaction histories: an item line, and a history file.
#include "analysis/transactions.h"
#include "fuzz/fuzz_common.h"

// Takes each line through parse, write and parse again, then loads the whole input as a history
// file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  const std::string_view text = fuzz::Text(data, size);
  for (std::string_view line : fuzz::Lines(text))
    fuzz::Expected([&] { TextToItem(ItemToText(TextToItem(line))); });
  // Runs even when lines above were rejected.
  fuzz::Expected([&] {
    TTransactionHistory history;
    LoadTransactions(history, fuzz::ScratchFile("history", text));
  });
  return 0;
}
