/*
 * Listens on a loopback socket and runs the test's handler on real HTTP requests. One thread
 * accepts connections and starts a further thread for each; that thread cuts the byte stream into
 * requests, records a copy of each and passes it to the handler with a Conn that writes to the
 * same socket. Handlers therefore run off the test's thread, and at the same time when several
 * connections are open. The stop flag is shared by the threads and is how the destructor ends
 * them.
 */
#pragma once
// A board for tests on loopback that answers as the test says: well, slowly, hugely, never
// ending, malformed, with the wrong types, failing or redirecting. It counts what it saw.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakeboard {

struct Request {
  std::string method, path, head, body;
};

// What the handler has to answer with: raw bytes on the connection, and whether it stays open.
class Conn {
 public:
  explicit Conn(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}
  // One ::send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer that has
  // gone into a false return; without it SIGPIPE could end the test process.
  bool send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // `extra` lands before the blank line that ends the head, so each header in it must bring its
  // own "\r\n".
  bool reply(int status, const std::string& body, const std::string& extra = "") {
    return send("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body);
  }
  // Sleeps that end early when the board stops.
  bool wait(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
      if (stop_) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !stop_;
  }
  bool stopping() const { return stop_; }

 private:
  int fd_;
  const std::atomic<bool>& stop_;
};

class FakeBoard {
 public:
  using Handler = std::function<void(const Request&, Conn&)>;
  explicit FakeBoard(Handler h) : handler_(std::move(h)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The port was left 0 in the zeroed address, so the system picked a free one at bind; it is
    // read back here for url().
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 64);
    accept_ = std::thread([this] { acceptLoop(); });
  }
  ~FakeBoard() {
    stop_ = true;
    // The accept thread is the one that appends to conns_, so it must end before the list is
    // walked. A handler that neither returns nor heeds stopping() would hang the joins.
    accept_.join();
    for (auto& t : conns_) t.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> l(m_);
    return seen_;
  }
  size_t count(const std::string& method, const std::string& pathPart) {
    size_t n = 0;
    // A part ending in '$' is the whole path.
    const bool whole = !pathPart.empty() && pathPart.back() == '$';
    const std::string part = whole ? pathPart.substr(0, pathPart.size() - 1) : pathPart;
    for (auto& r : requests())
      n += r.method == method && (whole ? r.path == part : r.path.find(part) != std::string::npos);
    return n;
  }

 private:
  void acceptLoop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit lets the loop see the stop flag when nobody connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      conns_.emplace_back([this, c] { serve(c); });
    }
  }
  // Reads requests (head and Content-Length body) until the peer closes or the board stops.
  void serve(int c) {
    std::string buf;
    Conn conn(c, stop_);
    while (!stop_) {
      size_t headEnd;
      while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
        if (!readSome(c, buf)) return finish(c);
      }
      Request r;
      r.head = buf.substr(0, headEnd);
      size_t sp = r.head.find(' '), sp2 = r.head.find(' ', sp + 1);
      // For "GET /v1/daily HTTP/1.1" the spaces are at 3 and 13, so the path is the 9 characters
      // from 4.
      r.method = r.head.substr(0, sp);
      r.path = r.head.substr(sp + 1, sp2 - sp - 1);
      size_t length = 0;
      // Both spellings are 16 characters long, the offset where the number starts; with neither,
      // the body is empty.
      for (const char* k : {"Content-Length: ", "content-length: "})
        if (auto at = r.head.find(k); at != std::string::npos) length = std::stoul(r.head.substr(at + 16));
      while (buf.size() < headEnd + 4 + length)
        if (!readSome(c, buf)) return finish(c);
      r.body = buf.substr(headEnd + 4, length);
      // Bytes past this request stay in the buffer as the start of the next.
      buf.erase(0, headEnd + 4 + length);
      {
        // Recorded before the handler answers, so a client that has its reply is already in
        // requests(). The lock ends first, so a slow handler doesn't block readers.
        std::lock_guard<std::mutex> l(m_);
        seen_.push_back(r);
      }
      handler_(r, conn);
    }
    finish(c);
  }
  bool readSome(int c, std::string& buf) {
    while (!stop_) {
      pollfd p{c, POLLIN, 0};
      int k = ::poll(&p, 1, 20);
      if (k == 0) continue;
      char tmp[4096];
      ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
      if (n <= 0) return false;
      buf.append(tmp, static_cast<size_t>(n));
      return true;
    }
    return false;
  }
  void finish(int c) { ::close(c); }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread accept_;
  std::vector<std::thread> conns_;
  std::mutex m_;
  std::vector<Request> seen_;
};

}  // namespace fakeboard
