// A plain TCP client over POSIX sockets for the line-based feeds. Blocking calls wait on the
// socket and on a wake-up descriptor together, so that another thread can cut a connect or a
// read that hangs (Abort) without closing the descriptor under the reader's feet.
#pragma once

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorin {

// Connection refused or lost, a timeout, an abort, or an answer past its size limit.
class ETcpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTcpClient {
 public:
  TTcpClient();
  ~TTcpClient();
  TTcpClient(const TTcpClient&) = delete;
  TTcpClient& operator=(const TTcpClient&) = delete;

  // Resolves host and connects within timeoutMs (0: no limit). Throws ETcpError.
  void Connect(const std::string& host, int port, int timeoutMs = 15000);
  bool Connected() const;
  // Closes the connection; the client may connect again. Owner thread only.
  void Disconnect();

  // Limit for each later read (0: wait until data, the end of the stream or an abort).
  void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }
  // Longest line ReadLine accepts before it gives up (protects against endless lines).
  void SetMaxLineLength(std::size_t n) { maxLine_ = n; }

  // Sends all bytes. Throws ETcpError.
  void Write(std::string_view bytes);
  // Sends text followed by CR LF.
  void WriteLine(std::string_view text);
  // The next line without its LF and a CR before it. At the end of the stream a last
  // unterminated line is returned first; after that ReadLine returns false. Throws ETcpError
  // on a timeout, an abort, an error or a line longer than the limit.
  bool ReadLine(std::string& line);
  // Up to max bytes as soon as any are there; "" at the end of the stream. Throws ETcpError.
  std::string Read(std::size_t max);

  // Any thread: makes the blocked call and every later one fail at once, for the rest of
  // this client's life (a new connection takes a new client).
  void Abort();
  bool Aborted() const { return aborted_.load(); }

 private:
  // Waits until the socket is ready for events (POLLIN/POLLOUT); throws on abort or timeout.
  void WaitFor(short events, int timeoutMs, const char* what);
  bool FillBuffer();  // false at the end of the stream

  int fd_ = -1;
  int wake_ = -1;  // eventfd written by Abort
  std::atomic<bool> aborted_{false};
  int readTimeoutMs_ = 0;
  std::size_t maxLine_ = 1 << 20;
  std::string buffer_;
  std::size_t bufferPos_ = 0;
  bool eof_ = false;
};

}  // namespace quorin
