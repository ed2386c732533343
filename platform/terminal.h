// Console services standing in for the DOS keyboard and video calls.
//
// When standard input is a terminal, a key read puts it into non-canonical
// mode for one key. When it is not, a key is one byte of standard input and no
// key is ever waiting. Both forms return -1 at end of input.
#pragma once

namespace qor {

// Reads one key; with echo the key is shown as typed.
int read_key(bool echo);

// True when a key has been typed and not yet read (never for a pipe).
bool key_waiting();

// Reads every waiting key and raises the interrupt signal for an Escape, as
// the polling points of the long phases do.
void poll_escape_key();

// Places the cursor (0-based row and column) with an ANSI escape, and only
// when standard output is a terminal.
void move_cursor(int row, int col);

// Installs handler for SIGINT with sigaction.
void install_interrupt_handler(void (*handler)(int));

}  // namespace qor
