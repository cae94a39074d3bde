/*
 * Drives the TCP client against a scripted loopback server, which answers a request with prepared
 * text and records what it received. The tests cover reading by line and by chunk, then the ways a
 * connection or read can fail, all reported as ETcpError. An answer's flag decides what follows
 * its text: with false the client reads on to the end, with true the connection stays silent and a
 * read keeps waiting.
 */
#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/loopbacktcp.h"
#include "tests/support/wait.h"

namespace quorin {
namespace {

using test::LoopbackTcpServer;
using test::TScriptedAnswer;

// A port on which nobody listens: bound once, then released.
int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero from the initialisation, so bind lets the system choose a free one, and
  // getsockname then reads it back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

TEST(TcpClient, SendsLinesAndReadsTheAnswerLineByLine) {
  LoopbackTcpServer server;
  // Mixes CRLF, bare LF, an empty line and an unterminated tail. The empty line counts as a line,
  // so only ReadLine's result marks the end.
  server.SetAnswers({{"first\r\nsecond\n\r\nlast without end", false}});
  TTcpClient client;
  client.Connect("127.0.0.1", server.Port());
  EXPECT_TRUE(client.Connected());
  client.WriteLine("HELLO there");
  std::string line;
  std::vector<std::string> lines;
  while (client.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last without end"}));
  EXPECT_FALSE(client.ReadLine(line));  // the end stays the end
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], "HELLO there\r\n");
  client.Disconnect();
  EXPECT_FALSE(client.Connected());
}

TEST(TcpClient, ReadGivesBytesAsTheyComeAndEmptyAtTheEnd) {
  LoopbackTcpServer server;
  server.SetAnswers({{"abcdef", false}});
  TTcpClient client;
  client.Connect("127.0.0.1", server.Port());
  client.Write("x\r\n");
  std::string all;
  // A chunk may be shorter than the four bytes asked for; only an empty one ends the loop.
  for (std::string part = client.Read(4); !part.empty(); part = client.Read(4)) {
    EXPECT_LE(part.size(), 4u);
    all += part;
  }
  EXPECT_EQ(all, "abcdef");
}

TEST(TcpClient, FailuresThrowTcpErrors) {
  struct Case {
    const char* name;
    std::string host;
    int port;
  };
  for (const Case& c : std::vector<Case>{{"nobody listens", "127.0.0.1", FreePort()},
                                         {"empty host", "", 80},
                                         {"port zero", "127.0.0.1", 0},
                                         {"port too large", "127.0.0.1", 70000}}) {
    SCOPED_TRACE(c.name);
    TTcpClient client;
    EXPECT_THROW(client.Connect(c.host, c.port, 2000), ETcpError);
    EXPECT_FALSE(client.Connected());
  }
  TTcpClient idle;
  std::string line;
  EXPECT_THROW(idle.ReadLine(line), ETcpError);
  EXPECT_THROW(idle.Write("x"), ETcpError);
}

TEST(TcpClient, ALineLongerThanTheLimitIsRefused) {
  LoopbackTcpServer server;
  // The line ending comes after 5000 characters, far beyond the limit of 100 set below.
  server.SetAnswers({{std::string(5000, 'a') + "\n", false}});
  TTcpClient client;
  client.SetMaxLineLength(100);
  client.Connect("127.0.0.1", server.Port());
  client.WriteLine("go");
  std::string line;
  EXPECT_THROW(client.ReadLine(line), ETcpError);
}

TEST(TcpClient, AReadTimeoutEndsASilentRead) {
  LoopbackTcpServer server;
  server.SetAnswers({{"", true}});
  TTcpClient client;
  client.Connect("127.0.0.1", server.Port());
  client.SetReadTimeout(20);
  client.WriteLine("go");
  std::string line;
  try {
    client.ReadLine(line);
    FAIL() << "no timeout";
  } catch (const ETcpError& e) {
    // The message is checked because other failures throw the same type.
    EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
  }
}

TEST(TcpClient, AbortFromAnotherThreadCutsAHangingRead) {
  LoopbackTcpServer server;
  // The text has no line ending, so ReadLine goes on waiting even after receiving it.
  server.SetAnswers({{"partial", true}});
  TTcpClient client;
  client.Connect("127.0.0.1", server.Port());
  client.WriteLine("go");
  std::thread cutter([&] {
    test::WaitUntil("the request to reach the server", [&] { return !server.Requests().empty(); });
    client.Abort();
  });
  std::string line;
  try {
    client.ReadLine(line);  // no read timeout: only the abort ends it
    // Unlike FAIL, this does not return from the test, so the join below is still reached;
    // destroying a joinable thread would terminate the program.
    ADD_FAILURE() << "the read was not cut";
  } catch (const ETcpError& e) {
    EXPECT_NE(std::string(e.what()).find("aborted"), std::string::npos) << e.what();
  }
  cutter.join();
  EXPECT_TRUE(client.Aborted());
  // An aborted client stays so: it sends nothing more and does not connect again.
  EXPECT_THROW(client.WriteLine("more"), ETcpError);
  EXPECT_THROW(client.Connect("127.0.0.1", server.Port()), ETcpError);
}

}  // namespace
}  // namespace quorin
