/*
 * Runs HttpExecute against a loopback FakeHttpServer and checks both ends of the exchange: the
 * THttpResponse the caller gets and the TRecordedRequest the server kept. A test sets the server's
 * handler first, builds the request from the server's port, then sends. A failure with no HTTP
 * answer is expected as Status 0 with a text in Error, while an HTTP error status counts as an
 * answer and leaves Error empty. UrlEncode is checked apart, with no server.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/fakehttp.h"
#include "tests/support/wait.h"

namespace quorin {
namespace {

using test::FakeHttpServer;
using test::TFakeAnswer;
using test::TRecordedRequest;

// Binding to port 0, left by the zeroed address, makes the kernel choose an unused port, and
// getsockname reads the choice back. The socket is closed before the return, so a connection to
// that port finds no listener.
int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

TEST(Http, GetSendsThePathAndQueryAndReturnsTheBody) {
  FakeHttpServer server;
  server.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{200, "Date,Open\r\n3-Jan-02,1\r\n", "text/csv"}; });
  THttpRequest request;
  request.Url = "http://" + server.HostPort() + "/table.csv?s=%5EDJI&a=1&x=.csv";
  THttpResponse response = HttpExecute(request);
  EXPECT_TRUE(response.Ok()) << response.Error;
  EXPECT_EQ(response.Status, 200);
  EXPECT_EQ(response.Body, "Date,Open\r\n3-Jan-02,1\r\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  TRecordedRequest r = server.Requests()[0];
  EXPECT_EQ(r.Method, "GET");
  EXPECT_EQ(r.Path, "/table.csv");
  // The query arrives still escaped, just as the URL had it; Params holds the decoded form, so
  // %5EDJI becomes ^DJI.
  EXPECT_EQ(r.Query, "s=%5EDJI&a=1&x=.csv");
  EXPECT_EQ(r.Params["s"], "^DJI");
}

TEST(Http, AnErrorStatusIsAnAnswerButNotOk) {
  FakeHttpServer server;
  server.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{404, "gone", "text/plain"}; });
  THttpRequest request;
  request.Url = "http://" + server.HostPort() + "/missing";
  THttpResponse response = HttpExecute(request);
  EXPECT_EQ(response.Status, 404);
  EXPECT_EQ(response.Error, "");
  EXPECT_FALSE(response.Ok());
}

TEST(Http, PostCarriesBodyTypeAgentHeadersAndBasicAuthentication) {
  FakeHttpServer server;
  server.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{200, "ok", "text/plain"}; });
  THttpRequest request;
  request.Method = "POST";
  request.Url = "http://" + server.HostPort() + "/submit";
  request.Body = "idea=more+charts&x=1";
  request.ContentType = "application/x-www-form-urlencoded";
  request.UserAgent = "Quorin test";
  // The second value holds a line break that would start a header line of its own if sent as is.
  // The whole X-Bad header has to be left out, not just the part after the break, hence the two
  // zero counts below.
  request.Headers = {{"Cache-Control", "no-cache"}, {"X-Bad", "a\r\nInjected: yes"}};
  request.User = "user";
  request.Password = "pass";
  THttpResponse response = HttpExecute(request);
  ASSERT_TRUE(response.Ok()) << response.Error;
  ASSERT_EQ(server.Requests().size(), 1u);
  TRecordedRequest r = server.Requests()[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Body, "idea=more+charts&x=1");
  EXPECT_EQ(r.Headers["Content-Type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(r.Headers["User-Agent"], "Quorin test");
  EXPECT_EQ(r.Headers["Cache-Control"], "no-cache");
  EXPECT_EQ(r.Headers["Authorization"], "Basic dXNlcjpwYXNz");
  EXPECT_EQ(r.Headers.count("Injected"), 0u);
  EXPECT_EQ(r.Headers.count("X-Bad"), 0u);
}

TEST(Http, GoesThroughTheProxyWhenOneIsSet) {
  FakeHttpServer proxy;
  proxy.SetHandler([](const TRecordedRequest&) { return TFakeAnswer{200, "via proxy", "text/plain"}; });
  THttpRequest request;
  request.Url = "http://history.example/wsc2/Historical_Quotes.html?Symbol=IBM";
  // The name history.example need not resolve: the client connects to the proxy on the loopback
  // address, and the URL's host travels inside the request, where the Host header shows it.
  request.ProxyHost = "127.0.0.1";
  request.ProxyPort = proxy.Port();
  THttpResponse response = HttpExecute(request);
  EXPECT_TRUE(response.Ok()) << response.Error;
  EXPECT_EQ(response.Body, "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].Headers["Host"], "history.example");
}

TEST(Http, FailuresComeBackAsErrorsWithoutThrowing) {
  std::atomic<bool> aborted{true};
  struct Case {
    const char* name;
    THttpRequest request;
  };
  std::vector<Case> cases(5);
  cases[0] = {"nobody listens", {}};
  cases[0].request.Url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/x";
  cases[1] = {"no address", {}};
  cases[2] = {"a local file is no web address", {}};
  cases[2].request.Url = "file:///etc/hostname";
  cases[3] = {"unknown method", {}};
  cases[3].request.Method = "DELETE";
  cases[3].request.Url = "http://127.0.0.1:1/x";
  cases[4] = {"aborted before it starts", {}};
  cases[4].request.Url = "http://127.0.0.1:1/x";
  cases[4].request.Abort = &aborted;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THttpResponse response;
    EXPECT_NO_THROW(response = HttpExecute(c.request));
    EXPECT_FALSE(response.Ok());
    EXPECT_EQ(response.Status, 0);
    EXPECT_NE(response.Error, "");
    EXPECT_EQ(response.Body, "");
  }
}

TEST(Http, TheAbortFlagEndsATransferFromAnotherThread) {
  FakeHttpServer server;
  std::atomic<bool> release{false};
  // The handler holds its answer until HttpExecute has returned, so the call can't end by
  // receiving it; the abort flag has to end the transfer.
  server.SetHandler([&](const TRecordedRequest&) {
    test::WaitUntil("the test to release the held answer", [&] { return release.load(); });
    return TFakeAnswer{200, "late", "text/plain"};
  });
  std::atomic<bool> abort{false};
  std::thread cutter([&] {
    // Aborting once the request is recorded puts the cut in the middle of a transfer, unlike the
    // flag that is set beforehand in the failure cases.
    test::WaitUntil("the request to reach the server", [&] { return !server.Requests().empty(); });
    abort.store(true);
  });
  THttpRequest request;
  request.Url = "http://" + server.HostPort() + "/slow";
  request.Abort = &abort;
  THttpResponse response = HttpExecute(request);
  release.store(true);
  cutter.join();
  EXPECT_EQ(response.Error, "aborted");
  EXPECT_FALSE(response.Ok());
}

TEST(Http, UrlEncodeKeepsOnlyUnreservedCharacters) {
  struct Case {
    std::string in, out;
  };
  // Encoding works byte by byte with upper-case hex digits: a blank becomes %20 rather than +, and
  // the single byte E9 becomes %E9 although it is not valid UTF-8 here.
  for (const Case& c : std::vector<Case>{{"IBM", "IBM"},
                                         {"^DJI", "%5EDJI"},
                                         {"a b&c=d", "a%20b%26c%3Dd"},
                                         {"-_.~", "-_.~"},
                                         {"\xE9/", "%E9%2F"},
                                         {"", ""}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(UrlEncode(c.in), c.out);
  }
}

}  // namespace
}  // namespace quorin
