#include "front/core/content_records.h"

#include <cmath>

#include "front/core/batch_reader.h"
#include "num/float_text.h"

namespace front::core {
namespace {

void quote(std::string& out, std::string_view s) { append_json_string(out, s); }

void texts(std::string& out, const std::vector<std::string>& v) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    quote(out, v[i]);
  }
  out += ']';
}

const char* kMissing = "a required key is missing or has the wrong type";

std::expected<ValueMap, std::string> object_of(std::string_view json) {
  try {
    BatchReader r({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    BatchValue v = r.read_value();
    r.expect_end();
    if (!v.object()) return std::unexpected(std::string("not a JSON object"));
    return *v.object();
  } catch (const BatchReader::Invalid&) {
    return std::unexpected(std::string("malformed JSON"));
  }
}

std::optional<std::vector<std::string>> string_list(const BatchValue& v) {
  auto a = v.array();
  if (!a) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : *a) {
    if (!e.string()) return std::nullopt;
    out.push_back(*e.string());
  }
  return out;
}

}  // namespace

// Keys are written in ascending order, so the text is the canonical one.
std::string ContentIndexEntry::json() const {
  std::string out = "{";
  if (description) {
    quote(out += "\"description\":", *description);
    out += ',';
  }
  quote(out += "\"id\":", id);
  quote(out += ",\"title\":", title);
  if (within) texts(out += ",\"within\":", *within);
  return out + "}";
}

std::expected<ContentIndexEntry, std::string> ContentIndexEntry::read(std::string_view json) {
  auto m = object_of(json);
  if (!m) return std::unexpected(m.error());
  ContentIndexEntry e;
  auto id = m->find("id");
  auto title = m->find("title");
  if (!id || !id->string() || !title || !title->string()) return std::unexpected(std::string(kMissing));
  e.id = *id->string();
  e.title = *title->string();
  if (auto d = m->find("description"); d && !d->is_null()) {
    if (!d->string()) return std::unexpected(std::string(kMissing));
    e.description = *d->string();
  }
  if (auto w = m->find("within"); w && !w->is_null()) {
    e.within = string_list(*w);
    if (!e.within) return std::unexpected(std::string(kMissing));
  }
  return e;
}

bool ContentIndexEntry::operator==(const ContentIndexEntry& o) const { return json() == o.json(); }

namespace widget_placement {

std::string Record::json() const {
  std::string out = "{\"digest\":";
  quote(out, digest);
  out += ",\"order\":{\"process\":";
  quote(out, order.process);
  out += ",\"sequence\":" + std::to_string(order.sequence) + "},\"parameters\":";
  texts(out, parameters);
  out += ",\"placements\":[";
  for (std::size_t i = 0; i < placements.size(); ++i) {
    if (i) out += ',';
    out += '{';
    bool first = true;
    for (const auto& [k, v] : placements[i]) {
      if (!first) out += ',';
      first = false;
      quote(out, k);
      out += ':';
      if (v) {
        quote(out, *v);
      } else {
        out += "null";
      }
    }
    out += '}';
  }
  out += "],\"readAt\":";
  num::fmt_f64_shortest(out, readAt);
  return out + "}";
}

std::expected<Record, std::string> Record::read(std::string_view json) {
  auto m = object_of(json);
  if (!m) return std::unexpected(m.error());
  auto missing = [] { return std::unexpected(std::string(kMissing)); };
  Record r;
  auto params = m->find("parameters");
  auto digest = m->find("digest");
  auto read_at = m->find("readAt");
  auto order = m->find("order");
  auto placements = m->find("placements");
  if (!params || !digest || !digest->string() || !read_at || !read_at->number() || !order || !order->object() ||
      !placements || !placements->array())
    return missing();
  auto p = string_list(*params);
  if (!p) return missing();
  r.parameters = std::move(*p);
  r.digest = *digest->string();
  r.readAt = *read_at->number();
  auto process = order->object()->find("process");
  auto sequence = order->object()->find("sequence");
  if (!process || !process->string() || !sequence || !sequence->number()) return missing();
  double seq = *sequence->number();
  if (!(seq >= 0 && seq < 18446744073709551616.0) || seq != std::trunc(seq)) return missing();
  r.order = {*process->string(), static_cast<std::uint64_t>(seq)};
  for (const auto& e : *placements->array()) {
    auto pm = e.object();
    if (!pm) return missing();
    Placement placement;
    for (const auto& [k, v] : *pm) {
      if (v.is_null()) {
        placement[k] = std::nullopt;
      } else if (v.string()) {
        placement[k] = *v.string();
      } else {
        return missing();
      }
    }
    r.placements.push_back(std::move(placement));
  }
  return r;
}

bool Record::operator==(const Record& o) const { return json() == o.json(); }

}  // namespace widget_placement
}  // namespace front::core
