#pragma once
// What the text engine remembers of each multi-line text editor it
// measures: the editor view that owns the node, the range to reveal, the
// range revealed at the last measurement and that measurement's stamp. The
// measuring thread and the main thread both use it, under one lock per
// operation.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/text/lines.h"

namespace front::inline_text {

struct EditorStamp {
  std::int64_t index = 0, generation = 0, revision = 0;
  bool operator==(const EditorStamp&) const = default;
};

struct EditorMeasureState {
  const void* owner = nullptr;  // the text area view, by identity
  std::optional<platform::text::TextRange> reveal;
  std::optional<platform::text::TextRange> measured_reveal;
  bool has_measured = false;
  std::optional<EditorStamp> stamp;
};

class EditorMeasureStates {
 public:
  void attach(std::uint32_t node, const void* owner);
  // Only the owner that attached may detach.
  void detach(std::uint32_t node, const void* owner);
  void set_reveal(std::uint32_t node, const void* owner, std::optional<platform::text::TextRange> reveal);
  // Stores the owner and reveal; answers whether the node must be measured
  // again, judged from the state as it was before.
  bool update(std::uint32_t node, const void* owner, std::optional<platform::text::TextRange> reveal,
              std::optional<bool> force);
  // Records a measurement and answers the reveal it used; nothing for node 0.
  std::optional<std::optional<platform::text::TextRange>> take_reveal(std::uint32_t node, EditorStamp stamp);
  std::optional<EditorStamp> stamp(std::uint32_t node) const;
  void clear();
  std::optional<EditorMeasureState> state(std::uint32_t node) const;

 private:
  mutable std::mutex lock_;
  std::map<std::uint32_t, EditorMeasureState> states_;
};

}  // namespace front::inline_text
