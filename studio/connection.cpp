// A connection's stream with deadlines of its own in place of cpp-httplib's
// per-read time-outs, which a client sending a byte now and then defeats.
#include "connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

namespace qorstudio {

namespace {

using Clock = std::chrono::steady_clock;

thread_local ConnectionState* g_current = nullptr;

void address_of(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  ip.clear();
  port = 0;
  int rc = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                : getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0) return;
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}

class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, const ConnectionLimits& limits, ConnectionState& state,
                 const std::atomic<socket_t>& server)
      : sock_(sock), limits_(limits), state_(state), server_(server) {}

  // A new request: its deadline and its byte count start now.
  void start_request() {
    read_deadline_ = Clock::now() + limits_.request_time;
    received_ = 0;
    writing_ = false;
  }

  // Waits up to `idle` for the next request's first byte, looking now and
  // then whether the server is stopping.
  bool wait_for_request(std::chrono::milliseconds idle) {
    return begin_ < end_ || ready(POLLIN, Clock::now() + idle);
  }

  // Reads and drops what the client still sends, for a short while, so that
  // closing with its body unread does not reset the answer away.
  void drain() {
    ::shutdown(sock_, SHUT_WR);
    char buf[65536];
    for (auto until = Clock::now() + std::chrono::seconds(5); ready(POLLIN, until);) {
      ssize_t n = recv(sock_, buf, sizeof buf, 0);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
    }
  }

  bool is_readable() const override { return begin_ < end_ || ready(POLLIN, read_deadline_); }
  bool is_writable() const override { return ready(POLLOUT, write_deadline()); }

  ssize_t read(char* ptr, std::size_t size) override {
    if (begin_ == end_) {
      if (!ready(POLLIN, read_deadline_)) return -1;
      ssize_t n;
      do {
        n = recv(sock_, buf_, sizeof buf_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      received_ += static_cast<std::size_t>(n);
      if (received_ > limits_.request_bytes) {
        state_.over_limit = true;
        return -1;
      }
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    std::size_t k = std::min(size, end_ - begin_);
    std::copy(buf_ + begin_, buf_ + begin_ + k, ptr);
    begin_ += k;
    return static_cast<ssize_t>(k);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (!writing_) {
      writing_ = true;
      write_deadline_ = Clock::now() + limits_.request_time;
    }
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  int sock_;
  const ConnectionLimits& limits_;
  ConnectionState& state_;
  const std::atomic<socket_t>& server_;  // INVALID_SOCKET once the server stops
  Clock::time_point read_deadline_{}, write_deadline_{};
  bool writing_ = false;
  std::size_t received_ = 0;
  char buf_[16384];
  std::size_t begin_ = 0, end_ = 0;

  Clock::time_point write_deadline() const {
    return writing_ ? write_deadline_ : Clock::now() + limits_.request_time;
  }

  // Whether the socket is ready for `events` before `until`, and within the
  // idle time from now; a read that is not marks the request timed out. A
  // read waits no longer once the server stops (an answer still goes out).
  bool ready(short events, Clock::time_point until) const {
    until = std::min(until, Clock::now() + limits_.idle);
    for (;;) {
      if (events == POLLIN && server_ == INVALID_SOCKET) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) {
        if (events == POLLIN) state_.timed_out = true;
        return false;
      }
      pollfd p{sock_, events, 0};
      int rc = poll(&p, 1, static_cast<int>(std::min<long long>(left, 200)));
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0) return false;
      if (rc > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
  }
};

}  // namespace

ConnectionState* current_connection() { return g_current; }

bool StudioServer::process_and_close_socket(socket_t sock) {
  ConnectionState state;
  DeadlineStream strm(sock, limits_, state, svr_sock_);
  g_current = &state;
  bool ret = false;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!strm.wait_for_request(std::chrono::seconds(keep_alive_timeout_sec_))) break;
    strm.start_request();
    bool closed = false;
    ret = process_request(strm, left == 1, closed, nullptr);
    if (!ret || closed || state.close || state.over_limit || state.timed_out) break;
  }
  if (state.close || state.over_limit) strm.drain();
  g_current = nullptr;
  ::shutdown(sock, SHUT_RDWR);
  close(sock);
  return ret;
}

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [this] { return running_ < most_; });
  ++running_;
  lock.unlock();
  auto task = std::make_shared<std::function<void()>>(std::move(fn));
  try {
    std::thread([this, task] {
      (*task)();
      std::lock_guard<std::mutex> done(m_);
      --running_;
      cv_.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: served here, the accepting waiting meanwhile.
    (*task)();
    std::lock_guard<std::mutex> done(m_);
    --running_;
    cv_.notify_all();
  }
}

void ConnectionThreads::shutdown() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace qorstudio
