#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The answer to one request: status 0 when none was received.
struct HttpResponse {
    uint32_t    status = 0;
    std::string body;
};

// One synchronous connection to the program's web service, used by the network thread
// only. Fields of the next request are gathered in form encoding in a buffer of its own;
// request() sends them as a POST body or as the query of a GET and empties the buffer.
//
// Construction does no network I/O: connecting happens in request(), where a service that
// cannot be reached throws, so an offline start never fails.
class HttpClient {
  public:
    // baseUrl: scheme, host, optional port and path prefix, e.g. "https://host/"; request
    // paths are appended to it. Throws std::runtime_error "network connect failed" when the
    // transport cannot be set up at all.
    explicit HttpClient(std::string baseUrl);
    HttpClient(const HttpClient&)            = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // Whether a service address may be used: https to any host, plain http only to this
    // machine (127.0.0.0/8, localhost, [::1]); no other scheme.
    static bool isAllowedServiceUrl(std::string_view url);

    // Time-out of each phase (resolve and connect, sending, receiving).
    static constexpr long   PhaseTimeoutMs = 2000;
    static constexpr size_t FormGrowth     = 512;
    // Every answer of the service is small; a longer one is refused as no answer.
    static constexpr size_t MaxBodyBytes = size_t(4) << 20;

    // Once the flag is set, a running transfer ends at its next progress report (within about
    // a second) and later requests fail at once with status 0. The flag must outlive the client.
    void setAbortFlag(const std::atomic<bool>* flag) { abort = flag; }

    void clearForm();
    void appendBody(const void* bytes, size_t count);
    // Appends text (up to its first NUL) in form encoding: a blank becomes "+", the
    // reserved and unsafe characters "%XX", every other byte stays as it is.
    void appendEncoded(std::string_view text);
    void appendEncodedInt(uint32_t value);
    // "&" between fields, then key=value, both encoded.
    void addField(std::string_view key, std::string_view value);
    void addField(std::string_view key, uint32_t value);

    // POST sends the form as the body; GET sends path?form. Throws std::runtime_error
    // "network connect failed" when the service cannot be reached (logged with the system
    // error number); a failure after connecting gives status 0 or what was received, and an
    // answer longer than MaxBodyBytes gives status 0 and no body.
    // A client without a base address throws "network connect failed" at once.
    // The form is empty afterwards, whatever happened.
    HttpResponse request(bool post, std::string_view path);

    // The form text gathered so far, and the buffer's capacity (a multiple of 512 bytes that
    // at least doubles when it grows, so that a large form costs linear time; a NUL always
    // follows the text).
    std::string_view form() const { return {formData.get() ? formData.get() : "", formSize}; }
    size_t           formCapacity() const { return capacity; }

    const std::string& baseUrl() const { return base; }

  private:
    struct Body;
    static size_t receive(char* data, size_t size, size_t count, void* body);

    std::string              base;
    void*                    curl  = nullptr;
    const std::atomic<bool>* abort = nullptr;
    std::unique_ptr<char[]>  formData;
    size_t                   formSize = 0;
    size_t                   capacity = 0;
};
