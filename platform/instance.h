// The single-instance guard: an exclusive lock on a file in the user's runtime folder marks the
// running instance, and a local socket beside it, on which that instance listens, lets a second
// start ask it to bring its main window to the front. The lock goes with the process, so a
// crashed instance never blocks the next start.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace quorin {

// The folder the guard's files live in: $XDG_RUNTIME_DIR when it is a folder of this user,
// otherwise /tmp/<name>-<uid>, created with mode 0700 (refused when it is someone else's or a
// link). "" when no safe folder can be had.
std::string InstanceRuntimeFolder(const std::string& name);

class TInstanceGuard {
 public:
  // folder "" = InstanceRuntimeFolder(name). Nothing is taken before Acquire.
  explicit TInstanceGuard(std::string name = "Quorin", std::string folder = "");
  ~TInstanceGuard();  // stops listening, removes the socket, drops the lock
  TInstanceGuard(const TInstanceGuard&) = delete;
  TInstanceGuard& operator=(const TInstanceGuard&) = delete;

  enum class TAcquire {
    Acquired,  // this is the one instance; the socket listens
    Running,   // another instance holds the lock
    Failed,    // no lock could be had (folder or file unusable)
  };
  // Takes the lock and starts listening. Requests that arrive are handed to the main thread
  // (MainThreadExecutor::Post) and call onBringToFront there.
  TAcquire Acquire(std::function<void()> onBringToFront);
  // Asks the instance holding the lock to come to the front; true when it confirmed.
  bool SignalRunning() const;

  bool Held() const { return lockFd_ >= 0; }
  const std::string& LockPath() const { return lockPath_; }
  const std::string& SocketPath() const { return socketPath_; }

 private:
  void Listen();
  void Serve(int client);
  void StopListening();

  std::string lockPath_, socketPath_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::function<void()> onBringToFront_;
  std::thread listener_;
};

}  // namespace quorin
