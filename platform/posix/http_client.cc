// HTTP through libcurl, loaded at run time.
#include "platform/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <string_view>

namespace pelorin::platform {

namespace {

bool isLoopbackUrl(const std::string& url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string_view rest = std::string_view(url).substr(scheme + 3);
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
    if (rest.starts_with(host) &&
        (rest.size() == host.size() || rest[host.size()] == ':' || rest[host.size()] == '/'))
      return true;
  }
  return false;
}

struct Capped {
  std::string* body;
  std::size_t maxBytes;
  bool capped = false;
};

std::size_t writeCapped(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Capped*>(user);
  std::size_t n = size * count;
  std::size_t room = sink->maxBytes - sink->body->size();
  if (n > room) {
    sink->body->append(data, room);
    sink->capped = true;
    return 0;  // ends the transfer; what was read is kept
  }
  sink->body->append(data, n);
  return n;
}

// libcurl, and the TLS, Kerberos and LDAP libraries it brings, are loaded on
// the first request: most runs never call out, and an idle program should
// not carry them in memory nor pay for loading them at start.
struct CurlApi {
  CURLcode (*globalInit)(long);
  CURL* (*easyInit)();
  CURLcode (*easySetopt)(CURL*, CURLoption, ...);
  CURLcode (*easyPerform)(CURL*);
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
  const char* (*easyStrerror)(CURLcode);
  void (*easyCleanup)(CURL*);
  curl_slist* (*slistAppend)(curl_slist*, const char*);
  void (*slistFreeAll)(curl_slist*);
};

template <typename F>
bool bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  return function != nullptr;
}

const CurlApi* loadCurl() {
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  auto* api = new CurlApi{};
  bool ok = bind(library, "curl_global_init", api->globalInit) &&
            bind(library, "curl_easy_init", api->easyInit) &&
            bind(library, "curl_easy_setopt", api->easySetopt) &&
            bind(library, "curl_easy_perform", api->easyPerform) &&
            bind(library, "curl_easy_getinfo", api->easyGetinfo) &&
            bind(library, "curl_easy_strerror", api->easyStrerror) &&
            bind(library, "curl_easy_cleanup", api->easyCleanup) &&
            bind(library, "curl_slist_append", api->slistAppend) &&
            bind(library, "curl_slist_free_all", api->slistFreeAll);
  if (!ok || api->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    delete api;
    return nullptr;
  }
  return api;
}

const CurlApi* curlApi() {
  static const CurlApi* const api = loadCurl();
  return api;
}

}  // namespace

HttpReply httpRequest(const std::string& method, const std::string& url,
                      const std::vector<std::string>& headers, const std::string& body,
                      std::chrono::milliseconds deadline, std::size_t maxBytes) {
  HttpReply reply;
  const CurlApi* api = curlApi();
  if (!api) {
    reply.error = "libcurl could not be loaded";
    return reply;
  }
  CURL* curl = api->easyInit();
  if (!curl) {
    reply.error = "curl_easy_init failed";
    return reply;
  }
  Capped sink{&reply.body, maxBytes};
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = api->slistAppend(list, h.c_str());
  list = api->slistAppend(list, "Expect:");  // no 100-continue round trip

  auto set = api->easySetopt;
  set(curl, CURLOPT_URL, url.c_str());
  set(curl, CURLOPT_NOSIGNAL, 1L);
  set(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  set(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
  set(curl, CURLOPT_HTTPHEADER, list);
  set(curl, CURLOPT_WRITEFUNCTION, writeCapped);
  set(curl, CURLOPT_WRITEDATA, &sink);
  if (isLoopbackUrl(url)) set(curl, CURLOPT_NOPROXY, "*");
  if (url.starts_with("https://")) {
    set(curl, CURLOPT_FOLLOWLOCATION, 1L);
    set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(curl, CURLOPT_MAXREDIRS, 10L);
  }
  if (method == "GET") {
    set(curl, CURLOPT_HTTPGET, 1L);
  } else {
    if (method == "POST") {
      set(curl, CURLOPT_POST, 1L);
    } else {
      set(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    set(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set(curl, CURLOPT_POSTFIELDS, body.data());
  }

  CURLcode code = api->easyPerform(curl);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.capped)) {
    reply.ok = true;
    api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.error = api->easyStrerror(code);
  }
  api->slistFreeAll(list);
  api->easyCleanup(curl);
  return reply;
}

}  // namespace pelorin::platform
