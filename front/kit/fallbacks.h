#pragma once
// What the picker, share and show-file fallbacks say and send when their
// products are not linked: the request objects they hand the runtime's
// command entry, the acknowledgement of a share hand-off, and their log
// sentences.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front/core/batch_value.h"

namespace front::kit::fallbacks {

inline constexpr std::string_view kPickerNeedsId = "picker: refused: showPicker names an element id";
inline constexpr std::string_view kNoFilePicker = "picker: refused: this build links no file picker";
inline constexpr std::string_view kNoShareSheet = "share: refused: this build links no share sheet";
inline constexpr std::string_view kNoDocumentPicker = ": refused: this build links no document picker";
inline constexpr std::string_view kNoShareInbox =
    "acknowledgeShare: this build links no durable share inbox (KDR 1133.024 D3)";

// "picker: refused: no file input with id \"<id>\"".
std::string no_file_input(std::string_view id);
// The file input's view named by a picker query answer (JSON text), if any.
std::optional<std::uint32_t> answer_view(std::string_view answer_json);

// {"command":"saveFile","agent":false,...} from the request's values.
core::ValueMap save_file_request(const std::vector<core::BatchValue>& values);
// {"command":<name>,"agent":false,...} for the open and directory pickers.
core::ValueMap open_picker_request(std::string_view name, const std::vector<core::BatchValue>& values);
// What to do with the runtime's answer to such a request.
struct PickerOutcome {
  std::optional<std::uint32_t> cancel_view;  // send "cancel" to this view
  std::vector<std::string> log;
};
PickerOutcome picker_outcome(std::string_view name, const core::BatchValue& answer);

// The JSON text acknowledging a share hand-off with a definite refusal.
std::string share_ack(std::uint64_t ticket, std::string_view id);

}  // namespace front::kit::fallbacks
