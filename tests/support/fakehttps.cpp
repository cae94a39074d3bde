/*
 * Serves recorded requests over TLS with certificates made in memory, so the tests need no key
 * files. One authority signs the server's certificate, and a second, unrelated authority lets a
 * test check that a client refuses the server. The server starts on a free port and returns from
 * its constructor once it is running; requests are recorded and answered through the test's
 * handler under a mutex. A scoped trust object hands an authority's PEM text to the program's HTTP
 * client and puts the earlier setting back at its end.
 */
#include "tests/support/fakehttps.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/http.h"

namespace quorin::test {

namespace {

// Lets unique_ptr release OpenSSL objects with their own free functions, also when a failed Check
// throws halfway.
struct TKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TCertFree {
  void operator()(X509* x) const { X509_free(x); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCert = std::unique_ptr<X509, TCertFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

TKey NewKey() {
  TKey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "no key");
  return key;
}

// A certificate for key, valid from an hour ago for a day, signed by the issuer (itself when
// the issuer is null).
TCert NewCertificate(EVP_PKEY* key, const char* commonName, bool authority, long serial, X509* issuer,
                     EVP_PKEY* issuerKey) {
  TCert cert(X509_new());
  Check(cert != nullptr, "no certificate");
  X509* x = cert.get();
  // The field counts from zero, so 2 means X.509 version 3, the version that allows the extensions
  // added below.
  Check(X509_set_version(x, 2) == 1, "version");
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  // Offsets in seconds from now: -3600 is an hour ago, which tolerates small clock differences,
  // and 86400 is a day ahead.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  Check(X509_set_pubkey(x, key) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate takes its own subject as issuer, so the subject name must be filled
  // in before this step.
  Check(X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1, "issuer");
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The extension builder takes issuer and subject from this context; for a self-signed
  // certificate both are the same.
  X509V3_set_ctx(&ctx, issuer != nullptr ? issuer : x, x, nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(e != nullptr, value);
    // X509_add_ext stores a copy, so the extension made here is still ours and is freed on the
    // next line.
    X509_add_ext(x, e, -1);
    X509_EXTENSION_free(e);
  };
  if (authority) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add(NID_basic_constraints, "CA:FALSE");
    add(NID_key_usage, "critical,digitalSignature");
    add(NID_ext_key_usage, "serverAuth");
    add(NID_subject_alt_name, "IP:127.0.0.1");
  }
  // Signing comes last because the signature covers every field and extension set above. With no
  // issuer key the certificate signs itself.
  Check(X509_sign(x, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signature");
  return cert;
}

std::string Pem(X509* x) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The data pointer refers to memory inside the BIO, so the text is copied with its length before
  // the BIO is freed.
  std::string pem(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return pem;
}

// The authorities and the server's certificate, made once for the whole test program.
struct TTestPki {
  TKey CaKey, ServerKey, StrangerKey;
  TCert Ca, Server, Stranger;
  std::string CaPem, StrangerPem;
  TTestPki() {
    CaKey = NewKey();
    Ca = NewCertificate(CaKey.get(), "Quorin Test Authority", true, 1, nullptr, nullptr);
    ServerKey = NewKey();
    // Signed with the authority's key, so Ca and CaKey must exist first. A client that trusts
    // CaPem can verify this certificate.
    Server = NewCertificate(ServerKey.get(), "127.0.0.1", false, 2, Ca.get(), CaKey.get());
    StrangerKey = NewKey();
    // This authority did not sign the server's certificate, so a client that trusts it alone must
    // reject the connection.
    Stranger = NewCertificate(StrangerKey.get(), "Quorin Stranger Authority", true, 3, nullptr, nullptr);
    CaPem = Pem(Ca.get());
    StrangerPem = Pem(Stranger.get());
  }
};

TTestPki& Pki() {
  // A function static is made on first use and just once, even when several threads ask. All
  // servers of the program thus share one authority, and its PEM text fits each of them.
  static TTestPki pki;
  return pki;
}

}  // namespace

struct FakeHttpsServer::Impl {
  Impl() : server(Pki().Server.get(), Pki().ServerKey.get()) {}
  httplib::SSLServer server;
  std::thread thread;
  mutable std::mutex mutex;
  Handler handler;
  std::vector<TRecordedRequest> requests;
};

FakeHttpsServer::FakeHttpsServer() : impl_(std::make_unique<Impl>()) {
  // The SSL server reports a bad certificate or key through is_valid() instead of throwing, so it
  // is asked before a port is bound.
  if (!impl_->server.is_valid()) throw std::runtime_error("fake https server: no TLS context");
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    TRecordedRequest r;
    r.Method = req.method;
    r.Path = req.path;
    std::size_t q = req.target.find('?');
    if (q != std::string::npos) r.Query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.params) r.Params[k] = v;
    for (const auto& [k, v] : req.headers) r.Headers[k] = v;
    r.Body = req.body;
    Handler h;
    {
      std::lock_guard lock(impl_->mutex);
      impl_->requests.push_back(r);
      // A copy is taken under the lock and called after it is released, so the handler may use
      // this object's locking methods.
      h = impl_->handler;
    }
    TFakeAnswer a = h ? h(r) : TFakeAnswer{404, "", "text/plain"};
    res.status = a.Status;
    res.set_content(a.Body, a.ContentType.c_str());
  };
  impl_->server.Get(".*", serve);
  impl_->server.Post(".*", serve);
  // The port is bound before the thread starts, so port_ is final by the time HostPort() can be
  // called.
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake https server: no port");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl_->server.is_running()) {
    if (std::chrono::steady_clock::now() > limit) {
      // The listening thread must be joined before the throw, or its end takes the process.
      impl_->server.stop();
      impl_->thread.join();
      throw std::runtime_error("fake https server: did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeHttpsServer::~FakeHttpsServer() {
  // The thread runs inside impl_->server, so it must be stopped and joined before impl_ is
  // destroyed.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void FakeHttpsServer::SetHandler(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

std::string FakeHttpsServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<TRecordedRequest> FakeHttpsServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Needs no running server: the first call makes the certificates if nothing has yet.
std::string FakeHttpsServer::CaPem() { return Pki().CaPem; }

std::string FakeHttpsServer::StrangerCaPem() { return Pki().StrangerPem; }

// The earlier provider is read before the body replaces it. The new one owns the PEM text and
// returns a copy at each call, so the caller's string need not live on.
TScopedTestTrust::TScopedTestTrust(std::string pem) : previous_(ExtraTrustedCertificates.Get()) {
  ExtraTrustedCertificates = [pem = std::move(pem)] { return pem; };
}

TScopedTestTrust::~TScopedTestTrust() {
  // Nested scopes must end in reverse order, as each restores what it found. An empty earlier
  // provider is put back as null.
  if (previous_) ExtraTrustedCertificates = previous_;
  else ExtraTrustedCertificates = nullptr;
}

}  // namespace quorin::test
