// Test access to the book's module state.
#pragma once

// Forgets the page records, the plan and the volumes written.
void reset_book();
