#include "js/value/decode.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "js/value/json_reader.h"
#include "num/template.h"

namespace js_value {

namespace {

using Result = std::expected<plan::Value, std::string>;

std::string_view kind_name(const JsonValue& json) {
  struct Name {
    std::string_view operator()(const JsonNull&) const { return "null"; }
    std::string_view operator()(bool) const { return "a bool"; }
    std::string_view operator()(const JsonNumber&) const { return "a number"; }
    std::string_view operator()(const std::string&) const { return "a string"; }
    std::string_view operator()(const JsonArray&) const { return "an array"; }
    std::string_view operator()(const JsonObject&) const { return "an object"; }
  };
  return std::visit(Name{}, json.v);
}

std::unexpected<std::string> mismatch(const ValueShape& shape, const JsonValue& json) {
  std::string out;
  num::push_template(out, "expected {}, got {}", shape_phrase(shape), kind_name(json));
  return std::unexpected(std::move(out));
}

std::unexpected<std::string> field_error(std::string_view tmpl, std::string_view name) {
  std::string out;
  num::push_template(out, tmpl, name);
  return std::unexpected(std::move(out));
}

// `phrased` is the shape named in a kind mismatch: the outermost of the
// option layers in front of `shape` ("null or a string"), else `shape`.
Result decode(const JsonValue& json, const ValueShape& shape, bool lenient,
              const ValueShape* phrased = nullptr);

Result decode_record(const JsonValue& json, const ShapeRecord& record, const ValueShape& phrased,
                     bool lenient) {
  const JsonObject* members = json.as_object();
  if (members == nullptr) return mismatch(phrased, json);
  std::vector<plan::Value> values;
  values.reserve(record.fields.size());
  for (const ShapeField& field : record.fields) {
    const JsonValue* member = json.find(field.name);
    if (member == nullptr) {
      if (lenient && field.shape->as_option() != nullptr) {
        values.push_back(plan::Value::none());
        continue;
      }
      return field_error("field `{}` is missing", field.name);
    }
    Result inner = decode(*member, *field.shape, lenient);
    if (!inner) {
      std::string out;
      num::push_template(out, "field `{}`: {}", field.name, inner.error());
      return std::unexpected(std::move(out));
    }
    values.push_back(std::move(*inner));
  }
  if (!lenient) {
    std::vector<std::string_view> names;
    names.reserve(record.fields.size());
    for (const ShapeField& field : record.fields)
      names.push_back(field.name);
    std::sort(names.begin(), names.end());
    for (const JsonMember& m : *members) {
      if (!std::binary_search(names.begin(), names.end(), std::string_view(m.key)))
        return field_error("field `{}` is not in the shape", m.key);
    }
  }
  return plan::record_value(std::move(values));
}

Result decode(const JsonValue& json, const ValueShape& shape, bool lenient,
              const ValueShape* phrased) {
  if (phrased == nullptr) phrased = &shape;
  if (const ShapeOption* option = shape.as_option()) {
    if (json.is_null()) return plan::Value::none();
    Result inner = decode(json, *option->element, lenient, phrased);
    if (!inner) return inner;
    return plan::some_value(std::move(*inner));
  }
  if (const ShapeList* list = shape.as_list()) {
    const JsonArray* items = json.as_array();
    if (items == nullptr) return mismatch(*phrased, json);
    std::vector<plan::Value> values;
    values.reserve(items->size());
    for (const JsonValue& item : *items) {
      Result inner = decode(item, *list->element, lenient);
      if (!inner) return inner;
      values.push_back(std::move(*inner));
    }
    return plan::list_value(std::move(values));
  }
  if (const ShapeRecord* record = shape.as_record())
    return decode_record(json, *record, *phrased, lenient);
  if (std::holds_alternative<ShapeNumber>(shape.v)) {
    const JsonNumber* n = json.as_number();
    if (n == nullptr) return mismatch(*phrased, json);
    const double d = json_number_to_double(*n);
    if (!std::isfinite(d)) return std::unexpected(std::string("a non-finite number"));
    return plan::Value::number(d);
  }
  if (std::holds_alternative<ShapeBool>(shape.v)) {
    const bool* b = json.as_bool();
    if (b == nullptr) return mismatch(*phrased, json);
    return plan::Value::boolean(*b);
  }
  if (std::holds_alternative<ShapeStr>(shape.v)) {
    const std::string* s = json.as_string();
    if (s == nullptr) return mismatch(*phrased, json);
    return plan::text_value(*s);
  }
  // Unit.
  if (!json.is_null()) return mismatch(*phrased, json);
  return plan::Value::unit();
}

}  // namespace

std::expected<plan::Value, std::string> value_from_json(const JsonValue& json,
                                                        const ValueShape& shape, bool lenient) {
  return decode(json, shape, lenient);
}

namespace {

// Whether a record shape has two fields with the same name.
bool has_repeated_names(const ShapeRecord& record) {
  std::vector<std::string_view> names;
  names.reserve(record.fields.size());
  for (const ShapeField& f : record.fields)
    names.push_back(f.name);
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// Walks the shape within a work budget; passes when every record was seen
// and none repeats a name, so records need no check while reading.
class ShapeAnalysis {
 public:
  explicit ShapeAnalysis(std::size_t budget) : budget_(budget) {}
  bool walk(const ValueShape& shape, int depth) {
    if (depth > 64 || budget_ == 0) return false;
    --budget_;
    if (const ShapeOption* o = shape.as_option()) return walk(*o->element, depth + 1);
    if (const ShapeList* l = shape.as_list()) return walk(*l->element, depth + 1);
    if (const ShapeRecord* r = shape.as_record()) {
      for (std::size_t i = 0; i < r->fields.size(); ++i) {
        if (budget_ < i) return false;
        budget_ -= i;
        for (std::size_t j = 0; j < i; ++j)
          if (r->fields[j].name == r->fields[i].name) return false;
        if (!walk(*r->fields[i].shape, depth + 1)) return false;
      }
    }
    return true;
  }

 private:
  std::size_t budget_;
};

// The two most recent distinct texts of one record field across the items
// of a list: a repeated text shares the value made for it before.
struct RecentTexts {
  struct Entry {
    std::string text;
    plan::Value value;
  };
  Entry entries[2];
  int filled = 0;
  int older = 0;
};

// Text reuse for the items of a list of records (1 to 16 fields, at least
// one a text or an optional text).
struct TextReuse {
  enum Kind : std::uint8_t { None, Text, OptionalText };
  const ShapeRecord* record = nullptr;
  std::vector<Kind> kinds;
  std::vector<RecentTexts> recent;

  static std::optional<TextReuse> for_list_element(const ValueShape& element) {
    const ShapeRecord* record = element.as_record();
    if (record == nullptr || record->fields.empty() || record->fields.size() > 16)
      return std::nullopt;
    TextReuse reuse;
    reuse.record = record;
    bool any = false;
    for (const ShapeField& f : record->fields) {
      Kind k = None;
      if (std::holds_alternative<ShapeStr>(f.shape->v)) {
        k = Text;
      } else if (const ShapeOption* o = f.shape->as_option();
                 o != nullptr && std::holds_alternative<ShapeStr>(o->element->v)) {
        k = OptionalText;
      }
      any |= k != None;
      reuse.kinds.push_back(k);
    }
    if (!any) return std::nullopt;
    reuse.recent.resize(record->fields.size());
    return reuse;
  }

  plan::Value value_for(std::size_t field, const std::string& text) {
    const bool optional = kinds[field] == OptionalText;
    if (!optional && text.size() <= plan::kInlineTextMax)
      return plan::text_value(text);  // inline, no block
    RecentTexts& r = recent[field];
    for (int i = 0; i < r.filled; ++i) {
      if (r.entries[i].text == text) {
        r.older = 1 - i;  // the other one is now the older
        return r.entries[i].value;
      }
    }
    plan::Value v = optional ? plan::some_value(plan::text_value(text)) : plan::text_value(text);
    int slot = r.older;
    if (r.filled < 2) {
      slot = r.filled++;
      r.older = 0;
    } else {
      r.older = 1 - slot;
    }
    r.entries[slot] = RecentTexts::Entry{text, v};
    return v;
  }
};

// Decodes while reading: syntax errors stop everything (false, the reader
// holds the error); a shape error is kept in `out` while the rest of the
// text is still read.
class TextDecoder {
 public:
  TextDecoder(JsonReader& reader, bool records_checked)
      : r_(reader), records_checked_(records_checked) {}

  bool value(const ValueShape& shape, Result& out) {
    const ValueShape* target = &shape;
    int options = 0;
    while (const ShapeOption* o = target->as_option()) {
      target = o->element.get();
      ++options;
    }
    const auto c = r_.peek_token();
    if (!c) return r_.fail_at_end(JsonErrorKind::EofWhileParsingValue);
    switch (*c) {
      case 'n':
        if (!r_.read_literal("null")) return false;
        if (options > 0) {
          out = plan::Value::none();
        } else if (std::holds_alternative<ShapeUnit>(target->v)) {
          out = plan::Value::unit();
        } else {
          out = kind_mismatch(shape, "null");
        }
        return true;
      case 't':
      case 'f': {
        const bool b = *c == 't';
        if (!r_.read_literal(b ? "true" : "false")) return false;
        out = std::holds_alternative<ShapeBool>(target->v) ? wrap(plan::Value::boolean(b), options)
                                                           : kind_mismatch(shape, "a bool");
        return true;
      }
      case '"':
        if (!r_.read_string(text_)) return false;
        out = std::holds_alternative<ShapeStr>(target->v) ? wrap(plan::text_value(text_), options)
                                                          : kind_mismatch(shape, "a string");
        return true;
      case '[':
        return array(shape, *target, options, out);
      case '{':
        return object(shape, *target, options, out);
      default:
        break;
    }
    if (*c == '-' || (*c >= '0' && *c <= '9')) {
      JsonNumber n;
      if (!r_.read_number(n)) return false;
      out = std::holds_alternative<ShapeNumber>(target->v)
                ? wrap(plan::Value::number(json_number_to_double(n)), options)
                : kind_mismatch(shape, "a number");
      return true;
    }
    return r_.fail_at(JsonErrorKind::ExpectedValue, r_.offset());
  }

 private:
  static Result wrap(plan::Value v, int options) {
    for (int i = 0; i < options; ++i)
      v = plan::some_value(std::move(v));
    return v;
  }

  static Result kind_mismatch(const ValueShape& shape, std::string_view got) {
    std::string out;
    num::push_template(out, "expected {}, got {}", shape_phrase(shape), got);
    return std::unexpected(std::move(out));
  }

  bool array(const ValueShape& shape, const ValueShape& target, int options, Result& out) {
    const ShapeList* list = target.as_list();
    if (list == nullptr) {
      if (!r_.skip_value()) return false;
      out = kind_mismatch(shape, "an array");
      return true;
    }
    std::vector<plan::Value> items;
    std::optional<std::string> error;
    std::optional<TextReuse> reuse = TextReuse::for_list_element(*list->element);
    const bool ok = r_.read_array([&] {
      if (error) return r_.skip_value();
      Result item;
      const std::size_t start = r_.offset();
      pending_reuse_ = reuse ? &*reuse : nullptr;
      const bool read = value(*list->element, item);
      pending_reuse_ = nullptr;
      if (!read) return false;
      if (items.empty()) {
        // Room once, guessed from the first item's length.
        const std::size_t first_len = r_.offset() - start + 1;
        items.reserve(
            std::min<std::size_t>((r_.input_size() - r_.offset()) / first_len + 1, 65536));
      }
      if (item) {
        items.push_back(std::move(*item));
      } else {
        error = std::move(item.error());
      }
      return true;
    });
    if (!ok) return false;
    if (error) {
      out = std::unexpected(std::move(*error));
    } else {
      out = wrap(plan::list_value(std::move(items)), options);
    }
    return true;
  }

  bool object(const ValueShape& shape, const ValueShape& target, int options, Result& out) {
    TextReuse* reuse = std::exchange(pending_reuse_, nullptr);
    const ShapeRecord* record = target.as_record();
    if (reuse != nullptr && reuse->record != record) reuse = nullptr;
    if (record == nullptr) {
      if (!r_.skip_value()) return false;
      out = kind_mismatch(shape, "an object");
      return true;
    }
    if (!records_checked_ && has_repeated_names(*record)) {
      // Two fields read the same member: decode from a tree.
      JsonValue tree;
      if (!r_.read_tree(tree)) return false;
      out = value_from_json(tree, shape, true);
      return true;
    }
    const std::size_t n = record->fields.size();
    std::vector<std::optional<Result>> slots(n);
    std::size_t next = 0;  // the field predicted to come next
    std::string key;
    const bool ok = r_.read_object(key, [&] {
      std::size_t found = n;
      if (next < n && record->fields[next].name == key) {
        found = next;
      } else {
        for (std::size_t i = 0; i < n; ++i) {
          if (record->fields[i].name == key) {
            found = i;
            break;
          }
        }
      }
      if (found == n) return r_.skip_value();
      next = found + 1;
      if (reuse != nullptr && reuse->kinds[found] != TextReuse::None && r_.peek_token() == '"') {
        if (!r_.read_string(text_)) return false;
        slots[found] = Result(reuse->value_for(found, text_));
        return true;
      }
      Result slot;
      if (!value(*record->fields[found].shape, slot)) return false;
      slots[found] = std::move(slot);  // a repeated key: the later member wins
      return true;
    });
    if (!ok) return false;
    std::vector<plan::Value> values;
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const ShapeField& field = record->fields[i];
      if (!slots[i]) {
        if (field.shape->as_option() != nullptr) {
          values.push_back(plan::Value::none());
          continue;
        }
        out = field_error("field `{}` is missing", field.name);
        return true;
      }
      if (!*slots[i]) {
        std::string msg;
        num::push_template(msg, "field `{}`: {}", field.name, slots[i]->error());
        out = std::unexpected(std::move(msg));
        return true;
      }
      values.push_back(std::move(**slots[i]));
    }
    out = wrap(plan::record_value(std::move(values)), options);
    return true;
  }

  JsonReader& r_;
  bool records_checked_;
  std::string text_;
  TextReuse* pending_reuse_ = nullptr;  // for the next object read, a list item
};

constexpr std::size_t kAnalysisBudget = 4096;

}  // namespace

TextDecodeResult value_from_json_text(std::string_view text, const ValueShape& shape) {
  ShapeAnalysis analysis(std::min(text.size(), kAnalysisBudget));
  const bool records_checked = analysis.walk(shape, 0);
  JsonReader reader(text);
  TextDecoder decoder(reader, records_checked);
  Result result;
  if (!decoder.value(shape, result) || !reader.finish()) return reader.error();
  return result;
}

}  // namespace js_value
