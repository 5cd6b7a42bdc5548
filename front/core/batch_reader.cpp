#include "front/core/batch_reader.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "base/json_escape.h"
#include "base/utf.h"
#include "front/core/calculated_length.h"
#include "front/core/profile_spaces.h"
#include "num/decimal.h"

namespace front::core {

const ValueMap& SharedMap::empty() {
  static const ValueMap map;
  return map;
}

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }


constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The span caches: open addressing over 2048 slots, emptied whole at 1024.
template <typename T>
class SpanCache {
 public:
  std::optional<T> lookup(const style_cache::SpanKey& key) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = key.h1 % style_cache::kSlots;; i = (i + 1) % style_cache::kSlots) {
      Slot& s = slots_[i];
      if (s.key.count == -1) return std::nullopt;
      if (s.key.count == key.count && s.key.h1 == key.h1 && s.key.h2 == key.h2) return s.value;
    }
  }
  void insert(const style_cache::SpanKey& key, T value) {
    std::lock_guard lock(mutex_);
    if (used_ >= style_cache::kCapacity) {
      for (auto& s : slots_) s = Slot{};
      used_ = 0;
    }
    for (std::size_t i = key.h1 % style_cache::kSlots;; i = (i + 1) % style_cache::kSlots) {
      Slot& s = slots_[i];
      if (s.key.count == -1) {
        s.key = key;
        s.value = std::move(value);
        ++used_;
        return;
      }
      if (s.key.count == key.count && s.key.h1 == key.h1 && s.key.h2 == key.h2) {
        s.value = std::move(value);
        return;
      }
    }
  }
  std::size_t used() {
    std::lock_guard lock(mutex_);
    return used_;
  }

 private:
  struct Slot {
    style_cache::SpanKey key;
    std::optional<T> value;
  };
  std::mutex mutex_;
  std::vector<Slot> slots_ = std::vector<Slot>(style_cache::kSlots);
  std::size_t used_ = 0;
};

SpanCache<std::shared_ptr<const ValueMap>>& object_cache() {
  static auto* c = new SpanCache<std::shared_ptr<const ValueMap>>;
  return *c;
}
SpanCache<BatchValue>& value_cache() {
  static auto* c = new SpanCache<BatchValue>;
  return *c;
}
struct SharedStrings {
  std::mutex mutex;
  std::unordered_set<std::string> strings;
};
SharedStrings& shared_strings() {
  static auto* s = new SharedStrings;
  return *s;
}

// Restores the reader's sharing depth on every way out.
class SharingScope {
 public:
  SharingScope(std::optional<std::int64_t>& slot, std::optional<std::int64_t> value)
      : slot_(slot), saved_(slot) {
    slot_ = value;
  }
  ~SharingScope() { slot_ = saved_; }

 private:
  std::optional<std::int64_t>& slot_;
  std::optional<std::int64_t> saved_;
};

}  // namespace

namespace style_cache {

SpanKey span_hash(std::span<const std::uint8_t> b) {
  constexpr std::uint64_t K1 = 0x9e3779b97f4a7c15ull, K2 = 0xbf58476d1ce4e5b9ull,
                          K3 = 0x94d049bb133111ebull, K4 = 0xff51afd7ed558ccdull;
  const std::uint64_t n = b.size();
  std::uint64_t A = (n * K3) ^ K2;
  std::uint64_t B = n ^ K1;
  std::size_t i = 0;
  for (; i + 8 <= b.size(); i += 8) {
    std::uint64_t w = 0;
    for (int k = 7; k >= 0; --k) w = (w << 8) | b[i + static_cast<std::size_t>(k)];
    B = (B ^ w) * K1;
    B = B ^ (B >> 31);
    A = std::rotl((A + w) * K2, 27);
  }
  if (i < b.size()) {
    std::uint64_t t = 0;
    for (std::size_t k = b.size(); k > i; --k) t = (t << 8) | b[k - 1];
    B = (B ^ t) * K1;
    A = (A + t) * K2;
  }
  std::uint64_t h1 = (B ^ (B >> 33)) * K4;
  h1 = h1 ^ (h1 >> 33);
  std::uint64_t h2 = (A ^ (A >> 30)) * K2;
  h2 = (h2 ^ (h2 >> 27)) * K3;
  h2 = h2 ^ (h2 >> 31);
  return {h1, h2, static_cast<std::int64_t>(n)};
}

std::string intern(std::string text) {
  if (text.size() <= 15) return text;
  for (unsigned char c : text)
    if (c >= 0x80) return text;
  auto& s = shared_strings();
  std::lock_guard lock(s.mutex);
  auto it = s.strings.find(text);
  if (it != s.strings.end()) return *it;
  if (s.strings.size() >= 1024) s.strings.clear();
  s.strings.insert(text);
  return text;
}

std::size_t objects_used() { return object_cache().used(); }
std::size_t values_used() { return value_cache().used(); }
std::size_t strings_held() {
  auto& s = shared_strings();
  std::lock_guard lock(s.mutex);
  return s.strings.size();
}
bool interned(const std::string& text) {
  auto& s = shared_strings();
  std::lock_guard lock(s.mutex);
  return s.strings.contains(text);
}

}  // namespace style_cache

void BatchReader::expect_end() {
  skip_ws();
  if (offset_ != size_) fail();
}

void BatchReader::expect(std::string_view literal) {
  if (size_ - offset_ < literal.size()) fail();
  if (std::memcmp(data_ + offset_, literal.data(), literal.size()) != 0) fail();
  offset_ += literal.size();
}

bool BatchReader::read_bool() {
  if (peek() == 't') {
    expect("true");
    return true;
  }
  expect("false");
  return false;
}

std::size_t BatchReader::plain_run(std::size_t i) const {
  // Eight bytes at a time: the lowest flagged byte of each test is exact
  // (borrows only reach the bytes above it).
  constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  while (i + 8 <= size_) {
    std::uint64_t w;
    std::memcpy(&w, data_ + i, 8);
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t slash = w ^ (ones * '\\');
    const std::uint64_t flagged = ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((w - ones * 0x20) & ~w) | w;
    if (const std::uint64_t m = flagged & high) return i + static_cast<std::size_t>(std::countr_zero(m) >> 3);
    i += 8;
  }
  while (i < size_) {
    const std::uint8_t c = data_[i];
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
    ++i;
  }
  return i;
}

std::string BatchReader::read_string() {
  if (peek() != '"') fail();
  const std::size_t start = ++offset_;
  bool ascii = true;
  std::size_t i = start;
  for (;;) {
    i = plain_run(i);
    if (i >= size_) fail();
    const std::uint8_t c = data_[i];
    if (c == '"') break;
    if (c == '\\') return read_string_slow(start, i);
    if (c < 0x20) fail();
    ascii = false;
    ++i;
  }
  std::string_view text(reinterpret_cast<const char*>(data_ + start), i - start);
  if (!ascii && !base::is_valid_utf8(text)) fail();
  offset_ = i + 1;
  return std::string(text);
}

std::string_view BatchReader::read_string_view() {
  if (peek() != '"') fail();
  const std::size_t start = offset_ + 1;
  bool ascii = true;
  for (std::size_t i = start;;) {
    i = plain_run(i);
    if (i >= size_) fail();
    const std::uint8_t c = data_[i];
    if (c == '"') {
      std::string_view text(reinterpret_cast<const char*>(data_ + start), i - start);
      if (!ascii && !base::is_valid_utf8(text)) fail();
      offset_ = i + 1;
      return text;
    }
    if (c == '\\') break;
    if (c < 0x20) fail();
    ascii = false;
    ++i;
  }
  scratch_ = read_string();
  return scratch_;
}

std::string BatchReader::read_string_slow(std::size_t start, std::size_t at) {
  std::string out(reinterpret_cast<const char*>(data_ + start), at - start);
  std::size_t i = at;
  for (;;) {
    if (i >= size_) fail();
    std::uint8_t c = data_[i];
    if (c == '"') {
      if (!base::is_valid_utf8(out)) fail();
      offset_ = i + 1;
      return out;
    }
    if (c < 0x20) fail();
    if (c != '\\') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (++i >= size_) fail();
    std::uint8_t e = data_[i++];
    if (auto plain = base::json_short_escape(static_cast<char>(e))) {
      out += *plain;
      continue;
    }
    switch (e) {
      case 'u': {
        auto escape = base::read_json_hex_escape({reinterpret_cast<const char*>(data_), size_}, i);
        if (!escape) fail();
        base::append_utf8(out, escape->code_point);
        i = escape->end;
        break;
      }
      default:
        fail();
    }
  }
}

std::pair<std::size_t, std::size_t> BatchReader::scan_number() {
  skip_ws();
  const std::size_t begin = offset_;
  std::size_t i = offset_;
  auto at = [&](std::size_t p) -> int { return p < size_ ? data_[p] : -1; };
  if (at(i) == '-') ++i;
  if (at(i) == '0') {
    ++i;
  } else if (at(i) >= '1' && at(i) <= '9') {
    while (is_digit(at(i))) ++i;
  } else {
    fail();
  }
  if (at(i) == '.') {
    ++i;
    if (!is_digit(at(i))) fail();
    while (is_digit(at(i))) ++i;
  }
  if (at(i) == 'e' || at(i) == 'E') {
    ++i;
    if (at(i) == '+' || at(i) == '-') ++i;
    if (!is_digit(at(i))) fail();
    while (is_digit(at(i))) ++i;
  }
  offset_ = i;
  return {begin, i};
}

double BatchReader::parse_number(std::size_t begin, std::size_t end) const {
  const bool negative = data_[begin] == '-';
  const std::size_t body = begin + (negative ? 1 : 0);
  const std::size_t len = end - body;
  if (len <= 16) {
    std::uint64_t n = 0;
    int digits = 0, dots = 0, after = 0;
    bool exponent = false;
    for (std::size_t i = body; i < end; ++i) {
      std::uint8_t c = data_[i];
      if (c == '.') {
        ++dots;
      } else if (is_digit(c)) {
        n = n * 10 + (c - '0');
        ++digits;
        if (dots) ++after;
      } else {
        exponent = true;
      }
    }
    if (!exponent && digits <= 15 && dots <= 1) {
      double r = after == 0 ? static_cast<double>(n) : static_cast<double>(n) / kPow10[after];
      return negative ? -r : r;
    }
  }
  std::string_view text(reinterpret_cast<const char*>(data_ + begin), end - begin);
  auto r = num::parse_f64(text);
  if (!r) fail();
  double x = *r;
  if (!std::isfinite(x)) fail();
  if (x == 0) {
    for (std::size_t i = body; i < end; ++i) {
      std::uint8_t c = data_[i];
      if (c == 'e' || c == 'E') break;
      if (c >= '1' && c <= '9') fail();  // a non-zero mantissa underflowed
    }
  }
  return x;
}

double BatchReader::read_number() {
  skip_ws();
  // One pass for the common form: at most 15 digits, a fraction, no
  // exponent. Anything else is scanned and parsed in full.
  std::size_t i = offset_;
  const bool negative = i < size_ && data_[i] == '-';
  if (negative) ++i;
  std::uint64_t n = 0;
  int digits = 0, after = 0;
  if (i < size_ && data_[i] == '0') {
    ++i;
    digits = 1;
  } else {
    while (i < size_ && is_digit(data_[i])) {
      n = n * 10 + (data_[i++] - '0');
      ++digits;
    }
  }
  if (digits > 0 && i < size_ && data_[i] == '.') {
    ++i;
    while (i < size_ && is_digit(data_[i])) {
      n = n * 10 + (data_[i++] - '0');
      ++after;
    }
    if (after == 0) digits = 0;  // "1." is refused by the full scan
  }
  const bool exponent = i < size_ && (data_[i] == 'e' || data_[i] == 'E');
  if (digits > 0 && !exponent && digits + after <= 15) {
    offset_ = i;
    const double r = after == 0 ? static_cast<double>(n) : static_cast<double>(n) / kPow10[after];
    return negative ? -r : r;
  }
  auto [b, e] = scan_number();
  return parse_number(b, e);
}

std::uint32_t BatchReader::read_uint32() {
  skip_ws();
  auto at = [&](std::size_t p) -> int { return p < size_ ? data_[p] : -1; };
  auto ends = [&](std::size_t p) {
    int c = at(p);
    return !is_digit(c) && c != '.' && c != 'e' && c != 'E';
  };
  std::size_t i = offset_;
  if (at(i) == '0' && ends(i + 1)) {
    offset_ = i + 1;
    return 0;
  }
  if (at(i) >= '1' && at(i) <= '9') {
    std::uint32_t v = 0;
    std::size_t j = i;
    while (j - i < 9 && is_digit(at(j))) v = v * 10 + static_cast<std::uint32_t>(at(j++) - '0');
    if (ends(j)) {
      offset_ = j;
      return v;
    }
  }
  double x = read_number();
  if (!(x > -1 && x < 4294967296.0) || x != std::trunc(x)) fail();
  return static_cast<std::uint32_t>(x);
}

void BatchReader::open_container(char bracket) {
  if (peek() != static_cast<unsigned char>(bracket)) fail();
  if (depth_ + 1 > kMaxDepth) fail();
  ++offset_;
  ++depth_;
}

std::vector<BatchValue> BatchReader::read_values() {
  return read_array([&] { return read_value(); });
}
std::vector<double> BatchReader::read_numbers() {
  return read_array([&] { return read_number(); });
}
std::vector<std::optional<double>> BatchReader::read_optional_numbers() {
  return read_array([&]() -> std::optional<double> {
    BatchValue v = read_value();
    if (auto n = v.number()) return *n;
    return std::nullopt;
  });
}
std::vector<std::string> BatchReader::read_strings() {
  return read_array([&] { return read_string(); });
}
std::vector<std::uint32_t> BatchReader::read_uint32s() {
  return read_array([&] { return read_uint32(); });
}

std::vector<std::optional<RouteInspector>> BatchReader::read_route_inspectors() {
  return read_array([&]() -> std::optional<RouteInspector> {
    auto row = read_optional_numbers();
    if (row.size() != 5) return std::nullopt;
    auto id = [](const std::optional<double>& d) {
      return d && *d >= 0 && *d < 4294967296.0 && *d == std::trunc(*d);
    };
    if (!id(row[0]) || !id(row[1]) || !row[2]) return std::nullopt;
    return RouteInspector{static_cast<std::uint32_t>(*row[0]), static_cast<std::uint32_t>(*row[1]),
                          *row[2], row[3], row[4]};
  });
}

void BatchReader::read_string_map(std::vector<std::pair<std::string, std::string>>& map) {
  read_object([&](const std::string& key) {
    std::string value = read_string();
    for (auto& e : map) {
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    }
    map.emplace_back(key, std::move(value));
  });
}

ValueMap BatchReader::read_value_map() {
  ValueMap map;
  read_object([&](const std::string& key) {
    BatchValue v = read_value();
    map.set(sharing_ ? style_cache::intern(key) : key, std::move(v));
  });
  return map;
}

ValueMap BatchReader::read_value_object() { return read_value_map(); }

BatchValue BatchReader::read_value() {
  int c = peek();
  if (sharing_ && *sharing_ == depth_ && (c == '[' || c == '{')) return read_shared_value();
  return read_plain_value();
}

BatchValue BatchReader::read_plain_value() {
  switch (peek()) {
    case '"': {
      std::string s = read_string();
      return BatchValue(sharing_ ? style_cache::intern(std::move(s)) : std::move(s));
    }
    case '[':
      return BatchValue(read_values());
    case 't':
    case 'f':
      return BatchValue(read_bool());
    case 'n':
      read_null();
      return BatchValue::null();
    case '{': {
      ValueMap map = read_value_map();
      if (profiles_) {
        auto s = map.find("s");
        if (s && s->string() && s->string()->starts_with("icc:")) {
          if (auto h = profile_spaces::handle(*s->string(), profiles_)) map.set("s", BatchValue(std::move(h)));
        }
      }
      return BatchValue(std::move(map));
    }
    default:
      return BatchValue(read_number());
  }
}

BatchValue BatchReader::read_shared_value() {
  skip_ws();
  const std::size_t start = offset_;
  const std::int64_t depth = depth_;
  skip_value();
  const std::size_t end = offset_;
  auto key = style_cache::span_hash({data_ + start, end - start});
  if (auto hit = value_cache().lookup(key)) return *hit;
  rewind(start, depth);
  BatchValue v = read_plain_value();
  if (offset_ != end) fail();
  if (end - start > 2) value_cache().insert(key, v);
  return v;
}

SharedMap BatchReader::read_style_object() {
  skip_ws();
  const std::size_t start = offset_;
  const std::int64_t d = depth_;
  SkipFlags flags;
  skip_value(&flags);
  const std::size_t end = offset_;
  const bool cacheable = !flags.escape && !flags.icc;
  style_cache::SpanKey key;
  if (cacheable) {
    key = style_cache::span_hash({data_ + start, end - start});
    if (auto hit = object_cache().lookup(key)) return SharedMap(*hit);
  }
  rewind(start, d);
  ValueMap map;
  {
    SharingScope scope(sharing_, cacheable ? std::optional<std::int64_t>(d + 1) : std::nullopt);
    map = read_value_map();
  }
  if (offset_ != end) fail();
  auto shared = std::make_shared<const ValueMap>(CalculatedLength::convert_objects(std::move(map)));
  if (cacheable && end - start > 2) object_cache().insert(key, shared);
  return SharedMap(std::move(shared));
}

void BatchReader::skip_string(SkipFlags* flags) {
  if (peek() != '"') fail();
  std::size_t i = ++offset_;
  bool ascii = true;
  const std::size_t start = i;
  bool escaped = false;
  for (;;) {
    if (i >= size_) fail();
    std::uint8_t c = data_[i];
    if (c == '"') break;
    if (c < 0x20) fail();
    if (c == '\\') {
      escaped = true;
      break;
    }
    if (c >= 0x80) ascii = false;
    if (c == ':' && flags && i - start >= 3 && data_[i - 3] == 'i' && data_[i - 2] == 'c' &&
        data_[i - 1] == 'c')
      flags->icc = true;
    ++i;
  }
  if (escaped) {
    if (flags) flags->escape = true;
    offset_ = start - 1;
    std::string s = read_string();  // validates escapes, surrogates and UTF-8
    if (flags && s.find("icc:") != std::string::npos) flags->icc = true;
    return;
  }
  if (!ascii && !base::is_valid_utf8({reinterpret_cast<const char*>(data_ + start), i - start})) fail();
  offset_ = i + 1;
}

void BatchReader::skip_value(SkipFlags* flags) {
  switch (peek()) {
    case '"':
      skip_string(flags);
      return;
    case '[':
      open_container('[');
      if (peek() == ']') {
        ++offset_;
        close_container();
        return;
      }
      for (;;) {
        skip_value(flags);
        int c = peek();
        if (c == ']') {
          ++offset_;
          close_container();
          return;
        }
        if (c != ',') fail();
        ++offset_;
      }
    case '{':
      open_container('{');
      if (peek() == '}') {
        ++offset_;
        close_container();
        return;
      }
      for (;;) {
        skip_string(flags);
        expect_byte(':');
        skip_value(flags);
        int c = peek();
        if (c == '}') {
          ++offset_;
          close_container();
          return;
        }
        if (c != ',') fail();
        ++offset_;
      }
    case 't':
      expect("true");
      return;
    case 'f':
      expect("false");
      return;
    case 'n':
      expect("null");
      return;
    default:
      scan_number();
  }
}

}  // namespace front::core
