// A real Secret Service for tests: a private D-Bus session bus (dbus-daemon) and a
// gnome-keyring-daemon on it, whose keyrings live in a temporary folder and whose login
// keyring is unlocked with a fixed test password. The process's environment points at that
// bus for the rest of its life (libsecret connects once), so a test binary starts one
// service and may restart only the keyring daemon, to show what lasts across runs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/secrets.h"

namespace quorin::test {

class TPrivateSecretService {
 public:
  // Starts the bus and the keyring; Started() says whether both came up.
  TPrivateSecretService() {
    root_ = std::filesystem::temp_directory_path() / ("quorin-keyring-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "data");
    std::filesystem::create_directories(root_ / "run");
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ::unsetenv("DISPLAY");  // no X11 autolaunch of another bus
    if (!StartBus()) return;
    started_ = StartKeyring();
  }
  ~TPrivateSecretService() {
    DisconnectSecretService();
    StopKeyring();
    if (busPid_ > 0) {
      ::kill(busPid_, SIGTERM);
      ::waitpid(busPid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TPrivateSecretService(const TPrivateSecretService&) = delete;
  TPrivateSecretService& operator=(const TPrivateSecretService&) = delete;

  bool Started() const { return started_; }
  const std::filesystem::path& KeyringFolder() const { return root_; }

  // Ends the keyring daemon and starts a new one on the same keyrings (a new session).
  bool RestartKeyring() {
    DisconnectSecretService();
    StopKeyring();
    started_ = StartKeyring();
    return started_;
  }
  // Ends the keyring daemon: the bus stays, with no Secret Service on it.
  void StopKeyring() {
    if (keyringPid_ <= 0) return;
    ::kill(keyringPid_, SIGTERM);
    ::waitpid(keyringPid_, nullptr, 0);
    keyringPid_ = -1;
    // The name leaves the bus with the daemon; wait (bounded) until it has.
    for (int i = 0; i < 200 && SecretServiceReachableNow(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  // Only a running owner counts here, not a service the bus could start.
  static bool SecretServiceReachableNow() {
    std::string out = Run("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                          "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null");
    return out.find("boolean true") != std::string::npos;
  }
  static std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
      ::pclose(p);
    }
    return out;
  }
  bool StartBus() {
    // The bus started here has no service files of its own beyond the system's; the keyring
    // is started by hand below, so activation plays no part.
    std::string out = Run("dbus-daemon --session --fork --print-address=1 --print-pid=1");
    std::size_t nl = out.find('\n');
    if (nl == std::string::npos) return false;
    std::string address = out.substr(0, nl);
    busPid_ = std::atoi(out.c_str() + nl + 1);
    if (address.empty() || busPid_ <= 0) return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }
  bool StartKeyring() {
    int in[2];
    if (::pipe(in) != 0) return false;
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::close(in[0]);
      ::close(in[1]);
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    const char password[] = "quorin-test";
    [[maybe_unused]] ssize_t n = ::write(in[1], password, sizeof password - 1);
    ::close(in[1]);
    keyringPid_ = pid;
    for (int i = 0; i < 500; ++i) {  // at most 5 s for the daemon to take its name
      if (SecretServiceReachableNow()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::filesystem::path root_;
  pid_t busPid_ = -1;
  pid_t keyringPid_ = -1;
  bool started_ = false;
};

}  // namespace quorin::test
