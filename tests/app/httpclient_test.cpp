/*
 * Checks HttpClient from the form buffer up to whole requests. The form and address tests work on
 * the client alone and send nothing, so the URL they construct it with is just a placeholder. The
 * request tests run against a local TestHttpServer: its handler picks the answer from the path,
 * and the requests it recorded show what the client really sent. Their fixture also captures the
 * log, because some failures are reported there as well as through the exception or the response.
 */
#include "app/httpclient.h"

#include "testhttpserver.h"

#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct EncodeCase {
    // A std::string, unlike the expected text, so that a case can carry an embedded NUL: the last
    // one passes five bytes and expects just the two before it.
    std::string input;
    const char* encoded;
};

class FormEncoding : public ::testing::TestWithParam<EncodeCase> {};

}

TEST_P(FormEncoding, EncodesLikeTheTable) {
  HttpClient http("http://127.0.0.1/");
  http.appendEncoded(GetParam().input);
  EXPECT_EQ(http.form(), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormEncoding,
    ::testing::Values(EncodeCase{"a &b", "a+%26b"}, EncodeCase{"%", "%25"}, EncodeCase{"dir/file", "dir%2Ffile"},
                      EncodeCase{"$&+,/:;=?@", "%24%26%2B%2C%2F%3A%3B%3D%3F%40"},
                      EncodeCase{"\"<>#%{}|\\^~[]`", "%22%3C%3E%23%25%7B%7D%7C%5C%5E%7E%5B%5D%60"},
                      EncodeCase{"  ", "++"},
                      // Letters, digits, the unreserved marks, control bytes and UTF-8 stay as they are.
                      EncodeCase{"Az09-_.!*'()", "Az09-_.!*'()"}, EncodeCase{"a\nb\tc", "a\nb\tc"},
                      EncodeCase{"h\xC3\xA9", "h\xC3\xA9"}, EncodeCase{std::string("ab\0cd", 5), "ab"}));

// Each slash becomes three bytes, so 301 characters turn into 901, more than the first 512-byte
// step of the buffer holds. The encoded text has to survive a growth on the way.
TEST(FormEncoding, LongTextIsEncodedWhole) {
  HttpClient http("http://127.0.0.1/");
  http.appendEncoded(std::string(300, '/') + "x");
  std::string expected;
  for(int i = 0; i < 300; ++i)
    expected += "%2F";
  EXPECT_EQ(http.form(), expected + "x");
}

TEST(HttpForm, FieldsAreJoinedWithAmpersands) {
  HttpClient http("http://127.0.0.1/");
  http.addField("key1", "value1");
  http.addField("key2", "value2");
  // Above the signed 32-bit maximum of 2147483647, so a conversion through int would show up as a
  // negative number.
  http.addField("n", 4000000000u);
  EXPECT_EQ(http.form(), "key1=value1&key2=value2&n=4000000000");
  http.clearForm();
  EXPECT_EQ(http.form(), "");
  // Names are encoded like values, and the = inside the value becomes %3D so that it cannot pass
  // for the separator.
  http.addField("a b", "c=d");
  EXPECT_EQ(http.form(), "a+b=c%3Dd") << "no leading & after clearing";
}

TEST(HttpForm, BufferGrowsInStepsAndAtLeastDoubles) {
  struct Step {
      size_t append;
      size_t capacity;
  };
  // From empty: a capacity of at least size + 1 (the NUL), in 512-byte steps, at least twice
  // the previous one.
  const Step steps[] = {{1, 512}, {510, 512}, {1, 1024}, {0, 1024}, {511, 1024}, {1, 2048}, {1200, 4096}};
  HttpClient http("http://127.0.0.1/");
  size_t     size = 0;
  // The second step makes 511 bytes, which with the NUL fill 512 exactly; one more byte needs 513
  // and moves to 1024. In the last step 2224 bytes and the NUL would fit in 2560, but doubling
  // 2048 gives 4096.
  for(const auto& s : steps) {
    http.appendBody(std::string(s.append, 'x').data(), s.append);
    size += s.append;
    // Stops the test on a wrong size, since the terminator check below indexes with it.
    ASSERT_EQ(http.form().size(), size);
    EXPECT_EQ(http.formCapacity(), s.capacity) << "after " << size << " bytes";
    EXPECT_EQ(http.form().data()[size], '\0');
  }
  http.clearForm();
  EXPECT_EQ(http.formCapacity(), 4096u) << "clearing keeps the storage";
}

// A crash report of several megabytes is encoded in pieces: the buffer must not be copied once
// per piece.
TEST(HttpForm, ALargeFormIsCopiedAFewTimesOnly) {
  HttpClient        http("http://127.0.0.1/");
  const std::string piece(100, 'x');
  size_t            growths = 0, last = 0;
  for(size_t done = 0; done < (size_t(6) << 20); done += piece.size()) {
    http.appendBody(piece.data(), piece.size());
    if(http.formCapacity() != last) {
      ++growths;
      last = http.formCapacity();
    }
  }
  // Doubling from 512 passes 6 MiB at 8 MiB, the 15th capacity counted. Growing by 512 bytes each
  // time would take over 12000 copies.
  EXPECT_LE(growths, 16u);
  EXPECT_EQ(http.formCapacity() % HttpClient::FormGrowth, 0u);
}

namespace {

class HttpClientServer : public ::testing::Test {
  protected:
    void SetUp() override {
      TestHttpServer::ignoreProxies();
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode mode, const char* text) {
        std::lock_guard<std::mutex> guard(logLock);
        // Modes other than Error share the "[D] " mark; the tests below match on "[E] ".
        log.push_back(std::string(mode == Tempest::Log::Error ? "[E] " : "[D] ") + text);
      });
    }
    // The callback holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { Tempest::Log::setOutputCallback(nullptr); }

    std::mutex               logLock;
    std::vector<std::string> log;
};

}

TEST_F(HttpClientServer, PostSendsTheFormAsBodyAndGetAsQuery) {
  TestHttpServer server([](const TestHttpServer::Request& r) {
    return TestHttpServer::Reply{r.path == "/missing" ? 404 : 200, "answer to " + r.method};
  });
  HttpClient     http(server.url());

  http.addField("gpu", "Some GPU (TM) 5/6");
  http.addField("build", 51u);
  const HttpResponse post = http.request(true, "api/v1/app/startup");
  EXPECT_EQ(post.status, 200u);
  EXPECT_EQ(post.body, "answer to POST");
  EXPECT_EQ(http.form(), "") << "every request starts from an empty form";

  // Added again because the POST emptied the form; this time the field has to arrive in the query.
  http.addField("build", 51u);
  const HttpResponse get = http.request(false, "api/v1/release/check");
  EXPECT_EQ(get.body, "answer to GET");

  // An HTTP error status comes back as an ordinary response, not as an exception.
  const HttpResponse missing = http.request(false, "missing");
  EXPECT_EQ(missing.status, 404u);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v1/app/startup");
  EXPECT_EQ(requests[0].body, "gpu=Some+GPU+(TM)+5%2F6&build=51");
  EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].path, "/api/v1/release/check");
  EXPECT_EQ(requests[1].query, "build=51");
  EXPECT_EQ(requests[1].body, "");
  EXPECT_EQ(requests[2].query, "");
}

TEST_F(HttpClientServer, BodyPiecesEndAtAStrayNul) {
  std::string twoPieces = "a";
  twoPieces.push_back('\0');
  twoPieces += std::string(598, 'b'); // 600 bytes: the NUL cuts the first 512-byte piece only
  // The handler refers to twoPieces, which is declared before the server so that it outlives it.
  TestHttpServer server([&](const TestHttpServer::Request& r) {
    return TestHttpServer::Reply{200, r.path == "/short" ? std::string("abc\0def", 7) : twoPieces};
  });
  HttpClient     http(server.url());
  EXPECT_EQ(http.request(false, "short").body, "abc");
  // The first 512 bytes shrink to the "a" before the NUL, and the remaining 88 bytes arrive whole,
  // giving 89 characters.
  EXPECT_EQ(http.request(false, "long").body, "a" + std::string(600 - 512, 'b'));
}

TEST_F(HttpClientServer, UnreachableServiceThrowsAndLogsAfterConstruction) {
  HttpClient http(TestHttpServer::closedUrl()); // constructing connects to nothing
  EXPECT_TRUE(log.empty());
  http.addField("k", "v");
  try {
    http.request(true, "api/v1/app/startup");
    FAIL() << "an unreachable service throws";
  } catch(const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "network connect failed");
  }
  EXPECT_EQ(http.form(), "") << "the form is emptied on failure too";
  ASSERT_EQ(log.size(), 1u);
  // The prefix must stand at the very start; the text after it is left open and shown if the check
  // fails.
  EXPECT_EQ(log[0].rfind("[E] network connect failed: ", 0), 0u) << log[0];
}

// An answer comes from the network: one that does not stop must not be held in memory.
TEST_F(HttpClientServer, OversizedAnswerIsRefusedAsNoAnswer) {
  const std::string  huge(HttpClient::MaxBodyBytes + 1, 'x');
  TestHttpServer     server([&](const TestHttpServer::Request& r) {
    return TestHttpServer::Reply{200, r.path == "/small" ? std::string("ok") : huge};
  });
  HttpClient         http(server.url());
  const HttpResponse refused = http.request(false, "huge");
  // Status 0 with an empty body stands for no answer; unlike a failed connection, this does not
  // throw.
  EXPECT_EQ(refused.status, 0u);
  EXPECT_TRUE(refused.body.empty());
  EXPECT_EQ(http.request(false, "small").body, "ok") << "the next request works as before";
  std::lock_guard<std::mutex> guard(logLock);
  // One line for both requests: the refusal is logged and the small answer adds nothing.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("[E] ", 0), 0u) << log[0];
}

TEST(HttpClientAddress, OnlyHttpsOrPlainHttpToThisMachine) {
  struct Case {
      const char* url;
      bool        allowed;
  };
  const Case cases[] = {
      {"https://service.example/", true},
      {"HTTPS://service.example:8443/api/", true},
      {"http://127.0.0.1:8080/", true},
      {"http://127.1.2.3/", true},
      {"http://localhost/", true},
      {"http://[::1]:9000/", true},
      {"http://service.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://localhost@evil.example/", false},
      {"http://[::2]/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"gopher://localhost/", false},
      {"127.0.0.1:80", false},
      {"", false},
  };
  for(const auto& c : cases)
    EXPECT_EQ(HttpClient::isAllowedServiceUrl(c.url), c.allowed) << c.url;
}
