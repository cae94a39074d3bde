// A loopback HTTPS server for tests: a throwaway certificate authority, made when the first
// server starts, signs a certificate for 127.0.0.1; the server answers every request with the
// handler the test sets and records what it received. A client trusts the server only after
// the test has handed CaPem() to the HTTP layer (ExtraTrustedCertificates): certificate
// checks stay on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fakehttp.h"

namespace quorin::test {

class FakeHttpsServer {
 public:
  using Handler = std::function<TFakeAnswer(const TRecordedRequest&)>;
  FakeHttpsServer();
  ~FakeHttpsServer();
  FakeHttpsServer(const FakeHttpsServer&) = delete;
  FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

  void SetHandler(Handler handler);
  int Port() const { return port_; }
  // "127.0.0.1:<port>", the form the service settings take.
  std::string HostPort() const;
  std::vector<TRecordedRequest> Requests() const;

  // The authority that signed the server's certificate (PEM), the same for every server of
  // the test program.
  static std::string CaPem();
  // A second authority that signed nothing of this server: trusting it alone must fail.
  static std::string StrangerCaPem();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// Trusts an authority (the test authority unless told otherwise; "" for none beside the
// system's) for as long as it lives, then puts back what was trusted before.
class TScopedTestTrust {
 public:
  explicit TScopedTestTrust(std::string pem = FakeHttpsServer::CaPem());
  ~TScopedTestTrust();
  TScopedTestTrust(const TScopedTestTrust&) = delete;
  TScopedTestTrust& operator=(const TScopedTestTrust&) = delete;

 private:
  std::function<std::string()> previous_;
};

}  // namespace quorin::test
