#include <gtest/gtest.h>

#include <string>

#include "platform/http.h"
#include "tests/support/fakehttps.h"

namespace quorin {
namespace {

using test::FakeHttpsServer;
using test::TFakeAnswer;
using test::TRecordedRequest;
using test::TScopedTestTrust;

// The loopback service has a certificate of its own: only a client that trusts its authority
// gets an answer. Verification is never turned off.
TEST(Https, CertificatesAreCheckedAgainstTheTrustedAuthorities) {
  FakeHttpsServer server;
  server.SetHandler([](const TRecordedRequest& r) { return TFakeAnswer{200, "hello " + r.Method}; });
  struct Case {
    const char* name;
    std::string trust;  // "" = the system's authorities only
    std::string host;   // the name the client connects to
    bool ok;
  };
  const Case cases[] = {
      {"the test authority", FakeHttpsServer::CaPem(), "127.0.0.1", true},
      {"the system's authorities only", "", "127.0.0.1", false},
      {"another authority", FakeHttpsServer::StrangerCaPem(), "127.0.0.1", false},
      {"a name the certificate does not carry", FakeHttpsServer::CaPem(), "localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server.Requests().size();
    THttpResponse response;
    {
      TScopedTestTrust trust(c.trust);
      THttpRequest request;
      request.Url = "https://" + c.host + ":" + std::to_string(server.Port()) + "/x";
      request.TimeoutMs = 20000;
      response = HttpExecute(request);
    }
    EXPECT_EQ(response.Ok(), c.ok) << response.Error;
    if (c.ok) {
      EXPECT_EQ(response.Body, "hello GET");
      EXPECT_EQ(server.Requests().size(), before + 1);
    } else {
      EXPECT_EQ(response.Status, 0);
      EXPECT_FALSE(response.Error.empty());
      EXPECT_EQ(server.Requests().size(), before);  // nothing was sent to an unchecked peer
    }
  }
  EXPECT_FALSE(static_cast<bool>(ExtraTrustedCertificates));  // the scope forgot it
}

TEST(Https, PostWithBasicAuthenticationOverTheCheckedConnection) {
  FakeHttpsServer server;
  server.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{200, "ok"}; });
  TScopedTestTrust trust;
  THttpRequest request;
  request.Method = "POST";
  request.Url = "https://" + server.HostPort() + "/login";
  request.Body = "a=1";
  request.ContentType = "application/x-www-form-urlencoded";
  request.User = "joe";
  request.Password = "pw";
  THttpResponse response = HttpExecute(request);
  ASSERT_TRUE(response.Ok()) << response.Error;
  ASSERT_EQ(server.Requests().size(), 1u);
  const TRecordedRequest r = server.Requests()[0];
  EXPECT_EQ(r.Body, "a=1");
  EXPECT_EQ(r.Headers.at("Authorization"), "Basic am9lOnB3");
}

}  // namespace
}  // namespace quorin
