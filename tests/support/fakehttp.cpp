/*
 * Runs an HTTP server on a thread of its own and turns each GET or POST into a record that the
 * test can read back. The constructor binds a free port, starts the listening thread and returns
 * once the server runs, so a client may connect at once. The request callback stores the record
 * and then asks the test's handler for the answer, or gives 404 when none is set. Handler and
 * records are shared between server and test threads under one mutex.
 */
#include "tests/support/fakehttp.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace quorin::test {

// The mutex guards handler and requests. The server and thread are handled by the constructor and
// destructor alone.
struct FakeHttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  Handler handler;
  std::vector<TRecordedRequest> requests;
};

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>()) {
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    TRecordedRequest r;
    r.Method = req.method;
    r.Path = req.path;
    // The target still holds the raw query: "/q?a=1%202" gives Path "/q" and Query "a=1%202",
    // while Params holds the decoded value. A repeated name keeps its last value, as Params is a
    // map.
    std::size_t q = req.target.find('?');
    if (q != std::string::npos) r.Query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.params) r.Params[k] = v;
    for (const auto& [k, v] : req.headers) r.Headers[k] = v;
    r.Body = req.body;
    Handler h;
    {
      std::lock_guard lock(impl_->mutex);
      // Recorded before the answer is made, so a client that has its answer can already find its
      // request in Requests().
      impl_->requests.push_back(r);
      // The handler is copied under the lock and called outside it, so it may itself call
      // Requests() or SetHandler() without a deadlock, and a slow one does not block other
      // requests.
      h = impl_->handler;
    }
    TFakeAnswer a = h ? h(r) : TFakeAnswer{404, "", "text/plain"};
    res.status = a.Status;
    res.set_content(a.Body, a.ContentType.c_str());
  };
  impl_->server.Get(".*", serve);
  impl_->server.Post(".*", serve);
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server: no port");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!impl_->server.is_running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      impl_->server.stop();
      // Destroying a std::thread that is still joinable ends the process, so it is joined before
      // the throw.
      impl_->thread.join();
      throw std::runtime_error("fake server: not listening after 30 s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeHttpServer::~FakeHttpServer() {
  // Stopping makes listen_after_bind return, without which the join would wait forever. Only then
  // may Impl be freed, since the callback uses it.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void FakeHttpServer::SetHandler(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

std::string FakeHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<TRecordedRequest> FakeHttpServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy made under the lock, so the caller can walk it while more requests arrive.
  return impl_->requests;
}

}  // namespace quorin::test

#if defined(__SANITIZE_THREAD__)
// Debian's compiled cpp-httplib is not built for ThreadSanitizer: its worker threads' string
// copies show up as races whenever two requests are served at once. Only frames inside that
// library are silenced; the program's own code stays checked.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
#endif
