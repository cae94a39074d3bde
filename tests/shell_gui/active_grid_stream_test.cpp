/*
 * Tests how a table window's stream button and its Yahoo menu item put the window's source on one
 * of two shared lists: StreamerSources for the broker stream, FetcherSources for polling.
 * StreamerLogon.Enabled and FetchEnabled decide which of the two a click uses and whether the
 * button shows at all. Each change is also announced through OnStreamListChanged or
 * OnFetchListChanged, which the fixture records. State flows the other way too, through
 * UpdateProviderHooks, when the streamer or the settings change. The settings must be in place
 * before a window is opened, so the tests go through Open.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "market_data/_fetchoperator.h"
#include "market_data/_tslist.h"
#include "market_data/logon.h"
#include "market_data/paths.h"
#include "market_data/quoteevents.h"
#include "market_data/settings.h"
#include "market_data/sourceevents.h"
#include "shell/_active_grid_logic.h"
#include "shell/forms/_active_grid.h"
#include "shell/updateprovider.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/tempdir.h"

namespace quorin::test {
namespace {

// The stream button and menu of a table window start and stop the streaming of its list.
class TableStreamTest : public SmallDatabaseTest {
 protected:
  void SetUp() override {
    SmallDatabaseTest::SetUp();
    oldPaths_ = Paths;
    // Points the column setups into the temporary directory, so the windows opened here work on a
    // file of the test's own.
    Paths.ColumnsConfig = dir_.File("columns.cfg");
    savedLogon_ = StreamerLogon;
    savedFetch_ = FetchEnabled;
    // The copy is taken before InstallTableHooks, so TearDown puts back the hooks as they were
    // before this fixture.
    savedHooks_ = std::make_unique<TUpdateProviderHooks>(UpdateProviderHooks);
    CreateSymbolLists();
    ShowSourceHooks = {};
    InstallTableHooks();
    StreamerSources.Clear();
    ClearFetcher();
    // Each handler notes the sender, so the vector's size counts the announcements and its entries
    // tell which list they were for.
    OnStreamListChanged.Bind(this, [this](const void* sender) { streamed_.push_back(sender); });
    OnFetchListChanged.Bind(this, [this](const void* sender) { fetched_.push_back(sender); });
  }
  void TearDown() override {
    // The handlers capture this fixture, so they are unbound first and closing the windows can no
    // longer reach them. The windows go before FreeSymbolLists because each refers to a symbol
    // list, and the saved globals come back after that.
    OnStreamListChanged.Unbind();
    OnFetchListChanged.Unbind();
    CloseTableWindows();
    ShowSourceHooks = {};
    LastShownWindow = nullptr;
    FreeSymbolLists();
    StreamerSources.Clear();
    ClearFetcher();
    UpdateProviderHooks = *savedHooks_;
    StreamerLogon = savedLogon_;
    FetchEnabled = savedFetch_;
    Paths = oldPaths_;
    SmallDatabaseTest::TearDown();
  }
  static void ClearFetcher() {
    std::lock_guard lock(FetcherSourcesLock);
    FetcherSources.Clear();
  }
  static bool IsStreamedSource(const TSourceAddress& a) { return StreamerSources.IndexOf(a) >= 0; }
  static bool Fetched(const TSourceAddress& a) {
    std::lock_guard lock(FetcherSourcesLock);
    return FetcherSources.IndexOf(a) >= 0;
  }
  // Opens the database table under the given settings, which are written first because the window
  // shows or hides its button by them. The result can be null, so callers assert on it before use.
  Tactive_grid* Open(bool broker, bool fetch) {
    StreamerLogon.Enabled = broker ? 1 : 0;
    FetchEnabled = fetch;
    TSourceAddress database = ClearedSource();
    database.Scope = ssDatabase;
    ShowSourceHandler(database, smTable, 1, ClearedStockDataRef());
    return MainTableWindow;
  }
  static QToolButton* Button(Tactive_grid* w) { return w->findChild<QToolButton*>(QStringLiteral("streambutton")); }

  TempDir dir_;
  TPaths oldPaths_;
  TLogonRecord savedLogon_{};
  bool savedFetch_ = false;
  std::unique_ptr<TUpdateProviderHooks> savedHooks_;
  std::vector<const void*> streamed_, fetched_;
};

TEST_F(TableStreamTest, ButtonClicksStreamOrFetchTheListAsTheSettingsOffer) {
  struct Case {
    const char* name;
    bool broker, fetch;
    bool shown;
    bool streams, fetches;  // what a click does
  };
  const Case cases[] = {
      {"broker streaming: the broker stream", true, true, true, true, false},
      {"broker streaming only", true, false, true, true, false},
      {"polling only: the fetcher", false, true, true, false, true},
      {"neither: hidden, nothing", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    streamed_.clear();
    fetched_.clear();
    Tactive_grid* w = Open(c.broker, c.fetch);
    ASSERT_NE(w, nullptr);
    const TSourceAddress source = w->List()->Source;
    EXPECT_EQ(w->StreamButtonShown(), c.shown);
    EXPECT_FALSE(w->StreamButtonDown());
    EXPECT_FALSE(w->StreamMenuItem(0)->isVisible());  // "Datek" is never shown
    EXPECT_EQ(w->StreamMenuItem(1)->isVisible(), c.fetch);
    EXPECT_EQ(w->StreamMenuItem(1)->text().toStdString(), "Yahoo");

    // click() works on a hidden button too, so the last case really tests that nothing starts when
    // neither way is offered.
    Button(w)->click();
    EXPECT_EQ(IsStreamedSource(source), c.streams);
    EXPECT_EQ(Fetched(source), c.fetches);
    // The button is down for either kind of streaming, but the Yahoo item is ticked only for
    // fetching.
    EXPECT_EQ(w->StreamButtonDown(), c.streams || c.fetches);
    EXPECT_EQ(w->StreamMenuItem(1)->isChecked(), c.fetches);
    EXPECT_EQ(streamed_.size(), c.streams ? 1u : 0u);
    EXPECT_EQ(fetched_.size(), c.fetches ? 1u : 0u);
    if (c.streams) {
      EXPECT_EQ(streamed_[0], w->List());
    }
    if (c.fetches) {
      EXPECT_EQ(fetched_[0], w->List());
    }

    Button(w)->click();  // and back
    EXPECT_FALSE(IsStreamedSource(source));
    EXPECT_FALSE(Fetched(source));
    EXPECT_FALSE(w->StreamButtonDown());
    // Stopping is announced as well as starting, so the count goes from 1 to 2 for the list that
    // was used and stays 0 for the other.
    EXPECT_EQ(streamed_.size(), c.streams ? 2u : 0u);
    EXPECT_EQ(fetched_.size(), c.fetches ? 2u : 0u);
    // Closing the window here makes the next case start from a new one built under its own
    // settings.
    CloseTableWindows();
  }
}

TEST_F(TableStreamTest, YahooInTheMenuTogglesTheFetcherAndTheButtonFollowsWithoutBrokerStreaming) {
  for (bool broker : {false, true}) {
    SCOPED_TRACE(broker ? "broker streaming on" : "broker streaming off");
    fetched_.clear();
    Tactive_grid* w = Open(broker, true);
    ASSERT_NE(w, nullptr);
    const TSourceAddress source = w->List()->Source;
    w->StreamMenuItem(1)->trigger();
    EXPECT_TRUE(Fetched(source));
    EXPECT_TRUE(w->StreamMenuItem(1)->isChecked());
    // With broker streaming on, the button stands for the broker stream, so fetching through the
    // menu ticks the item but leaves the button up.
    EXPECT_EQ(w->StreamButtonDown(), !broker);
    EXPECT_EQ(fetched_.size(), 1u);
    // The menu item never falls back on the broker stream, even when that is enabled.
    EXPECT_EQ(StreamerSources.Count, 0);
    w->StreamMenuItem(1)->trigger();
    EXPECT_FALSE(Fetched(source));
    EXPECT_FALSE(w->StreamMenuItem(1)->isChecked());
    EXPECT_FALSE(w->StreamButtonDown());
    EXPECT_EQ(fetched_.size(), 2u);
    CloseTableWindows();
  }
}

TEST_F(TableStreamTest, ButtonShowsDownForASourceAlreadyStreamedAndFollowsTheStreamersState) {
  TSourceAddress database = ClearedSource();
  database.Scope = ssDatabase;
  {
    // The source is put on the fetcher's list before the window exists, so the window has to find
    // it when it opens. The block ends first, so the lock is not held while the window is built.
    std::lock_guard lock(FetcherSourcesLock);
    FetcherSources.Add(database, 0, "");
  }
  Tactive_grid* w = Open(true, true);
  ASSERT_NE(w, nullptr);
  // On opening, a fetched source is enough to show the button down even with broker streaming on.
  // The first step below lifts it again, because the hook then asks only about the streamer.
  EXPECT_TRUE(w->StreamButtonDown());
  EXPECT_TRUE(w->StreamMenuItem(1)->isChecked());

  // The hub's streamer-state hook: the button is down exactly while the streamer runs for the
  // list (or, without broker streaming, while it is fetched).
  ASSERT_TRUE(static_cast<bool>(UpdateProviderHooks.TableSetStreamButtons));
  struct Step {
    bool broker, running, down;
  };
  // The source stays on the fetcher's list throughout. Step one is up because the broker's
  // streamer is not running, step two is down because it runs, and step three is down with no
  // streamer at all because the source is still fetched.
  const Step steps[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const Step& s : steps) {
    StreamerLogon.Enabled = s.broker ? 1 : 0;
    // The hook takes a question, not a state: the window's source is passed to this function,
    // which says whether the streamer runs for it.
    UpdateProviderHooks.TableSetStreamButtons([&](const TSourceAddress& a) { return s.running && SameSource(a, database); });
    EXPECT_EQ(w->StreamButtonDown(), s.down) << s.broker << s.running;
  }
  // A change of the quote support shows or hides the buttons.
  StreamerLogon.Enabled = 0;
  FetchEnabled = false;
  ASSERT_TRUE(static_cast<bool>(UpdateProviderHooks.TableRebuildStreamingMenus));
  UpdateProviderHooks.TableRebuildStreamingMenus();
  EXPECT_FALSE(w->StreamButtonShown());
  EXPECT_FALSE(w->StreamMenuItem(1)->isVisible());
}

}  // namespace
}  // namespace quorin::test
