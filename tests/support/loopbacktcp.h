// A loopback TCP server for tests of line-based feeds: listens on 127.0.0.1 at a free port,
// serves one connection after another, reads each request until the test's completeness
// check holds, records it, and answers with the next scripted bytes (the last script repeats).
// An answer may hold the connection open afterwards, as a server that hangs.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorin::test {

struct TScriptedAnswer {
  std::string Bytes;
  bool Hang = false;  // keep the connection open until the client closes it
};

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
  // False when the server is told to stop.
  bool WaitReadable(int fd) {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return false;
      if (fds[0].revents) return true;
    }
  }
  void Serve() {
    for (int index = 0;; ++index) {
      if (!WaitReadable(listen_)) return;
      int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      bool stopped = false;
      while (!complete_(request) && request.size() < (1u << 20)) {
        if (!WaitReadable(c)) {
          stopped = true;
          break;
        }
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      TScriptedAnswer answer;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (!answers_.empty()) answer = answers_[std::min<std::size_t>(index, answers_.size() - 1)];
      }
      if (!stopped) {
        std::size_t done = 0;
        while (done < answer.Bytes.size()) {
          ssize_t n = ::send(c, answer.Bytes.data() + done, answer.Bytes.size() - done, MSG_NOSIGNAL);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        if (answer.Hang) {
          // Until the client goes away or the test ends.
          while (WaitReadable(c) && ::recv(c, buf, sizeof buf, 0) > 0) {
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
