#pragma once

#include <span>
#include <string>

namespace vorlia {

// Appends the zlib stream of a page's filtered rows to `out`. A drawing's
// rows, each less the one above, are long runs of zero between short
// stretches that repeat elsewhere (notes, labels, lines). A general
// compressor hashes every byte of a run, which is most of its time on a
// page; here a run is measured and coded as it is found, and only the
// stretches between runs are searched for earlier copies. A block that
// would not pack is stored, so the stream is never much longer than the rows.
void append_page_zlib(std::string& out, std::span<const unsigned char> rows);

}  // namespace vorlia
