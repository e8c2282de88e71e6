#include "score/read_sus.hpp"

#include <array>
#include <optional>
#include <vector>

#include "line/sus_item.hpp"
#include "line/sus_line.hpp"

namespace vorlia {

namespace {

class SusAssembly {
 public:
  explicit SusAssembly(Score& score) : score_(score) {}

  void apply(SusItem& item) {
    std::visit([this](auto& value) { take(value); }, item);
  }

 private:
  void take(BarLengthEvent& item) { score_.events.push_back(std::move(item.event)); }
  void take(MetaField& item) { score_.meta = merge_meta(score_.meta, item.meta); }
  void take(TicksPerBeat& item) { ticks_per_beat_ = item.value; }
  void take(HiSpeed&) {}
  void take(NoteItem& item) { score_.notes.push_back(std::move(item.note)); }

  void take(SpeedTable& item) {
    // With zero ticks per beat a tick has no bar position.
    if (ticks_per_beat_ <= 0) return;
    __int128 ticks_per_measure = __int128{4} * ticks_per_beat_;
    for (const SpeedPoint& point : item.points) {
      auto bar = reduce_fraction(point.measure * ticks_per_measure + point.tick, ticks_per_measure);
      if (!bar) continue;
      Event event;
      event.bar = *bar;
      event.speed = point.speed;
      score_.events.push_back(std::move(event));
    }
  }

  void take(BpmDefinition& item) {
    if (auto* slot = tempo_slot(item.identifier)) *slot = item.tempo;
  }

  void take(BpmReference& item) {
    auto* slot = tempo_slot(item.identifier);
    if (slot == nullptr || !*slot) return;
    Event event;
    event.bar = item.bar;
    event.bpm = **slot;
    score_.events.push_back(std::move(event));
  }

  // Identifiers are base-36 pairs, 0 to 35 * 36 + 35.
  std::optional<Fraction>* tempo_slot(int32_t identifier) {
    if (identifier < 0 || static_cast<size_t>(identifier) >= tempos_.size()) return nullptr;
    return &tempos_[static_cast<size_t>(identifier)];
  }

  Score& score_;
  int32_t ticks_per_beat_ = 480;
  std::array<std::optional<Fraction>, 36 * 36> tempos_{};
};

}  // namespace

Score read_sus(std::string_view text) {
  Score score;
  SusAssembly assembly(score);
  SusMatcher matcher;
  std::vector<SusItem> items;
  while (!text.empty()) {
    SusLine line = classify_sus_line(take_sus_line(text), matcher);
    if (line.form == SusLineForm::comment) continue;
    items.clear();
    sus_line_items(line, matcher, items);
    for (SusItem& item : items) assembly.apply(item);
  }
  link_notes(score);
  normalize_events(score);
  return score;
}

}  // namespace vorlia
