/*
 * Accepts TCP connections, reads HTTP requests from them, runs the matching handlers and writes
 * the answers. An accepted connection becomes a Session, kept alive by the shared pointers its
 * callbacks hold, which goes from waitForRequest() through readHeader(), readBody() and
 * onRequest() to finish(), and round again while the connection is kept. Handlers run on one of
 * two bounded pools and post their answers back to the session's strand, so pool threads leave the
 * session's buffers alone. listen() must come before run(), which blocks until stop(); the
 * counters in Impl bound the connections and show stop() when handlers are done.
 */
#include "HttpServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "Log.h"

namespace board::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower() is undefined for a negative char, hence the cast for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An address as the service names it: a v4-mapped v6 address in its v4 form.
std::string addressText(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

// One spelling for each address: blanks around it go, and an IPv6 address written in different
// ways comes out the same, so that results can be compared as strings.
std::optional<std::string> canonicalAddress(std::string_view text) {
  boost::system::error_code ec;
  auto a = asio::ip::make_address(std::string(trim(text)), ec);
  if (ec) return std::nullopt;
  return addressText(a);
}

// A pool of threads with a bounded queue: a job past the queue is refused at once.
class Pool {
 public:
  // At least one thread runs, whatever is asked. Jobs running and jobs waiting share one bound: 4
  // threads and a queue of 8 give a capacity of 12, and a thirteenth job is refused.
  Pool(int threads, size_t maxQueue) : capacity_(static_cast<size_t>(std::max(1, threads)) + maxQueue) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { loop(); });
  }
  ~Pool() { stop(); }
  bool submit(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(m_);
      if (stopping_ || queue_.size() + running_ >= capacity_) return false;
      queue_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
  }
  // Runs what is queued, then ends the threads.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      // A repeated call finds the threads already joined and returns, as when the destructor
      // follows an explicit stop(). It must not be called from one of the pool's own jobs, since
      // that thread would join itself.
      if (stopping_ && threads_.empty()) return;
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait ends with an empty queue only when stopping, so jobs queued before the stop still
      // run before the thread leaves.
      if (queue_.empty()) return;
      auto job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      // The job runs without the lock, so submit() and the other threads go on meanwhile; running_
      // keeps its place in the capacity until it returns.
      lock.unlock();
      job();
      lock.lock();
      --running_;
    }
  }
  const size_t capacity_;  // the threads and the waiting places
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

const char* const kAllowHeaders =
    "Content-Type, X-Brawlorix-Player, X-Brawlorix-Time, X-Brawlorix-Nonce, X-Brawlorix-Signature";

}  // namespace

// canonicalAddress() trims blanks first, so the second test is what refuses an address with blanks
// around it.
bool isIpAddress(std::string_view text) { return canonicalAddress(text).has_value() && trim(text) == text; }

std::optional<ListenAddress> parseListen(std::string_view text, std::string* why) {
  auto fail = [&](std::string message) -> std::optional<ListenAddress> {
    if (why) *why = std::move(message);
    return std::nullopt;
  };
  const std::string forms = "use HOST:PORT, [IPV6]:PORT or :PORT (every address)";
  // The last colon parts host and port: ":8080" gives an empty host and port 8080. In a bracketed
  // host without a port the last colon lies before the ']', and must not be taken for the
  // separator.
  size_t colon = text.rfind(':');
  if (!text.empty() && text.front() == '[' && (colon == std::string_view::npos || colon < text.find(']')))
    colon = std::string_view::npos;  // "[::1]": the colons are the address's
  if (colon == std::string_view::npos) return fail("--listen \"" + std::string(text) + "\" has no port; " + forms);
  std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
  auto n = parseInteger(port, 0, 65535);
  if (!n) return fail("--listen \"" + std::string(text) + "\": the port must be a number from 1 to 65535 (0: any free port)");
  ListenAddress out;
  out.port = static_cast<unsigned short>(*n);
  boost::system::error_code ec;
  // An empty host stays empty in the result, which listen() reads as every address.
  if (host.empty()) return out;
  if (host.front() == '[') {
    // Two brackets and at least one character between them make the minimum of 3.
    if (host.size() < 3 || host.back() != ']') return fail("--listen \"" + std::string(text) + "\": " + forms);
    auto a = asio::ip::make_address_v6(std::string(host.substr(1, host.size() - 2)), ec);
    if (ec) return fail("--listen \"" + std::string(text) + "\": not an IPv6 address");
    out.host = a.to_string();
    return out;
  }
  // The one name accepted: nothing is looked up, so any other host must be a numeric IPv4 address.
  if (host == "localhost") {
    out.host = "127.0.0.1";
    return out;
  }
  auto a = asio::ip::make_address_v4(std::string(host), ec);
  if (ec) return fail("--listen \"" + std::string(text) + "\": \"" + std::string(host) + "\" is not an IPv4 address (an IPv6 one goes in brackets); " + forms);
  out.host = a.to_string();
  return out;
}

struct HttpServer::Impl {
  Impl(Router r, ServerConfig c)
      : config(std::move(c)),
        router(std::move(r)),
        quick(config.quickThreads, config.quickQueue),
        blocking(config.blockingThreads, config.blockingQueue) {
    // Entries are stored in the same canonical form as a session's peer_, which clientAddress()
    // compares them with as text. An entry that is not an IP address, such as a host name, is left
    // out.
    for (const auto& p : config.trustedProxies)
      if (auto a = canonicalAddress(p)) trusted.push_back(*a);
  }

  ServerConfig config;
  Router router;
  std::vector<std::string> trusted;
  std::atomic<size_t> open{0}, refusing{0}, inFlight{0};
  std::atomic<bool> stopping{false};
  std::mutex stopMutex;  // held through a stop: a second caller waits for it to end
  // Built from `config`, not from the moved-from `c`, so `config` must stay declared before the
  // pools.
  Pool quick, blocking;
  // After the counters and pools, so that it goes before them: the connections it still holds
  // end while those live.
  asio::io_context io;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> acceptPause;
  std::vector<std::thread> threads;

  void accept();
  bool originAllowed(const std::string* origin) const {
    // The origin must equal a configured one byte for byte; there are no wildcards, and a request
    // without the header gets no CORS headers.
    return origin && std::find(config.corsOrigins.begin(), config.corsOrigins.end(), *origin) != config.corsOrigins.end();
  }
  std::string clientAddress(const std::string& peer, const Request& req) const {
    // The headers below are read only when the peer is a listed proxy; otherwise a client could
    // choose the address it is known by.
    if (std::find(trusted.begin(), trusted.end(), peer) == trusted.end()) return peer;
    if (const std::string* real = req.header("x-real-ip"))
      if (auto a = canonicalAddress(*real)) return *a;
    if (const std::string* forwarded = req.header("x-forwarded-for")) {
      std::string_view f = *forwarded;
      // A proxy appends the address it saw, so the last entry is the one the nearest proxy wrote;
      // earlier ones may come from the client. An entry that does not parse leaves the peer's own
      // address.
      size_t comma = f.rfind(',');
      if (auto a = canonicalAddress(comma == std::string_view::npos ? f : f.substr(comma + 1))) return *a;
    }
    return peer;
  }
};

namespace {

// Bytes of an answer, whole, for one send.
std::string serialize(const Response& r, bool keepAlive, bool http10, const std::string* corsOrigin) {
  std::string out;
  out.reserve(r.body.size() + 256);
  out += "HTTP/1.1 ";
  out += std::to_string(r.status);
  out += ' ';
  out += std::string(bhttp::obsolete_reason(static_cast<bhttp::status>(r.status)));
  out += "\r\n";
  // A 204 has no body, so it goes out without a type or a length, and r.body is not sent even if
  // set.
  if (r.status != 204) {
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  }
  for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
  if (corsOrigin) out += "Access-Control-Allow-Origin: " + *corsOrigin + "\r\nVary: Origin\r\n";
  // HTTP/1.1 keeps a connection open unless told otherwise, whereas an HTTP/1.0 client must be
  // told that it stays open.
  if (!keepAlive)
    out += "Connection: close\r\n";
  else if (http10)
    out += "Connection: keep-alive\r\n";
  out += "\r\n";
  if (r.status != 204) out += r.body;
  return out;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  // A refused connection counts apart from the open ones (it only gets its 503).
  Session(HttpServer::Impl& server, tcp::socket socket, bool refused)
      : server_(server), stream_(std::move(socket)), refused_(refused) {
    // The destructor takes the count back from the same counter. That happens when the last
    // callback or job holding the session is gone, which can be after the socket has closed.
    ++(refused_ ? server_.refusing : server_.open);
  }
  ~Session() { --(refused_ ? server_.refusing : server_.open); }

  void start() {
    boost::system::error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);
    auto ep = stream_.socket().remote_endpoint(ec);
    // The peer may have gone already; its address is then empty, which matches no listed proxy.
    peer_ = ec ? std::string() : addressText(ep.address());
    waitForRequest();
  }

  // One more connection than the bound: a 503 and the end.
  void refuseBusy() {
    boost::system::error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);
    finish(errorResponse(503, "unavailable", "the server has too many connections; try again later"), false);
  }

 private:
  // Between requests a kept-alive connection idles until its next request's first byte; a new
  // connection has the header deadline for its first (a connection that never speaks goes soon).
  void waitForRequest() {
    // A client may send its next request without waiting for the answer. Those bytes were read
    // along with the previous request, and waiting on the socket for them could stall until the
    // timeout.
    if (buffer_.size() > 0) return readHeader();
    stream_.expires_after(server_.stopping ? std::chrono::milliseconds(0)
                          : answered_ == 0 ? server_.config.headerTimeout
                                           : server_.config.idleTimeout);
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t n) {
      if (ec || n == 0) return self->close();
      self->buffer_.commit(n);
      self->readHeader();
    });
  }

  void readHeader() {
    // A Beast parser serves one message, so each request gets a new one; buffer_ stays, as it may
    // hold bytes already read.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.config.maxHeaderBytes));
    parser_->body_limit(server_.config.maxBody);
    stream_.expires_after(server_.config.headerTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec == bhttp::error::header_limit)
      return finish(errorResponse(431, "too_large", "the request's headers are larger than the server accepts"), false);
    // A declared Content-Length past the limit is caught here, before any of the body is read; a
    // chunked body shows its size only in readBody().
    if (ec == bhttp::error::body_limit) return tooLarge();
    if (ec) return ended(ec) ? close() : finish(errorResponse(400, "bad_request", "the request is not valid HTTP"), false);
    const auto& h = parser_->get();
    // The parser's own limit counts bytes, so many short headers pass it and are counted here.
    size_t count = 0;
    for (auto it = h.begin(); it != h.end(); ++it) ++count;
    if (count > server_.config.maxHeaderCount)
      return finish(errorResponse(431, "too_large", "the request has more headers than the server accepts"), false);
    auto enc = h.find(bhttp::field::content_encoding);
    if (enc != h.end() && lower(trim(enc->value())) != "identity")
      return finish(errorResponse(415, "unsupported_encoding", "the body must not be compressed"), false);
    auto te = h.find(bhttp::field::transfer_encoding);
    if (te != h.end() && lower(trim(te->value())) != "chunked")
      return finish(errorResponse(415, "unsupported_encoding", "the body's only transfer coding may be chunked"), false);
    // With no body to come the message is complete after its headers, and the body read is
    // skipped.
    if (parser_->is_done()) return onRequest();
    auto expect = h.find(bhttp::field::expect);
    if (expect != h.end() && lower(trim(expect->value())) == "100-continue") {
      // The client is holding its body back until it gets this line. The checks above come first,
      // so a request they refuse gets its final answer without the body being sent.
      out_ = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(server_.config.writeTimeout);
      return asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) return self->close();
        self->readBody();
      });
    }
    readBody();
  }

  void readBody() {
    stream_.expires_after(server_.config.bodyTimeout);
    bhttp::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec == bhttp::error::body_limit) return self->tooLarge();
      if (ec) return ended(ec) ? self->close()
                               : self->finish(errorResponse(400, "bad_request", "the request is not valid HTTP"), false);
      self->onRequest();
    });
  }

  void tooLarge() { finish(errorResponse(413, "too_large", "the body is larger than the server accepts"), false); }

  // The peer went, or was too slow: nothing to answer.
  static bool ended(const beast::error_code& ec) {
    return ec == beast::error::timeout || ec == bhttp::error::end_of_stream || ec == asio::error::eof ||
           ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
           ec == bhttp::error::partial_message;
  }

  void onRequest() {
    auto& msg = parser_->get();
    Request req;
    req.method = std::string(msg.method_string());
    // finish() looks at `stopping` again after the write, because a stop can begin while the
    // handler runs.
    const bool keepAlive = msg.keep_alive() && !server_.stopping;
    http10_ = msg.version() == 10;
    if (!parseTarget(msg.target(), req))
      return finish(errorResponse(400, "bad_request", "the request's path or query is not valid"), false);
    for (const auto& f : msg) req.headers.emplace_back(lower(f.name_string()), std::string(f.value()));
    req.body = std::move(msg.body());
    // Needs req.headers filled first, since the client's address may come from them.
    req.remoteAddress = server_.clientAddress(peer_, req);
    // `msg` refers into the parser and must not be used from here on; `req` holds its own copies.
    parser_.reset();
    const std::string* origin = req.header("origin");
    cors_ = server_.originAllowed(origin) ? std::optional<std::string>(*origin) : std::nullopt;
    // Kept for the log line in finish(), as `req` is moved into the job below.
    path_ = req.path;

    if (req.method == "OPTIONS") {
      // An OPTIONS request is answered from the route table, without a handler; an unknown path
      // gives no methods and so a 404.
      auto methods = server_.router.methodsFor(req);
      if (methods.empty()) return finish(errorResponse(404, "not_found", "no such resource"), keepAlive);
      std::string allow;
      for (const auto& m : methods) allow += m + ", ";
      allow += "OPTIONS";
      Response r;
      r.status = 204;
      r.headers.emplace_back("Allow", allow);
      if (cors_) {
        r.headers.emplace_back("Access-Control-Allow-Methods", allow);
        r.headers.emplace_back("Access-Control-Allow-Headers", kAllowHeaders);
        r.headers.emplace_back("Access-Control-Max-Age", "600");
      }
      return finish(r, keepAlive);
    }
    const Route* route = nullptr;
    switch (server_.router.match(req, &route)) {
      case Router::Match::NoPath:
        return finish(errorResponse(404, "not_found", "no such resource"), keepAlive);
      case Router::Match::NoMethod: {
        std::string allow;
        for (const auto& m : server_.router.methodsFor(req)) allow += m + ", ";
        Response r = errorResponse(405, "method_not_allowed", "this resource does not take " + req.method);
        r.headers.emplace_back("Allow", allow + "OPTIONS");
        return finish(r, keepAlive);
      }
      case Router::Match::Found:
        break;
    }
    Pool& pool = route->cost == Cost::Blocking ? server_.blocking : server_.quick;
    // Counted before submit(), because the job may be over before submit() returns and the count
    // is unsigned; a refused job takes it back below.
    ++server_.inFlight;
    // `route` points into the server's router, whose table does not change after construction.
    // `self` keeps the session alive while the handler runs, even if the peer leaves.
    auto job = [self = shared_from_this(), route, keepAlive, req = std::move(req)]() {
      Response r;
      try {
        r = route->handler(req);
      } catch (const std::exception& e) {
        log("error", "request failed", {{"path", req.path}, {"what", e.what()}});
        r = errorResponse(503, "unavailable", "the leaderboard is not available; try again later");
      }
      // Back to the session's strand before its members are touched. The count drops after
      // finish(), so for stop() zero means that the writes have been started, not that they have
      // ended.
      asio::post(self->stream_.get_executor(), [self, keepAlive, r = std::move(r)]() mutable {
        self->finish(r, keepAlive);
        --self->server_.inFlight;
      });
    };
    // Being refused by a full pool does not end the connection; the client may try again on it.
    if (!pool.submit(std::move(job))) {
      --server_.inFlight;
      finish(errorResponse(503, "unavailable", "the server is busy; try again later"), keepAlive);
    }
  }

  // Write an answer in one send; then the next request, or the end.
  void finish(const Response& r, bool keepAlive) {
    if (r.status >= 400 && !path_.empty() && path_ != "/v1/health")
      log("info", "refused", {{"path", path_}, {"status", r.status}, {"peer", peer_}});
    // async_write does not copy the bytes, so they live in a member until the write completes.
    // serialize() reads cors_ through a pointer and must run before the reset below.
    out_ = serialize(r, keepAlive, http10_, cors_ ? &*cors_ : nullptr);
    // Cleared so that an answer given before the next request is parsed, such as a 400, does not
    // carry this request's origin or path.
    cors_.reset();
    path_.clear();
    stream_.expires_after(server_.config.writeTimeout);
    asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this(), keepAlive](beast::error_code ec, size_t) {
      if (ec) return self->close();
      ++self->answered_;
      if (keepAlive && !self->server_.stopping) return self->waitForRequest();
      self->linger();
    });
  }

  // After an answer that ends the connection: the peer may still be sending (a body past the
  // limit); closing with its bytes unread would reset the connection and could lose the answer
  // at the peer. Our side is shut and what comes is read and dropped for a moment.
  void linger() {
    boost::system::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    buffer_.clear();
    // Set once for the whole drain, not for each read, so a peer that keeps sending gets one
    // second in all, or 1 MiB if that comes first.
    stream_.expires_after(std::chrono::seconds(1));
    drain();
  }
  void drain() {
    stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > (1u << 20)) return self->close();
      self->drain();
    });
  }

  void close() {
    boost::system::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{64 << 10};
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::string peer_, out_, path_;
  std::optional<std::string> cors_;
  bool http10_ = false;
  const bool refused_;
  size_t drained_ = 0, answered_ = 0;
  char scratch_[4096];
};

}  // namespace

void HttpServer::Impl::accept() {
  // Each connection gets a strand of its own: its callbacks run one at a time even with several
  // threads in io.run(), while different connections run side by side.
  acceptor->async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: wait a moment rather than spin.
      log("error", "cannot accept", {{"what", ec.message()}});
      acceptPause->expires_after(std::chrono::milliseconds(50));
      acceptPause->async_wait([this](beast::error_code) {
        if (acceptor->is_open()) accept();
      });
      return;
    }
    // A session counts itself in its constructor, so the number already includes those accepted
    // just before.
    if (open.load() >= config.maxConnections) {
      // Refusals are bounded too: past that many at once, a connection is simply closed.
      if (refusing.load() < 256) std::make_shared<Session>(*this, std::move(socket), true)->refuseBusy();
    } else {
      std::make_shared<Session>(*this, std::move(socket), false)->start();
    }
    accept();
  });
}

HttpServer::HttpServer(Router router, ServerConfig config) : impl_(std::make_unique<Impl>(std::move(router), std::move(config))) {}

HttpServer::~HttpServer() {
  stop();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
}

unsigned short HttpServer::listen(const ListenAddress& where) {
  auto& a = impl_->acceptor;
  a.emplace(impl_->io);
  impl_->acceptPause.emplace(impl_->io);
  tcp::endpoint ep;
  bool dual = where.host.empty();
  // A host left empty asks for one IPv6 socket that takes IPv4 as well; IPv4 peers then appear as
  // mapped addresses, which addressText() turns back.
  if (dual)
    ep = tcp::endpoint(tcp::v6(), where.port);
  else
    ep = tcp::endpoint(asio::ip::make_address(where.host), where.port);
  boost::system::error_code ec;
  a->open(ep.protocol(), ec);
  if (ec && dual) {  // no IPv6 on this machine: every IPv4 address
    ep = tcp::endpoint(tcp::v4(), where.port);
    a->open(ep.protocol(), ec);
    dual = false;
  }
  if (ec) throw boost::system::system_error(ec);
  a->set_option(asio::socket_base::reuse_address(true));
  // The default for this option differs between systems, so it is set explicitly, and before
  // bind().
  if (dual) a->set_option(asio::ip::v6_only(false));
  a->bind(ep);
  a->listen(asio::socket_base::max_listen_connections);
  // With port 0 the system picks a free one, and the caller learns it here.
  return a->local_endpoint().port();
}

void HttpServer::run() {
  // The loop runs until stop(), even with no connection and no listener left.
  auto work = asio::make_work_guard(impl_->io);
  impl_->accept();
  // The calling thread is one of the I/O threads: ioThreads = 4 starts three more.
  for (int i = 1; i < std::max(1, impl_->config.ioThreads); ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (auto& t : impl_->threads) t.join();
  impl_->threads.clear();
}

void HttpServer::stop() {
  std::lock_guard<std::mutex> lock(impl_->stopMutex);
  if (impl_->stopping.exchange(true)) return;
  asio::post(impl_->io, [this] {
    boost::system::error_code ec;
    if (impl_->acceptor) impl_->acceptor->close(ec);
  });
  // The handlers under way finish and their answers go out; then every connection ends.
  impl_->quick.stop();
  // The I/O loop must still be running here, because the jobs post their answers to it; that is
  // why io.stop() comes last.
  impl_->blocking.stop();
  // Waits at most 500 * 10 ms = 5 s for the answers to be handed to their connections.
  for (int i = 0; i < 500 && impl_->inFlight.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A write may have only just begun when the count reaches zero; this gives it a moment before
  // the loop ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  impl_->io.stop();
}

size_t HttpServer::openConnections() const { return impl_->open.load(); }

}  // namespace board::http
