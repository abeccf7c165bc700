// update-server: the web service as the end-to-end test of the main window needs it, on
// 127.0.0.1. The start-up notice answers that a newer build exists, the release check answers
// with release notes. Prints "url=<base address>" and serves until it is killed or has answered
// enough requests.

#include "tests/app/testhttpserver.h"

#include <chrono>
#include <iostream>
#include <thread>

int main() {
  TestHttpServer server(
      [](const TestHttpServer::Request& r) {
        TestHttpServer::Reply reply;
        if(r.path == "/api/v1/app/startup")
          reply.body = R"({"need_update":true,"build":99})";
        else if(r.path == "/api/v1/release/check")
          reply.body =
              R"({"data":{"title":"Zorva Materials 0.19 is out","description":"Faster bakes and a new brush engine.","url":"https://release.zorva-materials.example/0.19"}})";
        else
          reply.status = 404;
        std::cout << "request " << r.path << std::endl;
        return reply;
      },
      64, std::chrono::minutes(10));
  std::cout << "url=" << server.url() << std::endl;
  std::this_thread::sleep_for(std::chrono::minutes(10));
  return 0;
}
