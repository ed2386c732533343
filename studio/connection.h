// The studio's connections: each served on a thread of its own (up to a
// bound), each request received within a whole-request deadline, not only
// a per-read time-out, and its bytes counted against the upload limit
// however they are framed (a chunked body included).
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace qorstudio {

struct ConnectionLimits {
  std::chrono::milliseconds request_time{30000};  // to receive one request; to send one answer
  std::chrono::milliseconds idle{30000};          // one read or write with nothing moving
  std::size_t request_bytes = 0;                  // one request's bytes, headers and framing included
};

// What a handler learns of, and asks of, the connection it is served on.
struct ConnectionState {
  bool over_limit = false;  // the request went past request_bytes
  bool timed_out = false;   // the request was not received in request_time
  bool close = false;       // close once the answer is sent (a body left unread)
};

// The state of the connection the calling thread serves; null elsewhere.
ConnectionState* current_connection();

class StudioServer : public httplib::Server {
 public:
  explicit StudioServer(ConnectionLimits limits) : limits_(limits) {}

 private:
  ConnectionLimits limits_;
  bool process_and_close_socket(socket_t sock) override;
};

// A thread for each connection, at most `most` at once; beyond that the
// accepting waits, the kernel holding the new connections.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t most) : most_(most) {}
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  std::size_t most_;
  std::size_t running_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
};

}  // namespace qorstudio
