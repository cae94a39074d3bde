#include "market_data/forms/conformform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

namespace quorin {
namespace {

// A dialog closed before its shown-callback timer ran must not call a callback that has since been cleared.
TEST(ConformFormPendingTest, ClearedCallbackIsNotCalledByAnEarlierTimer) {
  Tconform conform;
  TConformForm view;
  conform.SetView(&view);
  int calls = 0;
  view.OnShown = [&](TConformForm&) { ++calls; };
  // Queued before the dialog's own timer: the dialog is closed and its callback dropped before OnShown runs.
  QTimer::singleShot(0, &view, [&] {
    view.OnShown = nullptr;
    view.reject();
  });
  EXPECT_FALSE(conform.AskQuestion("Caption", "Text?", "&Yes", "&No"));
  EXPECT_NO_THROW(QCoreApplication::processEvents());
  EXPECT_NO_THROW(QCoreApplication::processEvents());
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quorin
