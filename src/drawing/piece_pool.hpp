#pragma once

#include <cstddef>
#include <string>

namespace vorlia {

// Document pieces are large buffers that a drawing fills once. The process
// keeps a few between drawings, so that the next one, on whatever thread,
// writes into memory that is already mapped instead of taking a page fault
// every 4 KiB; page faults of two threads at once also wait on each other.

// An empty buffer with room for `capacity` bytes: one this thread gave back
// when there is one, else any kept one, else a new one.
std::string take_piece(size_t capacity);

// Takes a piece back once its text has been used. Past what the process keeps,
// the piece's whole pages go back to the system before it is freed: a
// buffer in the middle of the heap would stay resident after free() until
// the heap shrinks from its top, and the document would be held twice.
void return_piece(std::string&& piece) noexcept;

}  // namespace vorlia
