// A loopback TCP server for tests of line-based feeds: listens on 127.0.0.1 at a free port,
// serves one connection after another, reads each request until the test's completeness
// check holds, records it, and answers with the next scripted bytes (the last script repeats).
// An answer may hold the connection open afterwards, as a server that hangs. Its waits on a
// client are bounded: a request that never completes, or a hanging answer that the client
// never cuts, fails the running test (named, with what was waited for) and the connection
// is closed, so that the client under test ends instead of hanging the run.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace quorin::test {

struct TScriptedAnswer {
  std::string Bytes;
  bool Hang = false;  // keep the connection open until the client closes it
};

// How long the server waits for a client's complete request, and for a client to cut a
// hanging answer.
inline constexpr std::chrono::milliseconds LoopbackRequestBound{30000};
inline constexpr std::chrono::milliseconds LoopbackHangBound{60000};

class LoopbackTcpServer {
 public:
  using Complete = std::function<bool(const std::string&)>;

  explicit LoopbackTcpServer(Complete complete = [](const std::string& r) { return r.find("\r\n") != std::string::npos; })
      : complete_(std::move(complete)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
      throw std::runtime_error("loopback server: cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackTcpServer() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(listen_);
    ::close(stop_);
  }
  LoopbackTcpServer(const LoopbackTcpServer&) = delete;
  LoopbackTcpServer& operator=(const LoopbackTcpServer&) = delete;

  void SetAnswers(std::vector<TScriptedAnswer> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
  }
  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  enum TWait { Readable, Stopped, RanOut };
  using TDeadline = std::chrono::steady_clock::time_point;
  static TDeadline After(std::chrono::milliseconds bound) { return std::chrono::steady_clock::now() + bound; }
  // Waits until fd is readable, the server is told to stop, or the deadline (when given).
  TWait WaitReadable(int fd, const TDeadline* deadline = nullptr) {
    for (;;) {
      int wait = -1;
      if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return RanOut;
        wait = static_cast<int>(left.count());
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, wait) < 0) continue;
      if (fds[1].revents) return Stopped;
      if (fds[0].revents) return Readable;
    }
  }
  static void Fail(const std::string& what) {
    ADD_FAILURE() << CurrentTestName() << ": loopback server " << what;
  }
  void Serve() {
    for (int index = 0;; ++index) {
      if (WaitReadable(listen_) != Readable) return;
      int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      bool stopped = false;
      bool ranOut = false;
      const TDeadline requestDeadline = After(LoopbackRequestBound);
      while (!complete_(request) && request.size() < (1u << 20)) {
        TWait w = WaitReadable(c, &requestDeadline);
        if (w != Readable) {
          stopped = w == Stopped;
          ranOut = w == RanOut;
          break;
        }
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      if (ranOut)
        Fail("waited " + std::to_string(LoopbackRequestBound.count()) + " ms for a complete request; got \"" +
             request.substr(0, 200) + "\"");
      TScriptedAnswer answer;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (!answers_.empty()) answer = answers_[std::min<std::size_t>(index, answers_.size() - 1)];
      }
      if (!stopped && !ranOut) {
        std::size_t done = 0;
        while (done < answer.Bytes.size()) {
          ssize_t n = ::send(c, answer.Bytes.data() + done, answer.Bytes.size() - done, MSG_NOSIGNAL);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        if (answer.Hang) {
          // Until the client goes away or the test ends, within the bound.
          const TDeadline hangDeadline = After(LoopbackHangBound);
          for (;;) {
            TWait w = WaitReadable(c, &hangDeadline);
            if (w == RanOut)
              Fail("held a hanging answer " + std::to_string(LoopbackHangBound.count()) +
                   " ms and the client never cut it");
            if (w != Readable || ::recv(c, buf, sizeof buf, 0) <= 0) {
              stopped = w == Stopped;
              break;
            }
          }
        }
      }
      ::close(c);
      if (stopped) return;
    }
  }

  Complete complete_;
  int listen_ = -1;
  int stop_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<TScriptedAnswer> answers_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace quorin::test
