#include "app/httpclient.h"

#include "platform/core/log.h"

#include <curl/curl.h>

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

// Ends a transfer that has not moved for a phase's time-out.
struct Progress {
    std::chrono::steady_clock::time_point lastMove;
    curl_off_t                            lastDown = 0;
    curl_off_t                            lastUp   = 0;

    static int check(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
      auto&      p   = *static_cast<Progress*>(self);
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
    const size_t grown = capacity + (formSize + count - capacity) / FormGrowth * FormGrowth + FormGrowth;
    auto         next  = std::make_unique<char[]>(grown); // zero-filled: the text stays NUL-terminated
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
  CURL*     h = static_cast<CURL*>(curl);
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
  curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::receive);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  // Resolving and connecting get PhaseTimeoutMs; after that, a transfer on which nothing
  // moves for PhaseTimeoutMs (a service that takes the request and never answers) ends,
  // and no request takes longer than its four phases together.
  Progress progress{std::chrono::steady_clock::now()};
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
