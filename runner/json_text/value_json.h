#pragma once
// Values as JSON text for the front end, the inspection agent and hooks:
// typed by their declared plan type (records as objects with field names),
// lists of values rendered with reuse of unchanged values' text, the error
// reply of host calls, one number member read from object text; and scroll
// terms and rectangles in the fixed form the front end decodes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plan/value.h"
#include "runner/vm/json_text.h"

namespace plan {
struct Plan;
}

namespace runner {

void write_typed_value_json(const plan::Plan& plan, std::uint32_t type, const plan::Value& value, std::string& out,
                            JsonNumberWriter number_writer = &push_json_number_keep_sign);

using SharedText = std::shared_ptr<const std::string>;

struct TypeSlot {
  bool present = false;
  std::uint32_t type = 0;
};

struct ValueList {
  std::span<const plan::Value> values;
  std::span<const std::string> names;  // empty for positional rendering
  std::span<const TypeSlot> types;     // may be shorter than the values
};

struct RenderCache {
  std::optional<std::span<const plan::Value>> values;  // absent on the first rendering
  std::span<const SharedText> texts;
};

struct RenderedValues {
  std::vector<SharedText> texts;
  SharedText whole;
};

RenderedValues render_values_json(const plan::Plan& plan, const ValueList& list, const RenderCache& cache);

// {"error":<message>}
std::string json_error_reply(std::string_view message);

std::optional<double> json_number_member(std::string_view object_text, std::string_view key);

// ---- Scroll terms ---------------------------------------------------------

struct JsonRect {
  float x = 0, y = 0, width = 0, height = 0;
};

struct ScrollTerms {
  JsonRect reach;
  std::array<std::optional<float>, 4> reserved{}, carried{}, band_extra{};
  JsonRect keyboard;
  std::optional<std::array<bool, 4>> band_reaches, container;
  bool cross_axis_x = false;
  std::optional<float> pinned_depth;
};

void write_rect_json(const JsonRect& rect, std::string& out);
void write_scroll_terms_json(const ScrollTerms& terms, std::string& out);

}  // namespace runner
