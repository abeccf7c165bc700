/*
 * Runs a tiny web server inside the test process. The constructor opens a listening socket and
 * starts one thread, which takes connections one after another: it reads a request, records it,
 * asks the handler for a reply and sends that. The test sees the recorded requests as copies made
 * under a lock. The destructor raises a flag and joins the thread before it closes the sockets, so
 * the thread never works on a closed listener.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of the web-service client. It answers
// one request per connection from a handler, records every request, and stops by itself
// after a number of requests or a lifetime, whichever comes first.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class TestHttpServer {
  public:
    struct Request {
        std::string method;
        std::string path;  // without the query
        std::string query; // after "?", or empty
        std::string contentType;
        std::string body;
    };

    struct Reply {
        int         status = 200;
        std::string body;
        bool        hang = false; // read the request, never answer
    };

    using Handler = std::function<Reply(const Request&)>;

    // The lifetime counts from construction on the steady clock, so a change of the system time
    // does not move it. The handler runs on the server thread: state it shares with the test needs
    // its own synchronization.
    explicit TestHttpServer(Handler handler, size_t maxRequests = 32,
                            std::chrono::milliseconds lifetime = std::chrono::seconds(30))
      : handler(std::move(handler)), maxRequests(maxRequests), deadline(std::chrono::steady_clock::now() + lifetime) {
      listener             = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr     = {};
      addr.sin_family      = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // Port 0 lets the system choose a free port, so servers running at the same time do not
      // collide; getsockname below tells which one it was.
      addr.sin_port        = 0;
      if(listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
         ::listen(listener, 16) != 0)
        throw std::runtime_error("test server: cannot listen");
      socklen_t len = sizeof(addr);
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
      portNumber = ntohs(addr.sin_port);
      thread     = std::thread([this] { serve(); });
    }

    // While waiting, the thread looks at the flag about every 20 ms, so the join is short unless
    // the handler or a send blocks.
    ~TestHttpServer() {
      stopping = true;
      thread.join();
      for(int fd : held)
        ::close(fd);
      ::close(listener);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(portNumber) + "/"; }

    std::vector<Request> requests() const {
      std::lock_guard<std::mutex> guard(lock);
      return received;
    }

    // A port on which nothing listens (taken from the system, then released).
    static std::string closedUrl() {
      const int   s        = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr     = {};
      addr.sin_family      = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
      socklen_t len = sizeof(addr);
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
      ::close(s);
      return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    }

    // Requests must not leave the machine through a proxy from the environment.
    static void ignoreProxies() {
      for(const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(v);
    }

  private:
    bool expired() const { return stopping || std::chrono::steady_clock::now() >= deadline; }

    void serve() {
      size_t served = 0;
      while(!expired() && served < maxRequests) {
        pollfd p = {listener, POLLIN, 0};
        if(::poll(&p, 1, 20) <= 0)
          continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if(fd < 0)
          continue;
        // Counted on accept, so a connection that closes without a full request also uses up one
        // of maxRequests.
        ++served;
        handle(fd);
      }
    }

    // Reads up to n more bytes within the deadline; false when the peer closed or time ran out.
    bool readSome(int fd, std::string& into) {
      pollfd p = {fd, POLLIN, 0};
      // The short polls let go of a silent peer soon after the server is told to stop; a plain
      // blocking read could hold up the destructor.
      while(!expired()) {
        if(::poll(&p, 1, 20) <= 0)
          continue;
        char          buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if(n <= 0)
          return false;
        into.append(buf, size_t(n));
        return true;
      }
      return false;
    }

    void handle(int fd) {
      std::string data;
      size_t      headerEnd;
      while((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
        if(!readSome(fd, data)) {
          ::close(fd);
          return;
        }
      Request      req;
      std::string  head  = data.substr(0, headerEnd);
      // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so target is the 6 characters
      // "/a?b=1", split below into path "/a" and query "b=1".
      const size_t sp1   = head.find(' ');
      const size_t sp2   = head.find(' ', sp1 + 1);
      req.method         = head.substr(0, sp1);
      std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
      if(const size_t q = target.find('?'); q != std::string::npos) {
        req.query = target.substr(q + 1);
        target.resize(q);
      }
      req.path = target;

      size_t contentLength = 0;
      for(size_t pos = head.find("\r\n"); pos != std::string::npos;) {
        const size_t next = head.find("\r\n", pos + 2);
        std::string  line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        std::string  lower;
        for(char c : line)
          lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        // Header names match in either letter case, while values come from the unchanged line. 15
        // and 13 are the lengths of the two prefixes; strtoul itself skips the blank after the
        // colon.
        if(lower.starts_with("content-length:"))
          contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
        if(lower.starts_with("content-type:"))
          req.contentType = line.substr(line.find_first_not_of(' ', 13));
        pos = next;
      }
      // A body cut short by the peer or the deadline does not drop the request: it is recorded
      // with the bytes that came.
      while(data.size() < headerEnd + 4 + contentLength)
        if(!readSome(fd, data))
          break;
      req.body = data.substr(headerEnd + 4, contentLength);

      {
        // Recorded before the reply goes out, so a client that has its answer finds its request in
        // requests(). The lock is released before the handler runs, which may therefore call
        // requests() itself.
        std::lock_guard<std::mutex> guard(lock);
        received.push_back(req);
      }
      const Reply reply = handler(req);
      if(reply.hang) {
        // Kept open until the destructor, so the client goes on waiting instead of seeing the
        // connection close.
        held.push_back(fd);
        return;
      }
      const std::string response = "HTTP/1.1 " + std::to_string(reply.status) +
                                   " Status\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + reply.body;
      size_t sent = 0;
      while(sent < response.size()) {
        // send may take only part of the data, hence the loop. Without MSG_NOSIGNAL a client that
        // hung up early would raise SIGPIPE, which by default ends the whole test process.
        const ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if(n <= 0)
          break;
        sent += size_t(n);
      }
      ::close(fd);
    }

    Handler                               handler;
    size_t                                maxRequests;
    std::chrono::steady_clock::time_point deadline;
    int                                   listener   = -1;
    uint16_t                              portNumber = 0;
    std::atomic<bool>                     stopping{false};
    mutable std::mutex                    lock;
    std::vector<Request>                  received;
    std::vector<int>                      held;
    std::thread                           thread;
};
