#pragma once

#include <string>
#include <string_view>

namespace vorlia {

// Text as the drawing's escaping wrote it, back to itself: the entities
// &amp; &lt; &gt; &quot; and &apos; are replaced; anything else is kept.
std::string unescape_xml(std::string_view text);

}  // namespace vorlia
