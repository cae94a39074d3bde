#include "tests/support/fakehttp.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace quorin::test {
namespace {

// The fixture the service tests stand on: it must answer on loopback and record the request.
TEST(FakeHttpServer, AnswersAndRecords) {
  FakeHttpServer server;
  server.SetHandler([](const TRecordedRequest& r) { return TFakeAnswer{200, "got " + r.Params.at("s")}; });
  httplib::Client client("127.0.0.1", server.Port());
  auto res = client.Get("/d/quotes.csv?s=IBM&f=sl1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "got IBM");
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Path, "/d/quotes.csv");
  EXPECT_EQ(reqs[0].Query, "s=IBM&f=sl1");
}

}  // namespace
}  // namespace quorin::test
