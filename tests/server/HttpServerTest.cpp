// The connection layer against hostile peers, with a fake route table: slow, idle, many,
// huge, chunked, compressed and malformed requests on loopback. Deadlines here are generous
// (seconds) and only starvation or a missing bound misses them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Http.h"
#include "HttpServer.h"

namespace board::http {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Raise the descriptor limit once: the crowd tests open over a thousand connections each way.
void enoughDescriptors() {
  rlimit r{};
  getrlimit(RLIMIT_NOFILE, &r);
  if (r.rlim_cur < r.rlim_max) {
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, 1 << 16);
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

long rssKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A server on a free loopback port, served by its own thread, with a fake route table.
struct TestServer {
  explicit TestServer(ServerConfig c = quickConfig()) : server(router(), c) {
    port = server.listen({"127.0.0.1", 0});
    thread = std::thread([this] { server.run(); });
  }
  ~TestServer() {
    release = true;
    server.stop();
    thread.join();
  }
  static ServerConfig quickConfig() {
    ServerConfig c;
    c.maxBody = 64 << 10;
    c.headerTimeout = 600ms;
    c.bodyTimeout = 600ms;
    c.idleTimeout = 30s;
    c.blockingThreads = 2;
    c.blockingQueue = 2;
    return c;
  }
  Router router() {
    std::vector<Route> r;
    auto echo = [this](const Request& q) {
      ++calls;
      Response a;
      a.body = "{\"method\":\"" + q.method + "\",\"path\":\"" + q.path + "\",\"raw\":\"" + q.rawPath + "\",\"from\":\"" +
               q.remoteAddress + "\",\"body\":" + std::to_string(q.body.size());
      for (const auto& [k, v] : q.params) a.body += ",\"p." + k + "\":\"" + v + "\"";
      for (const auto& [k, v] : q.query) a.body += ",\"q." + k + "\":\"" + v + "\"";
      a.body += "}";
      return a;
    };
    r.push_back({"GET", "/v1/health", Cost::Quick, [](const Request&) { return Response{200, "{\"ok\":true}"}; }});
    r.push_back({"GET", "/v1/boards/{board}/top", Cost::Quick, echo});
    r.push_back({"POST", "/echo", Cost::Quick, echo});
    r.push_back({"PUT", "/echo", Cost::Quick, echo});
    r.push_back({"POST", "/wait", Cost::Blocking, [this](const Request&) {
                   ++waiting;
                   for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
                   --waiting;
                   return Response{200, "{}"};
                 }});
    return Router(std::move(r));
  }

  HttpServer server;
  unsigned short port = 0;
  std::thread thread;
  std::atomic<int> calls{0}, waiting{0};
  std::atomic<bool> release{false};
};

int connectTo(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

bool sendAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    s.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

struct Answer {
  int status = 0;  // 0: the connection ended (or the deadline passed) before an answer
  std::string head, body;
  bool has(std::string_view headerLine) const { return head.find(headerLine) != std::string::npos; }
};

// One answer from fd, within the deadline; `pending` keeps bytes past it (pipelining).
Answer readAnswer(int fd, std::chrono::milliseconds deadline = 3000ms, std::string* pending = nullptr) {
  std::string buf = pending ? *pending : std::string();
  auto until = Clock::now() + deadline;
  Answer a;
  for (;;) {
    size_t end = buf.find("\r\n\r\n");
    if (end != std::string::npos) {
      a.head = buf.substr(0, end + 2);
      size_t len = 0;
      std::string lower = a.head;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      if (auto at = lower.find("content-length: "); at != std::string::npos) len = std::stoul(lower.substr(at + 16));
      if (buf.size() >= end + 4 + len) {
        a.body = buf.substr(end + 4, len);
        a.status = std::stoi(a.head.substr(9, 3));
        if (pending) *pending = buf.substr(end + 4 + len);
        return a;
      }
    }
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, left) <= 0) return {};
    char chunk[65536];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return {};
    buf.append(chunk, static_cast<size_t>(n));
  }
}

// Whether the server ends the connection within the deadline (reading and dropping what comes).
bool closedWithin(int fd, std::chrono::milliseconds deadline) {
  auto until = Clock::now() + deadline;
  for (;;) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
    char chunk[4096];
    if (::recv(fd, chunk, sizeof chunk, 0) <= 0) return true;
  }
}

Answer roundTrip(unsigned short port, const std::string& text) {
  int fd = connectTo(port);
  if (fd < 0) return {};
  sendAll(fd, text);
  Answer a = readAnswer(fd);
  ::close(fd);
  return a;
}

std::string get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

TEST(HttpParts, IntegersAreStrict) {
  struct Case {
    const char* text;
    std::optional<long long> want;
  } cases[] = {{"5", 5}, {"-3", -3}, {"100", 100}, {"0", 0}, {" 5", {}}, {"+7", {}}, {"5 ", {}}, {"", {}}, {"-", {}},
               {"1e3", {}}, {"0x10", {}}, {"101", {}}, {"99999999999999999999", {}}, {"-101", {}}};
  for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text, -100, 100), c.want) << "\"" << c.text << "\"";
}

TEST(HttpParts, ListenAddresses) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {{"127.0.0.1:8286", true, "127.0.0.1", 8286}, {"[::1]:8286", true, "::1", 8286},
               {":8286", true, "", 8286},                    {"localhost:1", true, "127.0.0.1", 1},
               {"127.0.0.1:0", true, "127.0.0.1", 0},        {"0.0.0.0:65535", true, "0.0.0.0", 65535},
               {"127.0.0.1:abc", false, "", 0},              {":73822", false, "", 0},
               {":65536", false, "", 0},                     {"127.0.0.1:-1", false, "", 0},
               {"127.0.0.1", false, "", 0},                  {"::1:8286", false, "", 0},
               {"[::1]", false, "", 0},                      {"[nope]:80", false, "", 0},
               {"example.org:80", false, "", 0},             {"127.0.0.1: 80", false, "", 0},
               {"", false, "", 0}};
  for (const auto& c : cases) {
    std::string why;
    auto got = parseListen(c.text, &why);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (got) {
      EXPECT_EQ(got->host, c.host) << c.text;
      EXPECT_EQ(got->port, c.port) << c.text;
    } else {
      EXPECT_NE(why.find("--listen"), std::string::npos) << why;
    }
  }
}

TEST(HttpParts, TargetsDecodeToUtf8Only) {
  Request r;
  ASSERT_TRUE(parseTarget("/v1/boards/caf%C3%A9%2Fx/top?n=5&player=a+b&flag", r));
  EXPECT_EQ(r.rawPath, "/v1/boards/caf%C3%A9%2Fx/top");
  EXPECT_EQ(r.path, "/v1/boards/café/x/top");
  ASSERT_EQ(r.query.size(), 3u);
  EXPECT_EQ(*r.queryValue("player"), "a b");
  EXPECT_EQ(*r.queryValue("flag"), "");
  for (const char* bad : {"/v1/boards/%FF/top", "/v1/%C0%AF", "/v1/%ED%A0%80", "/v1/%zz", "/v1/%4", "v1/health",
                          "/v1/x?n=%FF", "*"})
    EXPECT_FALSE(parseTarget(bad, r)) << bad;
}

TEST(HttpServer, RoutesMethodsAndErrors) {
  TestServer s;
  struct Case {
    std::string request;
    int status;
    const char* inBody;
  } cases[] = {
      {get("/v1/health"), 200, "\"ok\":true"},
      {get("/v1/boards/caf%C3%A9%2Fx/top?n=3"), 200, "\"p.board\":\"café/x\""},
      {get("/v1/boards/a/top?n=3"), 200, "\"q.n\":\"3\""},
      {get("/v1/nothing"), 404, "\"not_found\""},
      {"DELETE /v1/health HTTP/1.1\r\nHost: x\r\n\r\n", 405, "\"method_not_allowed\""},
      {get("/v1/boards/%FF/top"), 400, "\"bad_request\""},
      {get("/v1/boards/a/top?n=%FF"), 400, "\"bad_request\""},
      {"GARBAGE\r\n\r\n", 400, "\"bad_request\""},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 200, "\"body\":5"},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 200,
       "\"body\":5"},
  };
  for (const auto& c : cases) {
    Answer a = roundTrip(s.port, c.request);
    EXPECT_EQ(a.status, c.status) << c.request;
    EXPECT_NE(a.body.find(c.inBody), std::string::npos) << c.request << " -> " << a.head << a.body;
    if (a.status >= 400) {
      EXPECT_TRUE(a.has("Content-Type: application/json")) << a.head;
    }
  }
}

TEST(HttpServer, KeepAliveAnswersInOrderWithoutStalls) {
  TestServer s;
  int fd = connectTo(s.port);
  // Two requests in one send: two answers, in order, on the same connection.
  ASSERT_TRUE(sendAll(fd, get("/v1/boards/one/top") + get("/v1/boards/two/top")));
  std::string pending;
  Answer first = readAnswer(fd, 3000ms, &pending), second = readAnswer(fd, 3000ms, &pending);
  EXPECT_NE(first.body.find("\"p.board\":\"one\""), std::string::npos);
  EXPECT_NE(second.body.find("\"p.board\":\"two\""), std::string::npos);
  // Each answer goes out in one send, so all of it is there at the first read. (In two sends
  // without TCP_NODELAY the second waits ~40 ms for a delayed ACK: the first read would find
  // only the head.)
  int whole = 0;
  for (int i = 0; i < 200; ++i) {
    sendAll(fd, get("/v1/health"));
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    char chunk[65536];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    ASSERT_GT(n, 0);
    std::string pending(chunk, static_cast<size_t>(n));
    std::string first = pending;
    Answer a = readAnswer(fd, 3000ms, &pending);  // the rest, if any
    EXPECT_EQ(a.status, 200);
    whole += first.size() == a.head.size() + 2 + a.body.size();
  }
  EXPECT_EQ(whole, 200) << "answers came in pieces: kept-alive answers stall";
  // A client that waits for "100 Continue" before its body gets it, then the answer.
  sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(readAnswer(fd).status, 100);
  sendAll(fd, "hello");
  Answer final = readAnswer(fd);
  EXPECT_EQ(final.status, 200);
  EXPECT_NE(final.body.find("\"body\":5"), std::string::npos) << final.body;
  ::close(fd);
  // HTTP/1.0 and Connection: close end the connection after the answer.
  for (const char* req : {"GET /v1/health HTTP/1.0\r\n\r\n", "GET /v1/health HTTP/1.1\r\nConnection: close\r\n\r\n"}) {
    int c = connectTo(s.port);
    sendAll(c, req);
    EXPECT_EQ(readAnswer(c).status, 200);
    EXPECT_TRUE(closedWithin(c, 2000ms)) << req;
    ::close(c);
  }
}

TEST(HttpServer, SlowAndIdlePeersAreCut) {
  ServerConfig c = TestServer::quickConfig();
  c.idleTimeout = 800ms;
  TestServer s(c);
  // Headers trickled a byte at a time: cut at the header deadline, not served forever.
  {
    int fd = connectTo(s.port);
    std::string text = get("/v1/health", "X-Pad: " + std::string(200, 'a') + "\r\n");
    bool cut = false;
    for (size_t i = 0; i < text.size(); ++i) {  // a byte every 50 ms: far past the header deadline
      if (!sendAll(fd, text.substr(i, 1))) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char b[256];
        cut = ::recv(fd, b, sizeof b, 0) <= 0;
        break;
      }
    }
    EXPECT_TRUE(cut || closedWithin(fd, 100ms)) << "a trickled header is never cut";
    ::close(fd);
  }
  // A body trickled byte by byte: cut at the body deadline; the handler never runs.
  {
    int before = s.calls;
    int fd = connectTo(s.port);
    sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
    bool cut = false;
    for (int i = 0; i < 1000 && !cut; ++i) {  // a byte every 20 ms: far past the body deadline
      if (!sendAll(fd, "a")) cut = true;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char b[256];
        cut = ::recv(fd, b, sizeof b, 0) <= 0;
      }
    }
    EXPECT_TRUE(cut) << "a trickled body is never cut";
    EXPECT_EQ(s.calls, before);
    ::close(fd);
  }
  // A connection that never sends a byte is closed at the header deadline.
  {
    int fd = connectTo(s.port);
    EXPECT_TRUE(closedWithin(fd, 10000ms));  // the header deadline (0.6 s), not the idle one (30 s)
    ::close(fd);
  }
  // A kept-alive connection left idle is closed after the idle timeout.
  {
    int fd = connectTo(s.port);
    sendAll(fd, get("/v1/health"));
    EXPECT_EQ(readAnswer(fd).status, 200);
    EXPECT_TRUE(closedWithin(fd, 10000ms));  // nothing else would ever close it
    ::close(fd);
  }
}

TEST(HttpServer, BodiesAreBoundedWhateverTheirEncoding) {
  TestServer s;  // 64 KiB bodies
  const int before = s.calls;
  const long rss0 = rssKb();
  // A declared length past the limit: 413 before any of the body is read.
  Answer a = roundTrip(s.port, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n");
  EXPECT_EQ(a.status, 413);
  EXPECT_NE(a.body.find("too_large"), std::string::npos);
  // A chunk that declares more than the limit.
  a = roundTrip(s.port, "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n10000000\r\n");
  EXPECT_EQ(a.status, 413);
  // 200 MiB in small chunks: answered 413 as soon as the limit is passed; the sender learns it
  // while still sending and the server keeps nothing of it.
  {
    int fd = connectTo(s.port);
    sendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "1000\r\n" + std::string(4096, 'x') + "\r\n";
    size_t sent = 0;
    Answer got;
    fcntl(fd, F_SETFL, O_NONBLOCK);
    while (sent < (200u << 20) && got.status == 0) {
      ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      pollfd p{fd, POLLIN, 0};
      if (n <= 0 || ::poll(&p, 1, 0) > 0) {
        fcntl(fd, F_SETFL, 0);
        got = readAnswer(fd, 3000ms);
        break;
      }
    }
    EXPECT_EQ(got.status, 413);
    EXPECT_LT(sent, 8u << 20) << "the answer came only after " << sent << " bytes";
    ::close(fd);
  }
  // Compressed bodies are refused, never inflated: a gzip body under the limit that would
  // inflate to a gibibyte gets 415 before its body is read.
  for (const char* encoding : {"gzip", "deflate", "br", "identity, gzip"}) {
    a = roundTrip(s.port, std::string("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Encoding: ") + encoding +
                              "\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x00");
    EXPECT_EQ(a.status, 415) << encoding;
    EXPECT_NE(a.body.find("unsupported_encoding"), std::string::npos);
  }
  a = roundTrip(s.port, "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n");
  EXPECT_EQ(a.status, 415);
  EXPECT_EQ(roundTrip(s.port, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Encoding: identity\r\nContent-Length: 2\r\n\r\nhi").status,
            200);
  EXPECT_EQ(s.calls, before + 1);
  EXPECT_LT(rssKb() - rss0, 50 * 1024) << "memory grew by " << (rssKb() - rss0) << " KB";
}

TEST(HttpServer, HeaderFloodsAreRefused) {
  TestServer s;
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
  std::string some;
  for (int i = 0; i < 101; ++i) some += "X-" + std::to_string(i) + ": 1\r\n";
  for (const std::string& extra : {many, some, "X-Big: " + std::string(20000, 'a') + "\r\n"}) {
    int fd = connectTo(s.port);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string text = get("/v1/health", extra);
    size_t off = 0;
    auto t0 = Clock::now();
    while (off < text.size() && msSince(t0) < 3000) {  // send what the server takes; it stops reading
      ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
      if (n > 0) off += static_cast<size_t>(n);
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, n > 0 ? 0 : 10) > 0) break;
    }
    fcntl(fd, F_SETFL, 0);
    Answer a = readAnswer(fd);
    EXPECT_EQ(a.status, 431) << extra.size() << " bytes of headers";
    ::close(fd);
  }
  EXPECT_EQ(s.calls, 0);
}

TEST(HttpServer, ConnectionsPastTheBoundAreRefusedFast) {
  ServerConfig c = TestServer::quickConfig();
  c.maxConnections = 20;
  TestServer s(c);
  std::vector<int> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(connectTo(s.port));
    sendAll(held.back(), get("/v1/health"));
    ASSERT_EQ(readAnswer(held.back()).status, 200);
  }
  for (int i = 0; i < 5; ++i) {  // (the held ones never go: an excess connection kept waiting would wait for ever)
    int fd = connectTo(s.port);
    sendAll(fd, get("/v1/health"));
    Answer a = readAnswer(fd, 10000ms);
    EXPECT_EQ(a.status, 503);
    EXPECT_TRUE(a.has("Connection: close"));
    EXPECT_TRUE(closedWithin(fd, 10000ms));
    ::close(fd);
  }
  for (int i = 0; i < 5; ++i) ::close(held[i]);
  Answer later;
  for (int i = 0; i < 50 && later.status != 200; ++i) {  // the server sees the closes shortly
    std::this_thread::sleep_for(20ms);
    later = roundTrip(s.port, get("/v1/health"));
  }
  EXPECT_EQ(later.status, 200);
  for (size_t i = 5; i < held.size(); ++i) ::close(held[i]);
}

TEST(HttpServer, BlockingRoutesHaveABoundedPoolOfTheirOwn) {
  TestServer s;  // 2 blocking threads, 2 waiting places: of 5 waiting requests one is refused
  std::vector<int> fds;
  for (int i = 0; i < 5; ++i) {
    fds.push_back(connectTo(s.port));
    sendAll(fds.back(), "POST /wait HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  }
  int refused = -1;
  for (int round = 0; round < 2000 && refused < 0; ++round)  // the waiting ones wait until released
    for (int i = 0; i < 5 && refused < 0; ++i) {
      pollfd p{fds[i], POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) refused = i;
      std::this_thread::sleep_for(2ms);
    }
  ASSERT_GE(refused, 0) << "no request past the pool's bound was refused";
  Answer over = readAnswer(fds[refused]);
  EXPECT_EQ(over.status, 503);
  EXPECT_NE(over.body.find("unavailable"), std::string::npos);
  for (int i = 0; i < 200 && s.waiting < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(s.waiting, 2);  // the pool's two threads run two of them
  // Quick routes are not held up by the waiting ones (which wait until released, below).
  EXPECT_EQ(roundTrip(s.port, get("/v1/health")).status, 200);
  s.release = true;
  for (int i = 0; i < 5; ++i) {
    if (i != refused) {
      Answer a = readAnswer(fds[i], 5000ms);
      EXPECT_EQ(a.status, 200) << a.body;
    }
    ::close(fds[i]);
  }
}

TEST(HttpServer, CorsForConfiguredOriginsOnly) {
  ServerConfig c = TestServer::quickConfig();
  c.corsOrigins = {"https://play.example.org"};
  TestServer s(c);
  const std::string pre = "OPTIONS /echo HTTP/1.1\r\nHost: x\r\nAccess-Control-Request-Method: POST\r\n";
  Answer a = roundTrip(s.port, pre + "Origin: https://play.example.org\r\n\r\n");
  EXPECT_EQ(a.status, 204);
  EXPECT_TRUE(a.has("Access-Control-Allow-Origin: https://play.example.org\r\n"));
  EXPECT_TRUE(a.has("Access-Control-Allow-Methods: POST, PUT, OPTIONS\r\n")) << a.head;
  EXPECT_TRUE(a.has("X-Brawlorix-Signature")) << a.head;
  EXPECT_TRUE(a.has("Content-Type,")) << a.head;
  EXPECT_TRUE(a.has("Access-Control-Max-Age: ")) << a.head;
  a = roundTrip(s.port, pre + "Origin: https://elsewhere.example\r\n\r\n");
  EXPECT_EQ(a.status, 204);
  EXPECT_FALSE(a.has("Access-Control-Allow-Origin")) << a.head;
  EXPECT_EQ(roundTrip(s.port, "OPTIONS /nothing HTTP/1.1\r\nHost: x\r\nOrigin: https://play.example.org\r\n\r\n").status, 404);
  a = roundTrip(s.port, get("/v1/health", "Origin: https://play.example.org\r\n"));
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.has("Access-Control-Allow-Origin: https://play.example.org\r\n"));
  EXPECT_TRUE(a.has("Vary: Origin\r\n"));
  EXPECT_FALSE(roundTrip(s.port, get("/v1/health", "Origin: https://elsewhere.example\r\n")).has("Access-Control"));
  EXPECT_TRUE(roundTrip(s.port, get("/v1/nothing", "Origin: https://play.example.org\r\n")).has("Access-Control-Allow-Origin"));
}

TEST(HttpServer, ClientAddressFromTrustedProxiesOnly) {
  auto from = [](TestServer& s, const std::string& extra) {
    std::string body = roundTrip(s.port, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n" + extra + "\r\n").body;
    size_t at = body.find("\"from\":\"");
    return at == std::string::npos ? std::string() : body.substr(at + 8, body.find('"', at + 8) - at - 8);
  };
  ServerConfig c = TestServer::quickConfig();
  c.trustedProxies = {"127.0.0.1"};
  TestServer trusted(c);
  EXPECT_EQ(from(trusted, ""), "127.0.0.1");
  EXPECT_EQ(from(trusted, "X-Real-IP: 203.0.113.7\r\n"), "203.0.113.7");
  EXPECT_EQ(from(trusted, "X-Forwarded-For: 10.0.0.1, 198.51.100.2\r\n"), "198.51.100.2");
  EXPECT_EQ(from(trusted, "X-Forwarded-For: 2001:db8::1\r\n"), "2001:db8::1");
  EXPECT_EQ(from(trusted, "X-Real-IP: not-an-address\r\n"), "127.0.0.1");
  c.trustedProxies = {"127.0.0.2"};
  TestServer untrusted(c);
  EXPECT_EQ(from(untrusted, "X-Real-IP: 203.0.113.7\r\nX-Forwarded-For: 198.51.100.2\r\n"), "127.0.0.1");
}

// 200 connections trickling their headers and 1,000 idle kept-alive ones while a client asks
// for health and a board's top ten: every answer still comes while they hold their connections.
TEST(HttpServer, SlowAndIdleCrowdsStarveNobody) {
  enoughDescriptors();
  ServerConfig c = TestServer::quickConfig();
  c.headerTimeout = 30s;  // the trickle outlives the test
  TestServer s(c);
  std::vector<int> idle, slow;
  for (int i = 0; i < 1000; ++i) {
    int fd = connectTo(s.port);
    ASSERT_GE(fd, 0) << "connection " << i;
    sendAll(fd, get("/v1/health"));
    idle.push_back(fd);
  }
  for (int fd : idle) ASSERT_EQ(readAnswer(fd).status, 200);
  for (int i = 0; i < 200; ++i) {
    slow.push_back(connectTo(s.port));
    sendAll(slow.back(), "GET /v1/health HTTP/1.1\r\nHost: x\r\n");
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int round = 0; !done && round < 400; ++round) {
      for (int fd : slow) sendAll(fd, "X-Slow: 1\r\n");
      std::this_thread::sleep_for(50ms);
    }
  });
  std::vector<double> ms;
  int fd = connectTo(s.port);
  for (int i = 0; i < 400; ++i) {
    auto t0 = Clock::now();
    sendAll(fd, get(i % 2 ? "/v1/health" : "/v1/boards/b/top?n=10"));
    Answer a = readAnswer(fd, 10000ms);  // the slow ones hold their connections for 20 s
    ms.push_back(msSince(t0));
    ASSERT_EQ(a.status, 200) << "request " << i << " starved";
  }
  done = true;
  trickle.join();
  std::sort(ms.begin(), ms.end());
  std::printf("health and top ten beside 1000 idle and 200 slow-header connections: p50 %.2f ms, p99 %.2f ms\n",
              ms[ms.size() / 2], ms[ms.size() * 99 / 100]);
  EXPECT_GE(s.server.openConnections(), 1200u);
  for (int f : idle) ::close(f);
  for (int f : slow) ::close(f);
  ::close(fd);
}

}  // namespace
}  // namespace board::http
