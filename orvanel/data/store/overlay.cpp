#include "orvanel/data/store/overlay.h"

#include <charconv>

#include <fmt/format.h>

#include "base/white_space.h"

namespace orvanel::store {

namespace {

void show_done(OrvanelStore& s, std::string text) {
  OverlayNotice n;
  n.kind = "done";
  n.text = std::move(text);
  s.overlay_notice = std::move(n);
}

std::string remembered_text(std::string_view phrase, std::string_view target) {
  return fmt::format("Remembered \u201c{}\u201d for {}", phrase, target);
}

std::optional<std::size_t> decimal_index(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::size_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc()) return SIZE_MAX;  // too large: out of range
  return v;
}

}  // namespace

std::optional<std::size_t> match_ordinal(std::string_view text, std::span<const std::string> options) {
  static constexpr std::string_view kWords[4][3] = {
      {"first", "one", "1"}, {"second", "two", "2"}, {"third", "three", "3"}, {"fourth", "four", "4"}};
  std::string_view t = base::trim_white_space(text);
  for (std::size_t i = 0; i < 4; ++i)
    for (std::string_view w : kWords[i])
      if (t == w && i < options.size()) return i;
  return std::nullopt;
}

ActionReply op_overlay_edit(OrvanelStore& s) {
  if (!s.overlay_notice || !s.overlay_notice->has_edit || s.overlay_notice->edit_text.empty())
    return ActionReply::ok();
  std::string text = s.overlay_notice->edit_text;
  s.edit_request_file = text;
  s.overlay_notice.reset();
  return ActionReply::ok(std::move(text));
}

ActionReply op_overlay_choose(OrvanelStore& s, std::string_view option, records::CfDate now) {
  if (!s.overlay_notice || s.overlay_notice->options.empty()) return ActionReply::fail("That question has expired.");
  // The question is taken out whatever the answer.
  OverlayNotice question = std::move(*s.overlay_notice);
  s.overlay_notice.reset();
  const std::vector<std::string>& options = question.options;
  std::optional<std::size_t> index = decimal_index(option);
  if (!index) {
    for (std::size_t i = 0; i < options.size() && !index; ++i)
      if (options[i] == option) index = i;
  }
  if (!index) index = match_ordinal(option, options);
  if (!index || *index >= options.size()) return ActionReply::fail("Invalid option.");
  const std::string& target = options[*index];
  if (!s.voice_lessons) return ActionReply::fail(std::string(kCannotLearn));
  if (auto r = s.voice_lessons->remember(s, question.offer_phrase, target, now.seconds); !r)
    return ActionReply::fail(r.error());
  show_done(s, remembered_text(question.offer_phrase, target));
  return ActionReply::ok();
}

ActionReply op_overlay_remember(OrvanelStore& s, records::CfDate now) {
  if (!s.overlay_notice || s.overlay_notice->offer_phrase.empty()) return ActionReply::ok();
  const std::string phrase = s.overlay_notice->offer_phrase;
  const std::string target = s.overlay_notice->offer_target;
  if (!s.voice_lessons) return ActionReply::fail(std::string(kCannotLearn));
  if (auto r = s.voice_lessons->remember(s, phrase, target, now.seconds); !r) return ActionReply::fail(r.error());
  show_done(s, remembered_text(phrase, target));
  return ActionReply::ok();
}

ActionReply op_overlay_undo_learned(OrvanelStore& s) {
  if (!s.overlay_notice || !s.overlay_notice->learned_undo) return ActionReply::ok();
  const LearnedUndo undo = *s.overlay_notice->learned_undo;
  if (!s.voice_lessons) return ActionReply::fail(std::string(kCannotLearn));
  auto r = s.voice_lessons->undo(s, undo);
  if (!r) return ActionReply::fail(r.error());
  show_done(s, *r);
  return ActionReply::ok();
}

}  // namespace orvanel::store
