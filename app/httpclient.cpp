#include "app/httpclient.h"

#include "platform/core/log.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

// The agent text the service has always seen from this program.
constexpr const char* userAgent = "WinHTTP Example/1.0";

bool escaped(unsigned char c) {
  switch(c) {
  case '$':
  case '&':
  case '+':
  case ',':
  case '/':
  case ':':
  case ';':
  case '=':
  case '?':
  case '@':
  case '"':
  case '<':
  case '>':
  case '#':
  case '%':
  case '{':
  case '}':
  case '|':
  case '\\':
  case '^':
  case '~':
  case '[':
  case ']':
  case '`':
    return true;
  default:
    return false;
  }
}

[[noreturn]] void connectFailed() { throw std::runtime_error("network connect failed"); }

void initCurlOnce() {
  static std::once_flag once;
  static CURLcode       result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if(result != CURLE_OK)
    connectFailed();
}

// Ends a transfer that has not moved for a phase's time-out, or once the client is told to stop.
struct Progress {
    std::chrono::steady_clock::time_point lastMove;
    const std::atomic<bool>*              abort    = nullptr;
    curl_off_t                            lastDown = 0;
    curl_off_t                            lastUp   = 0;

    static int check(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
      auto& p = *static_cast<Progress*>(self);
      if(p.abort != nullptr && p.abort->load())
        return 1;
      const auto now = std::chrono::steady_clock::now();
      if(down != p.lastDown || up != p.lastUp) {
        p.lastDown = down;
        p.lastUp   = up;
        p.lastMove = now;
        return 0;
      }
      return now - p.lastMove > std::chrono::milliseconds(HttpClient::PhaseTimeoutMs) ? 1 : 0;
    }
};

// Empties the form when a request ends, also by an exception.
struct FormReset {
    HttpClient& http;
    ~FormReset() { http.clearForm(); }
};

}

// The body arrives in pieces of at most 512 bytes, each taken as text up to its first
// NUL: a stray NUL drops the rest of its piece rather than ending the whole answer.
struct HttpClient::Body {
    std::string text;
    size_t      received    = 0;
    size_t      pieceOffset = 0; // bytes of the current 512-byte piece received so far
    bool        pieceCut    = false;
    bool        tooLarge    = false;
};

size_t HttpClient::receive(char* data, size_t size, size_t count, void* userData) {
  auto&        body  = *static_cast<Body*>(userData);
  const size_t total = size * count;
  body.received += total;
  if(body.received > MaxBodyBytes) {
    body.tooLarge = true;
    return 0; // ends the transfer
  }
  for(size_t i = 0; i < total; ++i) {
    if(data[i] == '\0')
      body.pieceCut = true;
    if(!body.pieceCut)
      body.text.push_back(data[i]);
    if(++body.pieceOffset == FormGrowth) {
      body.pieceOffset = 0;
      body.pieceCut    = false;
    }
  }
  return total;
}

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for(char& c : out)
    if(c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return out;
}

bool isLoopbackHost(std::string_view host) {
  if(host == "localhost" || host == "[::1]")
    return true;
  // 127.0.0.0/8 written as four decimal numbers.
  if(!host.starts_with("127."))
    return false;
  int dots = 0, digits = 0;
  for(const char c : host) {
    if(c == '.') {
      if(digits == 0 || digits > 3)
        return false;
      ++dots;
      digits = 0;
    } else if(c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return dots == 3 && digits > 0 && digits <= 3;
}

}

bool HttpClient::isAllowedServiceUrl(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if(schemeEnd == std::string_view::npos)
    return false;
  const std::string scheme = lowered(url.substr(0, schemeEnd));
  if(scheme == "https")
    return true;
  if(scheme != "http")
    return false;
  std::string_view authority = url.substr(schemeEnd + 3);
  authority                  = authority.substr(0, authority.find_first_of("/?#"));
  // A name before "@" is a user name, not the host.
  if(authority.find('@') != std::string_view::npos)
    return false;
  std::string_view host = authority;
  if(host.starts_with('[')) {
    const size_t close = host.find(']');
    if(close == std::string_view::npos)
      return false;
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return isLoopbackHost(lowered(host));
}

HttpClient::HttpClient(std::string baseUrl) : base(std::move(baseUrl)) {
  if(!base.empty() && base.back() != '/')
    base.push_back('/');
  initCurlOnce();
  curl = curl_easy_init();
  if(curl == nullptr)
    connectFailed();
}

HttpClient::~HttpClient() {
  if(formData)
    std::memset(formData.get(), 0, capacity);
  if(curl)
    curl_easy_cleanup(static_cast<CURL*>(curl));
}

void HttpClient::clearForm() {
  if(formData)
    std::memset(formData.get(), 0, capacity);
  formSize = 0;
}

void HttpClient::appendBody(const void* bytes, size_t count) {
  if(formSize + count >= capacity) {
    // Whole steps of 512 bytes, at least doubling: appending a large report piece by piece
    // copies it a bounded number of times.
    const size_t needed = (formSize + count) / FormGrowth * FormGrowth + FormGrowth;
    const size_t grown  = std::max(needed, 2 * capacity);
    auto         next   = std::make_unique<char[]>(grown); // zero-filled: the text stays NUL-terminated
    if(formData) {
      std::memcpy(next.get(), formData.get(), formSize);
      std::memset(formData.get(), 0, capacity); // the form may hold a crash report
    }
    formData = std::move(next);
    capacity = grown;
  }
  if(count > 0)
    std::memcpy(formData.get() + formSize, bytes, count);
  formSize += count;
}

void HttpClient::appendEncoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  char                  chunk[256];
  size_t                n = 0;
  for(const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if(c == '\0')
      break;
    if(n + 3 > sizeof(chunk)) {
      appendBody(chunk, n);
      n = 0;
    }
    if(c == ' ') {
      chunk[n++] = '+';
    } else if(escaped(c)) {
      chunk[n++] = '%';
      chunk[n++] = hex[c >> 4];
      chunk[n++] = hex[c & 0xF];
    } else {
      chunk[n++] = ch;
    }
  }
  appendBody(chunk, n);
}

void HttpClient::appendEncodedInt(uint32_t value) {
  char       digits[16];
  const auto r = std::to_chars(digits, digits + sizeof(digits), value);
  appendEncoded(std::string_view(digits, size_t(r.ptr - digits)));
}

void HttpClient::addField(std::string_view key, std::string_view value) {
  if(formSize != 0)
    appendBody("&", 1);
  appendEncoded(key);
  appendBody("=", 1);
  appendEncoded(value);
}

void HttpClient::addField(std::string_view key, uint32_t value) {
  if(formSize != 0)
    appendBody("&", 1);
  appendEncoded(key);
  appendBody("=", 1);
  appendEncodedInt(value);
}

HttpResponse HttpClient::request(bool post, std::string_view path) {
  FormReset reset{*this};
  // No service address (a refused one was logged when it was read).
  if(base.empty())
    connectFailed();
  CURL* h = static_cast<CURL*>(curl);
  curl_easy_reset(h);

  // The text before the first NUL is what is sent.
  const std::string_view formText(form().data(), ::strnlen(form().data(), formSize));
  std::string            url = base;
  url.append(path);
  if(!post) {
    url.push_back('?');
    url.append(formText);
  }

  Body        body;
  char        errorText[CURL_ERROR_SIZE] = {};
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  if(headers == nullptr)
    connectFailed();
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // The address was checked for its scheme; nothing else may be reached through it.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::receive);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  // Resolving and connecting get PhaseTimeoutMs; after that, a transfer on which nothing
  // moves for PhaseTimeoutMs (a service that takes the request and never answers) ends,
  // and no request takes longer than its four phases together.
  if(abort != nullptr && abort->load())
    return HttpResponse{};
  Progress progress{std::chrono::steady_clock::now(), abort};
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, PhaseTimeoutMs);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 4 * PhaseTimeoutMs);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress::check);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
  if(post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, formText.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(formText.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode rc = curl_easy_perform(h);

  HttpResponse response;
  if(rc == CURLE_ABORTED_BY_CALLBACK && abort != nullptr && abort->load())
    return response; // told to stop: not a failure of the service
  if(body.tooLarge) {
    Tempest::Log::e("answer of ", path, " refused: longer than ", MaxBodyBytes, " bytes");
    return response;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = uint32_t(status);

  if(rc != CURLE_OK) {
    curl_off_t connectTime = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime);
    long osErrno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
    if(connectTime == 0 && status == 0) {
      Tempest::Log::e("network connect failed: ", errorText[0] ? errorText : curl_easy_strerror(rc), " (", osErrno,
                      ")");
      connectFailed();
    }
    Tempest::Log::e("Error ", int(rc),
                    " in receiving the response: ", errorText[0] ? errorText : curl_easy_strerror(rc));
    if(status == 0)
      return response; // nothing usable arrived
  }
  response.body = std::move(body.text);
  return response;
}
