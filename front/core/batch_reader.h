#pragma once
// Strict JSON read straight from a borrowed byte range: callers pull what they
// expect, key by key and element by element, as typed results or as
// BatchValue trees. Anything malformed stops the read with the one error
// `BatchReader::Invalid` (no position, no message); the batch decoder turns it
// into its refusal of the whole reply, so it never leaves the decoding entry.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "front/core/asset_source.h"
#include "front/core/batch_value.h"

namespace front::core {

// A style map shared between the ops and frames that decoded the same bytes.
class SharedMap {
 public:
  SharedMap() = default;  // the empty map, shared by every default
  explicit SharedMap(ValueMap map) : map_(std::make_shared<const ValueMap>(std::move(map))) {}
  explicit SharedMap(std::shared_ptr<const ValueMap> map) : map_(std::move(map)) {}
  const ValueMap& operator*() const { return map_ ? *map_ : empty(); }
  const ValueMap* operator->() const { return &**this; }
  const std::shared_ptr<const ValueMap>& shared() const { return map_; }
  bool operator==(const SharedMap& other) const { return map_ == other.map_ || **this == *other; }

 private:
  static const ValueMap& empty();
  std::shared_ptr<const ValueMap> map_;
};

// One route inspector pane of a reply.
struct RouteInspector {
  std::uint32_t route = 0;
  std::uint32_t view = 0;
  double width = 0;
  std::optional<double> minimum;
  std::optional<double> maximum;
  bool operator==(const RouteInspector&) const = default;
};

// Whether a key is this literal text. The length is known here, so the byte
// comparison is inlined instead of calling the library.
template <std::size_t N>
inline bool key_is(std::string_view key, const char (&text)[N]) {
  return key.size() == N - 1 && __builtin_memcmp(key.data(), text, N - 1) == 0;
}

class BatchReader {
 public:
  struct Invalid {};  // the one error: malformed or unexpected input
  static constexpr std::int64_t kMaxDepth = 512;

  BatchReader(std::span<const std::uint8_t> bytes, const ColorChannels* colors = nullptr,
              AssetSource* profiles = nullptr)
      : data_(bytes.data()), size_(bytes.size()), colors_(colors), profiles_(profiles) {}

  std::size_t offset() const { return offset_; }
  std::int64_t depth() const { return depth_; }
  void rewind(std::size_t offset, std::int64_t depth) {
    offset_ = offset;
    depth_ = depth;
  }
  const ColorChannels* color_channels() const { return colors_; }
  AssetSource* profile_resolver() const { return profiles_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  [[noreturn]] static void fail() { throw Invalid{}; }

  // Whitespace and single bytes (inline: they run around every token).
  void skip_ws() {
    while (offset_ < size_) {
      const std::uint8_t c = data_[offset_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++offset_;
    }
  }
  // The next byte after whitespace, or -1 at the end.
  int peek() {
    skip_ws();
    return offset_ < size_ ? data_[offset_] : -1;
  }
  void expect_end();
  void expect(std::string_view literal);
  void expect_byte(char c) {
    if (peek() != static_cast<unsigned char>(c)) fail();
    ++offset_;
  }

  // Scalars.
  bool read_bool();
  std::string read_string();
  // A string as a view: into the input when it has no escapes, else into a
  // scratch text that the next call replaces.
  std::string_view read_string_view();
  double read_number();
  std::pair<std::size_t, std::size_t> scan_number();
  double parse_number(std::size_t begin, std::size_t end) const;
  std::uint32_t read_uint32();
  void read_null() { expect("null"); }

  // Containers.
  void open_container(char bracket);
  void close_container() { --depth_; }
  // Calls visit(key) once per member with the reader on the member's value,
  // which visit must read completely.
  template <typename Visit>
  void read_object(Visit&& visit);
  template <typename Element>
  auto read_array(Element&& element) -> std::vector<decltype(element())>;
  // The same, appending to `out`.
  template <typename T, typename Element>
  void read_array_into(std::vector<T>& out, Element&& element);
  std::size_t size() const { return size_; }
  // The bytes not read yet.
  std::string_view rest() const {
    return {reinterpret_cast<const char*>(data_) + offset_, size_ - offset_};
  }

  std::vector<BatchValue> read_values();
  std::vector<double> read_numbers();
  std::vector<std::optional<double>> read_optional_numbers();
  std::vector<std::string> read_strings();
  std::vector<std::uint32_t> read_uint32s();
  std::vector<std::optional<RouteInspector>> read_route_inspectors();
  // Reads an object of texts into `map` (a repeated key replaces the text).
  void read_string_map(std::vector<std::pair<std::string, std::string>>& map);
  ValueMap read_value_object();
  BatchValue read_value();
  BatchValue read_plain_value();
  SharedMap read_style_object();

  struct SkipFlags {
    bool escape = false;
    bool icc = false;
  };
  void skip_value(SkipFlags* flags = nullptr);

 private:
  void skip_string(SkipFlags* flags);
  std::string read_string_slow(std::size_t start, std::size_t at);
  // The index of the first byte from `i` that is a quote, a backslash, a
  // control byte or not ASCII (the end when there is none).
  std::size_t plain_run(std::size_t i) const;
  ValueMap read_value_map();
  BatchValue read_shared_value();

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
  std::int64_t depth_ = 0;
  const ColorChannels* colors_;
  AssetSource* profiles_;
  std::optional<std::int64_t> sharing_;
  std::string scratch_;
};

template <typename Visit>
void BatchReader::read_object(Visit&& visit) {
  open_container('{');
  if (peek() == '}') {
    ++offset_;
    close_container();
    return;
  }
  for (;;) {
    std::string key = read_string();
    expect_byte(':');
    visit(key);
    int c = peek();
    if (c == '}') {
      ++offset_;
      close_container();
      return;
    }
    if (c != ',') fail();
    ++offset_;
  }
}

template <typename Element>
auto BatchReader::read_array(Element&& element) -> std::vector<decltype(element())> {
  std::vector<decltype(element())> out;
  read_array_into(out, element);
  return out;
}

template <typename T, typename Element>
void BatchReader::read_array_into(std::vector<T>& out, Element&& element) {
  open_container('[');
  if (peek() == ']') {
    ++offset_;
    close_container();
    return;
  }
  for (;;) {
    skip_ws();
    out.push_back(element());
    int c = peek();
    if (c == ']') {
      ++offset_;
      close_container();
      return;
    }
    if (c != ',') fail();
    ++offset_;
  }
}

// The process-wide decoding caches.
namespace style_cache {
inline constexpr std::size_t kSlots = 2048;
inline constexpr std::size_t kCapacity = 1024;
struct SpanKey {
  std::uint64_t h1 = 0;
  std::uint64_t h2 = 0;
  std::int64_t count = -1;
};
SpanKey span_hash(std::span<const std::uint8_t> bytes);
// Texts of 16 bytes or more, ASCII only, are shared through one table.
std::string intern(std::string text);
// Test support: filled slots of the two caches and texts of the string table.
std::size_t objects_used();
std::size_t values_used();
std::size_t strings_held();
bool interned(const std::string& text);
}  // namespace style_cache

}  // namespace front::core
