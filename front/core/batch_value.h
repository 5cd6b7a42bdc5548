#pragma once
// The payload value of everything decoded from a runtime reply: a JSON value
// with two cases only the decoder makes, a colour profile and a calculated
// length. Lists and maps share storage between copies; profiles and
// calculations are shared, immutable objects.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace front::core {

class BatchValue;
struct ProfileHandle;
class CalculatedLength;

// A map from text to value with unique keys, kept sorted by key so that
// lookups are a binary search and the canonical text needs no sort.
class ValueMap {
 public:
  using Entry = std::pair<std::string, BatchValue>;
  ValueMap() = default;
  ValueMap(std::initializer_list<Entry> entries);

  // Inserts or replaces.
  void set(std::string key, BatchValue value);
  // Inserts only when the key is new; answers whether it was.
  bool add(std::string key, BatchValue value);
  const BatchValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  bool operator==(const ValueMap& other) const;

 private:
  std::vector<Entry> entries_;
};

using ValueList = std::vector<BatchValue>;

class BatchValue {
 public:
  // The case tags, in their fixed order.
  enum class Tag : std::uint8_t { number, string, profile, calculation, boolean, array, object, null };

  BatchValue() : data_(std::monostate{}) {}
  BatchValue(double n) : data_(n) {}
  BatchValue(int n) : data_(static_cast<double>(n)) {}
  BatchValue(std::int64_t n) : data_(static_cast<double>(n)) {}
  BatchValue(std::uint32_t n) : data_(static_cast<double>(n)) {}
  BatchValue(bool b) : data_(b) {}
  BatchValue(std::string s) : data_(std::move(s)) {}
  BatchValue(const char* s) : data_(std::string(s)) {}
  BatchValue(std::string_view s) : data_(std::string(s)) {}
  BatchValue(ValueList list) : data_(std::make_shared<const ValueList>(std::move(list))) {}
  BatchValue(ValueMap map) : data_(std::make_shared<const ValueMap>(std::move(map))) {}
  BatchValue(std::shared_ptr<const ProfileHandle> profile) : data_(std::move(profile)) {}
  BatchValue(std::shared_ptr<const CalculatedLength> calc) : data_(std::move(calc)) {}
  static BatchValue null() { return BatchValue(); }

  Tag tag() const;
  bool is(Tag t) const { return tag() == t; }
  bool is_null() const { return tag() == Tag::null; }

  // Direct access; each is null when the value is of another case.
  const double* number() const { return std::get_if<double>(&data_); }
  const std::string* string() const { return std::get_if<std::string>(&data_); }
  const bool* boolean() const { return std::get_if<bool>(&data_); }
  const ValueList* array() const;
  const ValueMap* object() const;
  const ProfileHandle* profile() const;
  const std::shared_ptr<const ProfileHandle>* profile_ref() const {
    return std::get_if<std::shared_ptr<const ProfileHandle>>(&data_);
  }
  const CalculatedLength* calculation() const;
  const std::shared_ptr<const CalculatedLength>* calculation_ref() const {
    return std::get_if<std::shared_ptr<const CalculatedLength>>(&data_);
  }

  // The text of a string, the key of a profile; none otherwise.
  std::optional<std::string> string_value() const;
  std::optional<double> length(double reference) const;
  std::optional<std::vector<double>> number_array() const;
  bool is_equal(const BatchValue& other) const;
  std::string canonical_text() const;

  // Colours.
  std::optional<std::vector<double>> srgb_channels(bool dark) const;
  bool is_dynamic_color() const;
  bool contains_system_color() const;
  bool sys_color_is_named() const;
  bool has_color_space() const;

 private:
  std::variant<double, std::string, std::shared_ptr<const ProfileHandle>,
               std::shared_ptr<const CalculatedLength>, bool, std::shared_ptr<const ValueList>,
               std::shared_ptr<const ValueMap>, std::monostate>
      data_;
};

// Turns a colour value into channels for the light or dark appearance.
using ColorChannels =
    std::function<std::optional<std::vector<double>>(const BatchValue&, bool dark)>;

// JSON text: a string in double quotes with the quote, the backslash and
// control characters escaped; a value compactly (keys in ascending order,
// calculations in their object form, profiles as their key, a number that is
// not finite as null).
void append_json_string(std::string& out, std::string_view text);
std::string to_json(const BatchValue& value);

// Calculations shown as plain data: {"calc": expression, "env": [numbers]}.
BatchValue calculation_object_form(const CalculatedLength& calc);

}  // namespace front::core
