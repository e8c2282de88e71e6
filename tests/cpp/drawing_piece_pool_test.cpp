#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "drawing/piece_pool.hpp"

using namespace vorlia;

namespace {

// Holds every kept piece, so that a test starts from an empty pool.
struct EmptiedPool {
  std::vector<std::string> held;
  EmptiedPool() {
    for (int k = 0; k < 32; ++k) held.push_back(take_piece(1));
  }
};

std::string buffer_of(size_t capacity) {
  std::string piece;
  piece.reserve(capacity);
  return piece;
}

}  // namespace

TEST(PiecePool, AThreadTakesBackThePieceItWroteBeforeAnother) {
  EmptiedPool emptied;
  std::string mine = buffer_of(4096);
  const char* my_buffer = mine.data();
  return_piece(std::move(mine));
  // Another thread's piece on top of this thread's.
  const char* their_buffer = nullptr;
  std::thread([&] {
    std::string theirs = buffer_of(4096);
    their_buffer = theirs.data();
    return_piece(std::move(theirs));
  }).join();

  const std::string taken = take_piece(4096);
  EXPECT_EQ(taken.data(), my_buffer);
  EXPECT_TRUE(taken.empty());
  // A thread with no piece of its own still gets a kept one.
  const char* new_thread_took = nullptr;
  std::thread([&] {
    const std::string piece = take_piece(4096);
    new_thread_took = piece.data();
  }).join();
  EXPECT_EQ(new_thread_took, their_buffer);
}
