#pragma once
// The values the front end reports input with, and the payload texts the
// runtime's event entries take: fields separated by "," with no quoting; a
// text that may hold commas is preceded by its length in UTF-8 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace front::core {

enum class PointerKind : std::uint32_t { down = 29, up = 30, move = 31, cancel = 65 };
std::optional<PointerKind> pointer_kind(std::uint32_t raw);

// What made a press: the click count and the pointer type ("", "mouse",
// "pen" or "touch").
class PressInput {
 public:
  // Refuses (as a broken invariant) a negative detail or another type.
  PressInput(std::int64_t detail, std::string_view pointer_type);
  static const PressInput& no_pointer();
  std::int64_t detail() const { return detail_; }
  const std::string& pointer_type() const { return pointer_type_; }
  bool operator==(const PressInput&) const = default;

 private:
  std::int64_t detail_;
  std::string pointer_type_;
};

struct PointerSample {
  double x = 0, y = 0;
  std::int64_t buttons = 0;
  double pressure = 0;
  std::string type;
  std::int64_t id = 0;
  double clientX = 0, clientY = 0;
  std::string held;
  std::int64_t button = 0;
  bool isPrimary = false;

  std::string event_text() const;
};

namespace field_event_text {
std::string selection(std::int64_t start, std::int64_t end, std::string_view direction, std::string_view value);
std::string input(std::string_view input_type, const std::optional<std::string>& data, bool cancelable,
                  bool is_composing, std::string_view value, std::int64_t start, std::int64_t end,
                  std::string_view direction);
}  // namespace field_event_text

}  // namespace front::core
