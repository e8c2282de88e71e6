#pragma once

#include <cstddef>

#include "raster/page_memory.hpp"

namespace vorlia {

// Page memory is kept between drawings, shared by all threads: the first
// touch of fresh memory costs more than the encoder (the kernel faults it in
// page by page), while memory touched before is written at memory speed.
// At most kPooledPages blocks of at most kPooledBytes in all are kept.
inline constexpr size_t kPooledPages = 4;
inline constexpr size_t kPooledBytes = size_t(256) << 20;

// `bytes` of opaque white, from the pool when a kept block is large enough.
PageMemory white_page(size_t bytes);

// Keeps the block for a later page when the pool has room; frees it, or a
// smaller block, otherwise.
void return_page(PageMemory memory);

}  // namespace vorlia
