// HTTP through WinHTTP, with the rules of the POSIX client: certificates
// verified against the system's authorities (WinHTTP's default, never
// relaxed; SSL_CERT_FILE and SSL_CERT_DIR are OpenSSL's and mean nothing
// here), redirects followed only for https and only to https, the deadline
// and the byte cap over the whole exchange.
#include "platform/http_client.h"

#include "platform/win32/wide.h"
// After windows.h: winhttp.h needs its types.
#include <winhttp.h>

#include <algorithm>

namespace pelorin::platform {

namespace {

constexpr DWORD kMaxRedirects = 10;

using Clock = std::chrono::steady_clock;

// Closes a WinHTTP handle when it goes out of scope.
struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET handle) : h(handle) {}
  ~Handle() {
    if (h) ::WinHttpCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

bool isLoopbackHost(const std::wstring& host) {
  return host == L"127.0.0.1" || host == L"localhost" || host == L"[::1]" || host == L"::1";
}

// Milliseconds left until `end`, at least 1 (0 would mean "no time-out").
int millisLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 1, 1 << 30));
}

// Each of WinHTTP's time-outs is for one step; set before each step to
// what is left, they keep the whole exchange within the deadline.
void setTimeouts(HINTERNET request, Clock::time_point end) {
  int left = millisLeft(end);
  ::WinHttpSetTimeouts(request, left, left, left, left);
}

std::string failed(const char* step) {
  return std::string(step) + ": " + errorText(::GetLastError());
}

}  // namespace

HttpReply httpRequest(const std::string& method, const std::string& url,
                      const std::vector<std::string>& headers, const std::string& body,
                      std::chrono::milliseconds deadline, std::size_t maxBytes) {
  HttpReply reply;
  const Clock::time_point end = Clock::now() + deadline;
  std::wstring wideUrl = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) {
    reply.error = failed("url");
    return reply;
  }
  const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if (!https && parts.nScheme != INTERNET_SCHEME_HTTP) {
    reply.error = "unsupported scheme";
    return reply;
  }
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // The system's proxy settings, except for our own loopback address.
  DWORD access =
      isLoopbackHost(host) ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
  Handle session(
      ::WinHttpOpen(L"Pelorin", access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.h && access == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY) {
    // Systems before Windows 8.1 know only the older form.
    session.h = ::WinHttpOpen(L"Pelorin", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (!session.h) {
    reply.error = failed("session");
    return reply;
  }
  Handle connection(::WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  if (!connection.h) {
    reply.error = failed("connect");
    return reply;
  }
  std::wstring verb = widen(method);
  Handle request(::WinHttpOpenRequest(connection.h, verb.c_str(), path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      https ? WINHTTP_FLAG_SECURE : 0));
  if (!request.h) {
    reply.error = failed("request");
    return reply;
  }
  if (https) {
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    ::WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    DWORD most = kMaxRedirects;
    ::WinHttpSetOption(request.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &most, sizeof most);
  } else {
    DWORD off = WINHTTP_DISABLE_REDIRECTS;
    ::WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
  }
  std::wstring lines;
  for (const std::string& h : headers) lines += widen(h) + L"\r\n";

  setTimeouts(request.h, end);
  if (!::WinHttpSendRequest(request.h,
                            lines.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : lines.c_str(),
                            static_cast<DWORD>(-1),
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0)) {
    reply.error = failed("send");
    return reply;
  }
  setTimeouts(request.h, end);
  if (!::WinHttpReceiveResponse(request.h, nullptr)) {
    reply.error = failed("receive");
    return reply;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  ::WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  // A redirect WinHTTP did not follow (https to anything but https) is a
  // failure, as it is on POSIX, not a reply.
  if (https && status >= 300 && status < 400) {
    DWORD length = 0;
    ::WinHttpQueryHeaders(request.h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                          WINHTTP_NO_OUTPUT_BUFFER, &length, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      reply.error = "redirect to an address that is not https";
      return reply;
    }
  }
  // One byte more than the cap is asked for, to tell a body of exactly
  // maxBytes from a longer one.
  std::string buffer(1 << 16, '\0');
  for (;;) {
    if (Clock::now() >= end) {
      reply.error = "timed out";
      return reply;
    }
    setTimeouts(request.h, end);
    DWORD want = static_cast<DWORD>(std::min(buffer.size(), maxBytes + 1 - reply.body.size()));
    DWORD got = 0;
    if (!::WinHttpReadData(request.h, buffer.data(), want, &got)) {
      reply.error = failed("read");
      return reply;
    }
    if (got == 0) break;
    reply.body.append(buffer.data(), got);
    if (reply.body.size() > maxBytes) {
      reply.body.resize(maxBytes);
      reply.cut = true;
      break;
    }
  }
  reply.ok = true;
  reply.status = static_cast<long>(status);
  return reply;
}

}  // namespace pelorin::platform
