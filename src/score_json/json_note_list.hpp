#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_reader.hpp"
#include "score_json/json_note.hpp"

namespace vorlia {

// Takes the note lists of a chart document while it is read: each
// "NoteList" array among the members of the root or of an object in it
// goes straight into note records, without nodes, when every element is an
// object of plain members (keys and strings of printable ASCII without
// escapes, literals, integers of up to 18 digits, decimals exact in a
// double). Any other list, malformed ones included, is left to the reader.
class JsonNoteLists final : public JsonArrayClaim {
 public:
  const char* read_array(std::string_view key, int depth, const char* first, const char* end, size_t node) override;

  // The notes of a list in the document that was read with these lists
  // taken: as read_json_notes gives them.
  std::vector<JsonNote> take(const JsonDocument& document, std::optional<JsonValue> list);

 private:
  // Each taken list by the index of its node.
  std::vector<std::pair<size_t, std::vector<JsonNote>>> taken_;
};

}  // namespace vorlia
