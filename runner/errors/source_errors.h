#pragma once
// A data source's refusal (`SourceError`), the record a request's error is
// handed on as (`RequestFailure`), and their debug texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/debug_text.h"

namespace runner {

struct SourceError {
  enum class Kind : std::uint8_t { UnknownSource, BadArguments, Unavailable, DeferredAtBake, Interface, Failed, Overrun };
  Kind kind = Kind::UnknownSource;
  std::string text;     // every kind but DeferredAtBake and Failed
  std::string message;  // DeferredAtBake: the note ("warning" or "aside" with its text)
  std::string fact;     // DeferredAtBake
  std::string failure;  // Failed: the source's failure value, in its own debug form
};

void write_debug(base::DebugWriter& w, const SourceError& e);

struct RequestFailure {
  std::string message;
  std::optional<std::string> detail;
  std::uint8_t kind = 5;
  bool operator==(const RequestFailure&) const = default;
};

// An answer outside its declared shape: the message names the answer.
RequestFailure shape_failure(std::string_view answer, std::string_view description);
// Any other runtime error: its debug text, kind 5.
RequestFailure error_failure(std::string_view debug_text);

}  // namespace runner
