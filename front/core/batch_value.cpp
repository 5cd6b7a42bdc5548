#include "front/core/batch_value.h"

#include <algorithm>
#include <cmath>

#include "front/core/calculated_length.h"
#include "front/core/profile_spaces.h"
#include "num/float_text.h"

namespace front::core {

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
  for (const auto& e : entries) set(e.first, e.second);
}

namespace {
auto lower(std::vector<ValueMap::Entry>& v, std::string_view key) {
  return std::lower_bound(v.begin(), v.end(), key,
                          [](const ValueMap::Entry& e, std::string_view k) { return e.first < k; });
}
}  // namespace

void ValueMap::set(std::string key, BatchValue value) {
  auto it = lower(entries_, key);
  if (it != entries_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    entries_.emplace(it, std::move(key), std::move(value));
  }
}

bool ValueMap::add(std::string key, BatchValue value) {
  auto it = lower(entries_, key);
  if (it != entries_.end() && it->first == key) return false;
  entries_.emplace(it, std::move(key), std::move(value));
  return true;
}

const BatchValue* ValueMap::find(std::string_view key) const {
  auto& v = const_cast<std::vector<Entry>&>(entries_);
  auto it = lower(v, key);
  if (it != v.end() && it->first == key) return &it->second;
  return nullptr;
}

bool ValueMap::operator==(const ValueMap& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first != other.entries_[i].first) return false;
    if (!entries_[i].second.is_equal(other.entries_[i].second)) return false;
  }
  return true;
}

BatchValue::Tag BatchValue::tag() const { return static_cast<Tag>(data_.index()); }

const ValueList* BatchValue::array() const {
  auto p = std::get_if<std::shared_ptr<const ValueList>>(&data_);
  return p ? p->get() : nullptr;
}
const ValueMap* BatchValue::object() const {
  auto p = std::get_if<std::shared_ptr<const ValueMap>>(&data_);
  return p ? p->get() : nullptr;
}
const ProfileHandle* BatchValue::profile() const {
  auto p = std::get_if<std::shared_ptr<const ProfileHandle>>(&data_);
  return p ? p->get() : nullptr;
}
const CalculatedLength* BatchValue::calculation() const {
  auto p = std::get_if<std::shared_ptr<const CalculatedLength>>(&data_);
  return p ? p->get() : nullptr;
}

std::optional<std::string> BatchValue::string_value() const {
  if (auto s = string()) return *s;
  if (auto p = profile()) return p->key;
  return std::nullopt;
}

std::optional<double> BatchValue::length(double reference) const {
  if (auto n = number()) return *n;
  if (auto c = calculation()) return c->resolve(reference);
  if (auto m = object()) {
    auto num = [&](std::string_view k) {
      auto v = m->find(k);
      return v && v->number() ? *v->number() : 0.0;
    };
    return reference * num("pct") / 100 + num("px");
  }
  return std::nullopt;
}

std::optional<std::vector<double>> BatchValue::number_array() const {
  auto a = array();
  if (!a) return std::nullopt;
  std::vector<double> out;
  out.reserve(a->size());
  for (const auto& e : *a) {
    auto n = e.number();
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

bool BatchValue::is_equal(const BatchValue& other) const {
  if (tag() != other.tag()) return false;
  switch (tag()) {
    case Tag::number:
      return *number() == *other.number();
    case Tag::string:
      return *string() == *other.string();
    case Tag::profile:
      return profile()->key == other.profile()->key;
    case Tag::calculation:
      return *calculation() == *other.calculation();
    case Tag::boolean:
      return *boolean() == *other.boolean();
    case Tag::array: {
      auto a = array();
      auto b = other.array();
      if (a == b) return true;
      if (a->size() != b->size()) return false;
      for (std::size_t i = 0; i < a->size(); ++i)
        if (!(*a)[i].is_equal((*b)[i])) return false;
      return true;
    }
    case Tag::object: {
      auto a = object();
      auto b = other.object();
      return a == b || *a == *b;
    }
    case Tag::null:
      return true;
  }
  return false;
}

namespace {

// The two texts of a value: JSON, and the canonical text that keys and
// compares values (numbers always with a point, profiles marked with "@").
enum class Form { json, canonical };

void write_value(std::string& out, const BatchValue& v, Form form) {
  switch (v.tag()) {
    case BatchValue::Tag::number:
      if (form == Form::canonical) {
        num::fmt_f64_debug(out, *v.number());
      } else if (std::isfinite(*v.number())) {
        num::fmt_f64_shortest(out, *v.number());
      } else {
        out += "null";
      }
      break;
    case BatchValue::Tag::string:
      append_json_string(out, *v.string());
      break;
    case BatchValue::Tag::profile:
      if (form == Form::canonical) out += '@';
      append_json_string(out, v.profile()->key);
      break;
    case BatchValue::Tag::calculation:
      write_value(out, calculation_object_form(*v.calculation()), form);
      break;
    case BatchValue::Tag::boolean:
      out += *v.boolean() ? "true" : "false";
      break;
    case BatchValue::Tag::null:
      out += "null";
      break;
    case BatchValue::Tag::array: {
      out += '[';
      bool first = true;
      for (const auto& e : *v.array()) {
        if (!first) out += ',';
        first = false;
        write_value(out, e, form);
      }
      out += ']';
      break;
    }
    case BatchValue::Tag::object: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : *v.object()) {  // already in ascending key order
        if (!first) out += ',';
        first = false;
        append_json_string(out, k);
        out += ':';
        write_value(out, e, form);
      }
      out += '}';
      break;
    }
  }
}

std::optional<std::vector<double>> four_numbers(const BatchValue& v) {
  auto n = v.number_array();
  if (n && n->size() == 4) return n;
  return std::nullopt;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::string to_json(const BatchValue& value) {
  std::string out;
  write_value(out, value, Form::json);
  return out;
}

std::string BatchValue::canonical_text() const {
  std::string out;
  write_value(out, *this, Form::canonical);
  return out;
}

BatchValue calculation_object_form(const CalculatedLength& calc) {
  ValueList env;
  env.reserve(calc.environment().size());
  for (double d : calc.environment()) env.emplace_back(d);
  return BatchValue(ValueMap{{"calc", BatchValue(calc.expression())}, {"env", BatchValue(std::move(env))}});
}

std::optional<std::vector<double>> BatchValue::srgb_channels(bool dark) const {
  if (auto m = object()) {
    if (auto c = m->find("c")) return c->srgb_channels(dark);
    auto cs = m->find("cs");
    if (!cs) return std::nullopt;
    auto list = cs->array();
    if (!list || list->empty()) return std::nullopt;
    const BatchValue& entry = (dark && list->size() != 1) ? (*list)[1] : (*list)[0];
    auto e = entry.object();
    if (!e) return std::nullopt;
    auto s = e->find("s");
    auto v = e->find("v");
    if (!s || !v) return std::nullopt;
    std::shared_ptr<const ColorSpace> space;
    if (auto p = s->profile()) {
      space = p->space;
    } else if (auto text = s->string()) {
      space = profile_spaces::named_space(*text);
    } else {
      return std::nullopt;
    }
    auto values = v->number_array();
    if (!values || !space) return std::nullopt;
    if (static_cast<int>(values->size()) != space->components() + 1) return std::nullopt;
    std::optional<std::string> intent_text;
    if (auto i = e->find("i")) intent_text = i->string_value();
    auto converted = space->to_srgb(*values, profile_spaces::rendering_intent(intent_text));
    if (!converted || converted->size() != 4) return std::nullopt;
    for (double& c : *converted) c = std::round(c * 255);  // halves away from zero
    return converted;
  }
  if (auto a = array()) {
    if (a->size() == 4) {
      if (auto n = number_array()) return n;
    }
    if (a->size() == 2) return four_numbers((*a)[dark ? 1 : 0]);
  }
  return std::nullopt;
}

bool BatchValue::is_dynamic_color() const {
  if (auto a = array()) {
    return a->size() == 2 && four_numbers((*a)[0]) && four_numbers((*a)[1]);
  }
  if (auto m = object()) {
    if (m->contains("sys")) return true;
    if (auto cs = m->find("cs")) {
      auto list = cs->array();
      return list && list->size() == 2;
    }
  }
  return false;
}

bool BatchValue::contains_system_color() const {
  if (auto m = object()) {
    if (auto sys = m->find("sys"); sys && (sys->string() || sys->profile())) return true;
    for (const auto& [k, v] : *m)
      if (v.contains_system_color()) return true;
    return false;
  }
  if (auto a = array()) {
    for (const auto& v : *a)
      if (v.contains_system_color()) return true;
  }
  return false;
}

bool BatchValue::sys_color_is_named() const {
  auto m = object();
  if (!m || m->empty()) return true;
  auto sys = m->find("sys");
  if (!sys) return true;
  auto text = sys->string_value();
  if (!text) return true;
  return text->starts_with("named:");
}

bool BatchValue::has_color_space() const {
  auto m = object();
  return m && m->contains("cs");
}

}  // namespace front::core
