/*
 * Makes one process the running instance by a file lock and answers later starts over a local
 * socket beside the lock file. Acquire takes the lock first, then sets up the socket and starts a
 * thread that polls it together with a stop pipe. That thread hands a valid request to the main
 * thread and confirms it; SignalRunning is the other end of the exchange. The destructor goes the
 * other way: thread, descriptors and socket file first, the lock last.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/executor.h"

namespace quorin {

namespace {

constexpr char RaiseRequest[] = "raise\n";
constexpr char RaiseAnswer[] = "ok\n";
constexpr int ServeTimeoutMs = 2000;

// A folder of ours that nobody else may write into.
bool PrivateFolder(const std::string& path) {
  // lstat does not follow a link, so a link to a folder is refused; 022 are the write bits of
  // group and others.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

// The peer of a local socket runs as this user.
bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

void SetTimeouts(int fd, int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One short line; the peer gets no chance to make us read more than the buffer.
std::string ReceiveLine(int fd) {
  char buffer[32];
  std::string line;
  while (line.size() < sizeof(buffer)) {
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer) - line.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // After a timeout or a close the part received so far is returned; the callers compare with
    // the whole line, so a part is no match.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
    if (line.find('\n') != std::string::npos) break;
  }
  return line;
}

}  // namespace

std::string InstanceRuntimeFolder(const std::string& name) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && PrivateFolder(xdg)) {
    std::string folder = xdg;
    if (folder.back() != '/') folder += '/';
    return folder;
  }
  const std::string folder = "/tmp/" + name + "-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  return PrivateFolder(folder) ? folder + "/" : "";
}

TInstanceGuard::TInstanceGuard(std::string name, std::string folder) {
  if (folder.empty()) folder = InstanceRuntimeFolder(name);
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  lockPath_ = folder + name + ".lock";
  socketPath_ = folder + name + ".sock";
}

TInstanceGuard::~TInstanceGuard() {
  // Runs while the lock is still held, so the socket file it removes cannot be one that a new
  // instance has just made.
  StopListening();
  if (lockFd_ >= 0) ::close(lockFd_);  // the lock goes with the descriptor
}

TInstanceGuard::TAcquire TInstanceGuard::Acquire(std::function<void()> onBringToFront) {
  // A second call changes nothing and keeps the first callback.
  if (lockFd_ >= 0) return TAcquire::Acquired;
  if (lockPath_.empty()) return TAcquire::Failed;
  const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return TAcquire::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close can change it.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? TAcquire::Running : TAcquire::Failed;
  }
  lockFd_ = fd;
  onBringToFront_ = std::move(onBringToFront);

  // Only the lock holder gets here, so a socket file left by a crashed instance can go.
  sockaddr_un address{};
  if (!SocketAddress(socketPath_, address)) return TAcquire::Acquired;
  ::unlink(socketPath_.c_str());
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return TAcquire::Acquired;
  if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listenFd_, 4) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    // Still the one instance; a second start just cannot bring this one to the front.
    ::close(listenFd_);
    listenFd_ = -1;
    return TAcquire::Acquired;
  }
  // Started last, as Listen reads the descriptors and Serve the callback without a lock.
  listener_ = std::thread([this] { Listen(); });
  return TAcquire::Acquired;
}

void TInstanceGuard::Listen() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    ::close(client);
  }
}

void TInstanceGuard::Serve(int client) {
  if (!PeerIsUs(client)) return;
  // Clients are served one at a time, so without the limit a silent one would hold up both later
  // requests and StopListening.
  SetTimeouts(client, ServeTimeoutMs);
  if (ReceiveLine(client) != RaiseRequest) return;
  if (onBringToFront_) MainThreadExecutor::Instance().Post(onBringToFront_);
  // The answer says that the request was handed over, not that the window is already in front.
  SendAll(client, RaiseAnswer, sizeof(RaiseAnswer) - 1);
}

void TInstanceGuard::StopListening() {
  if (listener_.joinable()) {
    const char stop = 1;
    // poll waits without a time limit, so this byte is what wakes the thread; the descriptors may
    // be closed only after the join.
    while (::write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    listener_.join();
  }
  for (int& fd : stopPipe_)
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  // Only an instance that listened removes the socket file; one that did not get the lock would
  // otherwise delete that of the running instance.
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(socketPath_.c_str());
  }
}

bool TInstanceGuard::SignalRunning() const {
  sockaddr_un address{};
  if (!SocketAddress(socketPath_, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SetTimeouts(fd, ServeTimeoutMs);
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 && PeerIsUs(fd) &&
            SendAll(fd, RaiseRequest, sizeof(RaiseRequest) - 1) && ReceiveLine(fd) == RaiseAnswer;
  ::close(fd);
  return ok;
}

}  // namespace quorin
