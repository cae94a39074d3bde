/*
 * A TCP client whose calls block the caller although its socket is non-blocking: whenever the
 * socket is not ready, WaitFor polls it together with an eventfd, so that Abort can end the wait
 * from another thread. Connect tries each resolved address in turn. Received bytes collect in
 * buffer_, with bufferPos_ marking what was already handed out, and ReadLine and Read both take
 * from there, so the two can be mixed. Failures are thrown as ETcpError.
 */
#include "platform/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstring>

namespace quorin {

namespace {

std::string ErrnoText(int e) { return std::string(std::strerror(e)); }

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Clamped to 0 because poll takes a negative time as no limit. Fractions are cut, so 0.9 ms left
  // counts as 0.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

TTcpClient::TTcpClient() {
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw ETcpError("cannot create the wake-up descriptor: " + ErrnoText(errno));
}

TTcpClient::~TTcpClient() {
  Disconnect();
  if (wake_ >= 0) ::close(wake_);
}

bool TTcpClient::Connected() const { return fd_ >= 0; }

void TTcpClient::Disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Unread bytes go too, so the next connection does not begin with leftovers of this one. The
  // aborted flag stays set.
  buffer_.clear();
  bufferPos_ = 0;
  eof_ = false;
}

void TTcpClient::Abort() {
  // Set before the write, so a thread woken by the descriptor finds the flag already true.
  aborted_.store(true);
  std::uint64_t one = 1;
  // The descriptor stays readable from now on, so every later wait ends at once.
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

void TTcpClient::WaitFor(short events, int timeoutMs, const char* what) {
  // Fixed once, so interruptions do not extend the wait: with 1000 ms and a signal after 400, the
  // next poll gets about 600. A timeout of 0 or less waits without limit.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (aborted_.load()) throw ETcpError(std::string(what) + ": aborted");
    pollfd fds[2] = {{fd_, events, 0}, {wake_, POLLIN, 0}};
    int wait = timeoutMs > 0 ? RemainingMs(deadline) : -1;
    if (timeoutMs > 0 && wait == 0) throw ETcpError(std::string(what) + ": timed out");
    int r = ::poll(fds, 2, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw ETcpError(std::string(what) + ": " + ErrnoText(errno));
    }
    // Checked before the socket, so an abort wins even when data is ready.
    if (fds[1].revents != 0 || aborted_.load()) throw ETcpError(std::string(what) + ": aborted");
    if (r == 0) throw ETcpError(std::string(what) + ": timed out");
    if (fds[0].revents != 0) return;  // ready, or an error the next call reports
  }
}

void TTcpClient::Connect(const std::string& host, int port, int timeoutMs) {
  Disconnect();
  if (aborted_.load()) throw ETcpError("connect: aborted");
  if (host.empty() || port < 1 || port > 65535) throw ETcpError("connect: no address");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (gai != 0) throw ETcpError("connect to " + host + ": " + ::gai_strerror(gai));
  std::string lastError = "no address";
  for (addrinfo* a = list; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      lastError = ErrnoText(errno);
      continue;
    }
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r < 0 && errno != EINPROGRESS) {
      lastError = ErrnoText(errno);
      ::close(fd);
      continue;
    }
    // Set before the connection stands, because WaitFor polls fd_; on failure Disconnect closes it
    // through the same field.
    fd_ = fd;
    try {
      if (r < 0) {
        // Each address gets the full timeout: three silent addresses at 5000 ms take about 15
        // seconds.
        WaitFor(POLLOUT, timeoutMs, "connect");
        // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) throw ETcpError("connect to " + host + ": " + ErrnoText(err));
      }
    } catch (const ETcpError& e) {
      Disconnect();
      lastError = e.what();
      // An abort ends the whole search, while any other failure moves on to the next address.
      if (aborted_.load()) break;
      continue;
    }
    ::freeaddrinfo(list);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return;
  }
  ::freeaddrinfo(list);
  throw ETcpError("connect to " + host + ":" + service + ": " + lastError);
}

void TTcpClient::Write(std::string_view bytes) {
  // An aborted client sends nothing more, even when the socket would take it at once.
  if (aborted_.load()) throw ETcpError("write: aborted");
  if (fd_ < 0) throw ETcpError("write: not connected");
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Every wait starts a new timeout, so the limit applies to a stall and not to the whole
        // write.
        WaitFor(POLLOUT, readTimeoutMs_, "write");
        continue;
      }
      throw ETcpError("write: " + ErrnoText(errno));
    }
    // send may take only part: after 6000 of 10000 bytes the next round sends the remaining 4000.
    done += static_cast<std::size_t>(n);
  }
}

void TTcpClient::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

bool TTcpClient::FillBuffer() {
  if (fd_ < 0) throw ETcpError("read: not connected");
  if (eof_) return false;
  if (bufferPos_ > 0) {
    // Drops the bytes already handed out and shifts the rest to the front, so positions found in
    // buffer_ earlier are no longer valid.
    buffer_.erase(0, bufferPos_);
    bufferPos_ = 0;
  }
  char chunk[4096];
  for (;;) {
    WaitFor(POLLIN, readTimeoutMs_, "read");
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      throw ETcpError("read: " + ErrnoText(errno));
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

bool TTcpClient::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    std::size_t lf = buffer_.find('\n', bufferPos_);
    if (lf != std::string::npos) {
      std::size_t end = lf;
      // For "ab\r\ncd" lf is 3 and end becomes 2: the line is "ab" and reading goes on at 4, with
      // "cd".
      if (end > bufferPos_ && buffer_[end - 1] == '\r') --end;
      if (end - bufferPos_ > maxLine_) throw ETcpError("read: line too long");
      line.assign(buffer_, bufferPos_, end - bufferPos_);
      bufferPos_ = lf + 1;
      return true;
    }
    // The extra 1 leaves room for a '\r' whose '\n' has not arrived yet.
    if (buffer_.size() - bufferPos_ > maxLine_ + 1) throw ETcpError("read: line too long");
    if (!FillBuffer()) {
      // At the end of the stream a last line without '\n' is still returned; only the call after
      // it gives false.
      if (bufferPos_ >= buffer_.size()) return false;
      line.assign(buffer_, bufferPos_, std::string::npos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      bufferPos_ = buffer_.size();
      return true;
    }
  }
}

std::string TTcpClient::Read(std::size_t max) {
  // Waits only when nothing is buffered, and may return fewer than max bytes. With max above 0, an
  // empty result means the peer closed the stream.
  if (bufferPos_ >= buffer_.size() && !FillBuffer()) return "";
  std::size_t n = std::min(max, buffer_.size() - bufferPos_);
  std::string out(buffer_, bufferPos_, n);
  bufferPos_ += n;
  return out;
}

}  // namespace quorin
