#include "runner/errors/source_errors.h"

#include <array>

namespace runner {
namespace {

constexpr std::array<std::string_view, 7> kSourceErrorNames{"UnknownSource", "BadArguments", "Unavailable",
                                                            "DeferredAtBake", "Interface",   "Failed",
                                                            "Overrun"};

}  // namespace

void write_debug(base::DebugWriter& w, const SourceError& e) {
  std::string_view name = kSourceErrorNames.at(static_cast<std::size_t>(e.kind));
  switch (e.kind) {
    case SourceError::Kind::DeferredAtBake:
      w.begin_struct(name).field("message").raw(e.message).field("fact").text(e.fact).end_struct();
      return;
    case SourceError::Kind::Failed:
      w.begin_tuple(name).raw(e.failure).end_tuple();
      return;
    default:
      w.begin_tuple(name).text(e.text).end_tuple();
  }
}

RequestFailure shape_failure(std::string_view answer, std::string_view description) {
  return RequestFailure{"`" + std::string(answer) + "` answered outside its shape: " + std::string(description),
                        std::string(), 3};
}

RequestFailure error_failure(std::string_view debug_text) {
  return RequestFailure{std::string(debug_text), std::string(), 5};
}

}  // namespace runner
