/*
 * Builds the drawing_too_large error, whose message names the kMaxDocumentBytes limit in bytes.
 */
#include "drawing/draw_error.hpp"

namespace vorlia {

DrawError too_large_error() {
  return DrawError{ErrorKind::drawing_too_large, "drawing is too large: the SVG document would exceed " +
                                                     std::to_string(kMaxDocumentBytes) + " bytes"};
}

}  // namespace vorlia
