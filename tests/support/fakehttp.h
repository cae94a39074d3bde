// A loopback HTTP server for tests: listens on 127.0.0.1 at a free port, answers every
// request with the handler the test sets, and records what it received.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorin::test {

struct TRecordedRequest {
  std::string Method;
  std::string Path;                           // without the query
  std::string Query;                          // the raw query text after "?"
  std::map<std::string, std::string> Params;  // decoded query parameters
  std::map<std::string, std::string> Headers;
  std::string Body;
};

struct TFakeAnswer {
  int Status = 200;
  std::string Body;
  std::string ContentType = "text/plain";
};

class FakeHttpServer {
 public:
  using Handler = std::function<TFakeAnswer(const TRecordedRequest&)>;
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  void SetHandler(Handler handler);
  int Port() const { return port_; }
  // "127.0.0.1:<port>", the form the service settings take.
  std::string HostPort() const;
  std::vector<TRecordedRequest> Requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace quorin::test
