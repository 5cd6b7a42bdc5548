#include "js/value/json.h"

#include <algorithm>
#include <array>

#include "js/value/json_reader.h"
#include "num/template.h"

namespace js_value {

namespace {

constexpr std::array<std::string_view, 20> kMessages = {
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "EOF while parsing a value",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "expected ident",
    "expected value",
    "invalid escape",
    "invalid number",
    "number out of range",
    "invalid unicode code point",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "key must be a string",
    "lone leading surrogate in hex escape",
    "trailing comma",
    "trailing characters",
    "unexpected end of hex escape",
    "recursion limit exceeded",
};

// Builds a tree. Items and members are first gathered in scratch lists kept
// per nesting level for the whole reading, then moved into a list of exactly
// their size: one allocation per array or object.
class TreeReader {
 public:
  explicit TreeReader(JsonReader& r) : r_(r) {}

  bool value(JsonValue& out) {
    const auto c = r_.peek_token();
    if (!c) return r_.fail_at_end(JsonErrorKind::EofWhileParsingValue);
    switch (*c) {
      case 'n':
        if (!r_.read_literal("null")) return false;
        out.v = JsonNull{};
        return true;
      case 't':
        if (!r_.read_literal("true")) return false;
        out.v = true;
        return true;
      case 'f':
        if (!r_.read_literal("false")) return false;
        out.v = false;
        return true;
      case '"':
        return r_.read_string(out.v.emplace<std::string>());
      case '[':
        return array(out);
      case '{':
        return object(out);
      default:
        break;
    }
    if (*c == '-' || (*c >= '0' && *c <= '9')) return r_.read_number(out.v.emplace<JsonNumber>());
    return r_.fail_at(JsonErrorKind::ExpectedValue, r_.offset());
  }

 private:
  bool array(JsonValue& out) {
    if (items_.size() <= depth_) items_.resize(depth_ + 1);
    const std::size_t level = depth_++;
    items_[level].clear();
    // Items are read in place; deeper levels may move the list of levels,
    // which leaves each level's items where they are.
    const bool ok = r_.read_array([&] { return value(items_[level].emplace_back()); });
    --depth_;
    if (!ok) return false;
    auto& gathered = items_[level];
    out.v.emplace<JsonArray>(std::make_move_iterator(gathered.begin()),
                             std::make_move_iterator(gathered.end()));
    gathered.clear();
    return true;
  }

  bool object(JsonValue& out) {
    if (members_.size() <= depth_) members_.resize(depth_ + 1);
    const std::size_t level = depth_++;
    members_[level].clear();
    std::string key;
    const bool ok = r_.read_object(key, [&] {
      JsonMember& m = members_[level].emplace_back();
      m.key.swap(key);
      return value(m.value);
    });
    --depth_;
    if (!ok) return false;
    out.v = take_sorted(members_[level]);
    return true;
  }

  // The gathered members as an object of exactly their size, sorted by key
  // with each key once (as sort_members does); `gathered` is left empty.
  // Small objects are ordered through their indices, so that each member
  // moves once.
  JsonObject take_sorted(JsonObject& gathered) {
    const std::size_t n = gathered.size();
    bool ordered = true;
    for (std::size_t i = 1; i < n && ordered; ++i)
      ordered = gathered[i - 1].key < gathered[i].key;
    if (ordered || n > kSmallObject) {
      JsonObject members(std::make_move_iterator(gathered.begin()),
                         std::make_move_iterator(gathered.end()));
      gathered.clear();
      return ordered ? members : sort_members(std::move(members));
    }
    std::array<std::uint8_t, kSmallObject> order;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t j = i;
      for (; j > 0 && gathered[i].key < gathered[order[j - 1]].key; --j)
        order[j] = order[j - 1];
      order[j] = static_cast<std::uint8_t>(i);
    }
    // Equal keys are neighbours now, in text order: the last one's value
    // wins, at the place of the first.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (kept > 0 && gathered[order[kept - 1]].key == gathered[order[i]].key) {
        gathered[order[kept - 1]].value = std::move(gathered[order[i]].value);
      } else {
        order[kept++] = order[i];
      }
    }
    JsonObject members;
    members.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
      members.push_back(std::move(gathered[order[i]]));
    gathered.clear();
    return members;
  }

  static constexpr std::size_t kSmallObject = 20;

  JsonReader& r_;
  std::size_t depth_ = 0;
  std::vector<JsonArray> items_;
  std::vector<JsonObject> members_;
};

bool key_less(const JsonMember& a, const JsonMember& b) {
  return a.key < b.key;
}

}  // namespace

bool JsonReader::skip_value() {
  JsonValue ignored;
  return TreeReader(*this).value(ignored);
}

bool JsonReader::read_tree(JsonValue& out) {
  return TreeReader(*this).value(out);
}

double json_number_to_double(const JsonNumber& n) {
  return std::visit([](auto v) { return static_cast<double>(v); }, n);
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const JsonObject* members = as_object();
  if (members == nullptr) return nullptr;
  auto it = std::lower_bound(members->begin(), members->end(), key,
                             [](const JsonMember& m, std::string_view k) { return m.key < k; });
  if (it == members->end() || it->key != key) return nullptr;
  return &it->value;
}

bool JsonValue::operator==(const JsonValue& other) const {
  return v == other.v;
}

std::string_view json_error_message(JsonErrorKind kind) {
  return kMessages.at(static_cast<std::size_t>(kind));
}

std::string to_string(const JsonParseError& error) {
  std::string out;
  num::push_template(out, "{} at line {} column {}", json_error_message(error.kind), error.line,
                     error.column);
  return out;
}

std::expected<JsonValue, JsonParseError> parse_json_text(std::string_view text) {
  JsonReader reader(text);
  JsonValue root;
  if (!TreeReader(reader).value(root) || !reader.finish()) return std::unexpected(reader.error());
  return root;
}

JsonObject sort_members(JsonObject members) {
  // Members written in key order, each key once: nothing to do.
  bool ordered = true;
  for (std::size_t i = 1; i < members.size() && ordered; ++i)
    ordered = key_less(members[i - 1], members[i]);
  if (ordered) return members;
  if (members.size() <= 20) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (!key_less(members[i], members[i - 1])) continue;
      JsonMember moving = std::move(members[i]);
      std::size_t j = i;
      for (; j > 0 && key_less(moving, members[j - 1]); --j)
        members[j] = std::move(members[j - 1]);
      members[j] = std::move(moving);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), key_less);
  }
  // Equal keys are neighbours now, in text order: the last one's value wins.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (kept > 0 && members[kept - 1].key == members[i].key) {
      members[kept - 1].value = std::move(members[i].value);
    } else {
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
  }
  members.resize(kept);
  return members;
}

}  // namespace js_value
