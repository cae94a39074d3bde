/*
 * Runs one blocking HTTP transfer per call through libcurl and reports failures as text in the
 * response instead of throwing. Perform checks the request, sets up a fresh handle, runs it and
 * turns curl's result into a status and body or an error. While it runs, curl calls back into
 * WriteBody, which collects and limits the body, and Progress, which polls the caller's abort
 * flag; both share one TTransfer on Perform's stack. UrlEncode stands apart as a helper for
 * building addresses.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

namespace quorin {

TSeam<std::string()> ExtraTrustedCertificates{
    "Http.ExtraTrustedCertificates", TSeamOptional{"only tests trust certificate authorities of their own"}};

namespace {

// The transfer trusts the system's authorities and, when a test has given some, its own as
// well: the system bundle and the extra ones go to the transfer together.
void ApplyExtraTrust(CURL* h) {
  // With no extra certificates the handle is left alone and curl uses its default trust settings.
  if (!ExtraTrustedCertificates) return;
  const std::string extra = ExtraTrustedCertificates();
  if (extra.empty()) return;
  std::string bundle;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info != nullptr && info->cainfo != nullptr) {
    std::ifstream file(info->cainfo, std::ios::binary);
    bundle.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  bundle += "\n" + extra;
  // The blob takes the place of curl's own bundle file, which is why that file was read in first.
  // It is copied because bundle dies on return, before the transfer starts.
  curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
}

// An answer past this size is refused: no service of the program sends anything near it,
// and an endless body must not eat the memory.
constexpr std::size_t MaxAnswerBytes = 64u << 20;

// State of one transfer, reached by the callbacks through their user pointer. Both pointers are
// borrowed and must stay valid until curl_easy_perform returns.
struct TTransfer {
  std::string* Body = nullptr;
  const std::atomic<bool>* Abort = nullptr;
  bool TooLarge = false;
};

void InitCurlOnce() {
  static std::once_flag once;
  // Concurrent first callers wait here until the global set-up is complete, so no handle is
  // created before it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  std::size_t n = size * count;
  // Checked before appending, so the body never grows past the limit: 64 << 20 is 67108864 bytes,
  // and an answer of exactly that size is still accepted.
  if (t->Body->size() + n > MaxAnswerBytes) {
    t->TooLarge = true;
    return 0;  // makes curl end the transfer with a write error
  }
  t->Body->append(data, n);
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<TTransfer*>(user);
  // A non-zero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Perform reports as
  // "aborted".
  return (t->Abort && t->Abort->load()) ? 1 : 0;
}

// Owns the handle and the header list, so that every return path frees them. The list must live
// through the transfer, because curl keeps only the pointer to it.
struct TCurlHandle {
  CURL* Handle = curl_easy_init();
  curl_slist* Headers = nullptr;
  ~TCurlHandle() {
    if (Headers) curl_slist_free_all(Headers);
    if (Handle) curl_easy_cleanup(Handle);
  }
};

THttpResponse Perform(const THttpRequest& request) {
  THttpResponse response;
  if (request.Url.empty()) {
    response.Error = "no address";
    return response;
  }
  if (request.Method != "GET" && request.Method != "POST") {
    response.Error = "unsupported method " + request.Method;
    return response;
  }
  if (request.Abort && request.Abort->load()) {
    response.Error = "aborted";
    return response;
  }
  InitCurlOnce();
  TCurlHandle curl;
  if (!curl.Handle) {
    response.Error = "cannot start a transfer";
    return response;
  }
  CURL* h = curl.Handle;
  char errorText[CURL_ERROR_SIZE] = {0};
  TTransfer transfer{&response.Body, request.Abort, false};

  curl_easy_setopt(h, CURLOPT_URL, request.Url.c_str());
  // Only the web: a link taken from an answer must never read a local file or talk another
  // protocol.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its timeouts, which would be unsafe with transfers on
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  // Progress is called only with this switched off; otherwise the abort flag would be read just
  // once, before the start.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  ApplyExtraTrust(h);
  // Here and for the total time, 0 or less leaves curl's default in place.
  if (request.ConnectTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.ConnectTimeoutMs));
  if (request.TimeoutMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.TimeoutMs));
  if (!request.UserAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.UserAgent.c_str());
  if (!request.User.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, request.User.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, request.Password.c_str());
  }
  if (!request.ProxyHost.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, request.ProxyHost.c_str());
    if (request.ProxyPort > 0) curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(request.ProxyPort));
  } else {
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy from the environment either
  }
  for (const auto& [name, value] : request.Headers) {
    std::string line = name + ": " + value;
    if (line.find_first_of("\r\n") != std::string::npos) continue;  // one header a line
    curl.Headers = curl_slist_append(curl.Headers, line.c_str());
  }
  if (request.Method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets a body contain zero bytes. Curl does not copy the data, so
    // request.Body must stay unchanged until the transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.Body.data());
    if (!request.ContentType.empty() && request.ContentType.find_first_of("\r\n") == std::string::npos)
      curl.Headers = curl_slist_append(curl.Headers, ("Content-Type: " + request.ContentType).c_str());
    // No "Expect: 100-continue" round trip for the small bodies the program posts.
    curl.Headers = curl_slist_append(curl.Headers, "Expect:");
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  // Set only after the last append, when the head of the list is final.
  if (curl.Headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.Headers);

  CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) {
    // A part of the body may have arrived before the failure; it is dropped so that it cannot pass
    // for a full answer. An HTTP error such as 404 does not come here: it counts as a completed
    // transfer and keeps its status and body.
    response.Status = 0;
    response.Body.clear();
    if (code == CURLE_ABORTED_BY_CALLBACK) response.Error = "aborted";
    else if (transfer.TooLarge) response.Error = "answer too large";
    else response.Error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
    return response;
  }
  response.Status = static_cast<int>(status);
  return response;
}

}  // namespace

THttpResponse HttpExecute(const THttpRequest& request) {
  try {
    return Perform(request);
  } catch (const std::exception& e) {
    THttpResponse r;
    r.Error = e.what();
    return r;
  } catch (...) {
    THttpResponse r;
    r.Error = "transfer failed";
    return r;
  }
}

std::string UrlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Works on bytes, not characters: "^A" becomes "%5EA", and a two-byte UTF-8 letter becomes two
  // escapes. The unsigned type keeps c >> 4 within 0..15 for bytes above 127; a negative value
  // would index outside hex.
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace quorin
