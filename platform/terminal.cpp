#include "terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace qor {
namespace {

constexpr int kEscape = 27;

int read_byte() {
  unsigned char c;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n == 0) return -1;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

int read_key(bool echo) {
  std::fflush(stdout);
  if (!isatty(STDIN_FILENO)) {
    int c = read_byte();
    if (c >= 0 && echo) {
      std::putchar(c);
      std::fflush(stdout);
    }
    return c;
  }
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return read_byte();
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  if (echo)
    raw.c_lflag |= ECHO;
  else
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  int c = read_byte();
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return c;
}

bool key_waiting() {
  if (!isatty(STDIN_FILENO)) return false;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  pollfd p{STDIN_FILENO, POLLIN, 0};
  bool waiting = poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return waiting;
}

void poll_escape_key() {
  while (key_waiting()) {
    int c = read_key(false);
    if (c < 0) break;
    if (c == kEscape) std::raise(SIGINT);
  }
}

void move_cursor(int row, int col) {
  if (!isatty(STDOUT_FILENO)) return;
  std::printf("\x1b[%d;%dH", row + 1, col + 1);
  std::fflush(stdout);
}

void install_interrupt_handler(void (*handler)(int)) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace qor
