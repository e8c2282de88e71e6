/*
 * Builds the overlay marks, starting from options.marks and, only when skill is set, adding marks
 * from score events. Each "SUPER FEVER!!" event, given music meta, gets a fever range and a multi
 * score text. Each "SKILL" event gets three ranges timed from its start in seconds and, with meta,
 * a score text chosen by its order among SKILL events.
 */
#include <limits>

#include "drawing/number_text.hpp"
#include "drawing/render_svg.hpp"
#include "score/score_events.hpp"
#include "score/timeline.hpp"

namespace vorlia {

namespace {

// A time too far out for any bar position lies beyond every drawn bar.
Fraction bar_at_time(const Score& score, TimeCaches& caches, double seconds) {
  try {
    return get_bar_by_time(score, caches, seconds);
  } catch (const FractionError&) {
    return seconds < 0.0 ? Fraction{-std::numeric_limits<int64_t>::max(), 1}
                         : Fraction{std::numeric_limits<int64_t>::max(), 1};
  }
}

// For example, 0.125 becomes "+12.50%".
std::string percent(double fraction) {
  std::string text = "+";
  append_fixed2(text, fraction * 100.0);
  text += '%';
  return text;
}

}  // namespace

std::vector<OverlayMark> overlay_marks(const Score& score, TimeCaches& caches, const DrawingOptions& options) {
  std::vector<OverlayMark> marks = options.marks;
  if (!options.skill) return marks;
  const std::optional<MusicMeta>& meta = options.music_meta;
  if (meta) {
    // Computed once: every fever range ends at the same bar.
    const Fraction fever_end = bar_at_time(score, caches, meta->fever_end_time);
    for (const Event& event : score_events(score)) {
      if (detail_of(event).text != "SUPER FEVER!!") continue;
      marks.push_back(RangeMark{"fever-duration", event.bar, fever_end});
      std::string text = "multi";
      text += percent(meta->fever_score);
      marks.push_back(TextMark{"skill-score", std::move(text), event.bar});
    }
  }
  size_t skill = 0;
  for (const Event& event : score_events(score)) {
    if (detail_of(event).text != "SKILL") continue;
    const double t = fraction_to_double(get_time(score, caches, event.bar));
    // The 5 s skill widened by 1/12 s each side (perfect by 1/24 s); a skill at 10 s gives about
    // 9.917 to 15.083 s.
    marks.push_back(RangeMark{"skill-great", bar_at_time(score, caches, t - 1.0 / 12.0),
                              bar_at_time(score, caches, t + 5.0 + 1.0 / 12.0)});
    marks.push_back(RangeMark{"skill-perfect", bar_at_time(score, caches, t - 1.0 / 24.0),
                              bar_at_time(score, caches, t + 5.0 + 1.0 / 24.0)});
    marks.push_back(RangeMark{"skill-duration", event.bar, bar_at_time(score, caches, t + 5.0)});
    if (meta && skill < meta->skill_score_solo.size()) {
      std::string solo = percent(meta->skill_score_solo[skill]);
      // Without a multi score for this skill the solo score stands alone.
      std::string text = solo;
      if (skill < meta->skill_score_multi.size()) {
        std::string multi = percent(meta->skill_score_multi[skill]);
        // Equal texts show only the solo score.
        if (multi != solo) text = "solo" + solo + " multi" + multi;
      }
      marks.push_back(TextMark{"skill-score", std::move(text), event.bar});
    }
    // Counts every SKILL event, scored or not, so the nth one reads index n.
    ++skill;
  }
  return marks;
}

}  // namespace vorlia
