// The HTTP client the downloads, the snapshot polling and the other web services go through
// (libcurl underneath, used from worker threads). Every host is a setting; nothing here
// knows a service.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/seams.h"

namespace quorin {

struct THttpRequest {
  std::string Method = "GET";  // "GET" or "POST"
  std::string Url;             // full URL, e.g. "http://127.0.0.1:8080/table.csv?s=IBM"
  std::string Body;            // POST body
  std::string ContentType;     // POST content type
  std::string UserAgent;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string User, Password;  // basic authentication when User is not empty
  std::string ProxyHost;       // no proxy when empty
  int ProxyPort = 0;
  int ConnectTimeoutMs = 15000;
  int TimeoutMs = 60000;  // whole transfer
  const std::atomic<bool>* Abort = nullptr;  // set by the owner to end the transfer early
};

struct THttpResponse {
  int Status = 0;     // HTTP status; 0 when no answer arrived
  std::string Body;
  std::string Error;  // why the transfer failed ("" when an answer arrived)
  bool Ok() const { return Error.empty() && Status >= 200 && Status < 300; }
};

// Performs the request; never throws. Certificates are checked for HTTPS.
THttpResponse HttpExecute(const THttpRequest& request);

// Certificate authorities trusted beside the system's, as PEM text. Only tests set it, for
// their loopback HTTPS services that carry certificates of their own; the program never does,
// and no setting or file reaches it. Certificate checks stay on either way.
extern TSeam<std::string()> ExtraTrustedCertificates;

// Percent-encoding of a query value (letters, digits and "-_.~" kept).
std::string UrlEncode(const std::string& text);

}  // namespace quorin
