#pragma once

#include <cstdint>

namespace vorlia {

// What went wrong, in the terms a caller acts on. Every error record of the
// core carries one beside its display text; the binding picks the exception
// type by it.
enum class ErrorKind : uint8_t {
  os_error,           // the system refused to open or read a file; the record has its error number
  file_too_large,     // a file holds more bytes than its reader accepts
  bad_file_name,      // a file name holds a NUL byte
  not_utf8,           // a file's bytes are not UTF-8 text
  invalid_json,       // text that is not JSON, or nests too deep
  not_json_object,    // a chart document whose top level is not a JSON object
  chart_too_long,     // the last note lies beyond the bar limit
  drawing_too_large,  // the SVG document would exceed the size limit
  broken_score,       // a note link or active index outside the note list
  image_too_large,    // the page exceeds the raster pixel or side limit
  render_failed,      // the rasteriser refused the document
  encode_failed,      // the image encoder failed
  zero_denominator,   // a fraction divided by zero
  fraction_overflow,  // a fraction result with no 64-bit numerator and denominator
};

}  // namespace vorlia
