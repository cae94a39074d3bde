// A loopback stream server for the live-quote tests: serves one connection after another,
// reads each request up to its empty line, records it, and sends its answer in two writes cut
// at the offset the test set, with a pause between them, so that the client receives the
// stream in two reads; then it closes the connection (or holds it open when told to).
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorin::test {

class SplitStreamServer {
 public:
  SplitStreamServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
      throw std::runtime_error("split stream server: cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SplitStreamServer() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(listen_);
    ::close(stop_);
  }
  SplitStreamServer(const SplitStreamServer&) = delete;
  SplitStreamServer& operator=(const SplitStreamServer&) = delete;

  // The bytes of every answer, the offset of the cut, and whether the connection stays open.
  void SetAnswer(std::string bytes, std::size_t cut, bool hold) {
    std::lock_guard lock(mutex_);
    bytes_ = std::move(bytes);
    cut_ = cut;
    hold_ = hold;
  }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  bool WaitReadable(int fd, int timeoutMs = -1) {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
      int r = ::poll(fds, 2, timeoutMs);
      if (r < 0) continue;
      if (fds[1].revents) return false;
      return r > 0;
    }
  }
  static void SendAll(int c, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(c, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void Serve() {
    for (;;) {
      if (!WaitReadable(listen_)) return;
      int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::string request;
      char buf[4096];
      bool stopped = false;
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < (1u << 16)) {
        if (!WaitReadable(c)) {
          stopped = true;
          break;
        }
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      std::string bytes;
      std::size_t cut = 0;
      bool hold = false;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        bytes = bytes_;
        cut = std::min(cut_, bytes_.size());
        hold = hold_;
      }
      if (!stopped) {
        SendAll(c, bytes.substr(0, cut));
        // The pause lets the first part arrive as a read of its own.
        WaitReadable(c, 20);
        SendAll(c, bytes.substr(cut));
        if (hold) {
          while (WaitReadable(c) && ::recv(c, buf, sizeof buf, 0) > 0) {
          }
        }
      }
      ::close(c);
      if (stopped) return;
    }
  }

  int listen_ = -1;
  int stop_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::string bytes_;
  std::size_t cut_ = 0;
  bool hold_ = false;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace quorin::test
