#include "runner/turn/live_time.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <unicode/uchar.h>

#include <fmt/format.h>

#include "base/utf.h"
#include "runner/vm/json_text.h"

namespace runner {
namespace {

using namespace live_props;

constexpr std::array<std::uint16_t, 6> kWatched{kType, kSemanticTag, kDatetime, kTimeFormat, kStart, kEnd};

bool watched(std::uint16_t p) { return std::find(kWatched.begin(), kWatched.end(), p) != kWatched.end(); }

bool same_prop(const PropValue& a, const PropValue& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a)) return *x == std::get<double>(b);
  return a == b;
}

const PropValue* prop_of(const LiveTimeRecord& r, std::uint16_t p) {
  for (const auto& [id, v] : r.props)
    if (id == p) return &v;
  return nullptr;
}

bool prop_text_is(const LiveTimeRecord& r, std::uint16_t p, std::string_view text) {
  const PropValue* v = prop_of(r, p);
  const PropText* t = v ? std::get_if<PropText>(v) : nullptr;
  return t && t->view() == text;
}

std::optional<double> instant_prop(const LiveTimeRecord& r, std::uint16_t p) {
  const PropValue* v = prop_of(r, p);
  const double* d = v ? std::get_if<double>(v) : nullptr;
  if (!d || !(*d >= kEarliestInstant && *d <= kLatestInstant)) return std::nullopt;
  return *d;
}

std::string number_text(double v) { return json_number_text(v); }

double phase(double x, double u) {
  double r = std::fmod(x, u);
  return r < 0 ? r + u : r;
}

std::uint32_t digit_count(double v) {
  std::uint32_t n = 1;
  while (v >= 10) {
    v = std::floor(v / 10);
    ++n;
  }
  return n;
}

std::uint32_t hour_digits_for(double seconds) { return seconds < 3600 ? 0 : digit_count(std::floor(seconds / 3600)); }

bool is_numeric_char(char32_t c) {
  if (c >= U'0' && c <= U'9') return true;
  return c >= 0xB2 && u_getNumericValue(static_cast<UChar32>(c)) != U_NO_NUMERIC_VALUE;
}

std::optional<char32_t> last_numeric(std::string_view text) {
  std::optional<char32_t> last;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = base::decode_utf8(text, pos);
    if (is_numeric_char(c)) last = c;
  }
  return last;
}

struct Emitter {
  std::vector<ViewOp>& ops;
  std::uint32_t node;
  void prop(std::optional<std::string>& last, std::uint16_t key, std::optional<std::string> next) {
    if (last == next) return;
    if (!next)
      ops.push_back(ClearProp{key, node});
    else
      ops.push_back(SetProp{key, node, PropText(*next)});
    last = std::move(next);
  }
};

class Refresher {
 public:
  Refresher(LiveTimeHost& host, const LiveTimePlace& place, double clock)
      : host_(host), place_(place), clock_(clock), now_(clock + place.epoch_at_zero) {}

  void refresh(std::uint32_t node, LiveTimeRecord& r, std::vector<ViewOp>& ops, const std::string& place_key) {
    r.place_key = place_key;
    Emitter emit{ops, node};
    if (prop_text_is(r, kSemanticTag, "time"))
      time_element(r, emit);
    else
      progress_element(node, r, emit);
  }

 private:
  TimeFormatRequest request(std::string format, double datetime, double reference) const {
    return {std::move(format), place_.locale, place_.time_zone, datetime, reference, place_.utc_offset};
  }

  void clear(LiveTimeRecord& r, Emitter& emit) {
    r.due.reset();
    r.reservation_key.clear();
    emit.prop(r.reservation, kTextReservation, std::nullopt);
    emit.prop(r.text, kText, std::nullopt);
  }

  void time_element(LiveTimeRecord& r, Emitter& emit) {
    std::optional<double> datetime = instant_prop(r, kDatetime);
    if (!datetime) return clear(r, emit);
    const PropValue* fv = prop_of(r, kTimeFormat);
    const PropText* ft = fv ? std::get_if<PropText>(fv) : nullptr;
    std::string format = ft ? std::string(ft->view()) : std::string("date-medium");
    double dt = *datetime;
    double reference = format == "relative" ? dt - std::ceil((dt - now_) / 60000) * 60000 : now_;
    TimeFormatRequest own = request(format, dt, reference);
    std::optional<std::string> text = host_.format_time(own);
    if (!text) return clear(r, emit);
    reservation(r, emit, format, own);
    r.due = due_of(format, dt);
    emit.prop(r.text, kText, std::move(text));
  }

  void reservation(LiveTimeRecord& r, Emitter& emit, const std::string& format, const TimeFormatRequest& own) {
    std::string key = fmt::format("{}/{}/{}/{}/{}/{}/", number_text(own.datetime), format, place_.locale,
                                  place_.time_zone, number_text(place_.utc_offset), number_text(place_.epoch_at_zero));
    double span = own.datetime - own.reference;
    double seconds = format == "countdown" ? std::ceil(std::max(span, 0.0) / 1000) : std::floor(std::fabs(span) / 1000);
    std::uint32_t current = hour_digits_for(seconds);
    if (!r.reservation_key.starts_with(key)) r.hour_digits = current;
    if (format == "timer") r.hour_digits = std::max(r.hour_digits, current);
    std::string full = key + "/" + std::to_string(r.hour_digits);
    if (full == r.reservation_key) return;
    std::string text;
    if (format == "timer") {
      double sample_ref = seconds < 3600 ? 3600000 : std::pow(10.0, digit_count(std::floor(seconds / 3600))) * 3600000;
      text = digit_variants(host_.format_time(request("timer", 0, sample_ref)));
    } else if (format == "countdown") {
      text = digit_variants(host_.format_time(own));
    } else if (format == "relative") {
      std::vector<std::string> lines;
      for (double ref : {-3599000.0, 3599000.0}) {
        auto req = request("relative-reservation", 0, ref);
        auto s = host_.format_time(req);
        if (!s) s = host_.format_time_builtin(req);
        if (s) lines.push_back(std::move(*s));
      }
      for (double m : {59.0, 1380.0, 41760.0, 475200.0, 5254948800.0})
        for (double sign : {-1.0, 1.0})
          if (auto s = host_.format_time(request("relative", 0, sign * m * 60000))) lines.push_back(std::move(*s));
      for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    } else {
      text = host_.format_time(own).value_or(std::string());
    }
    emit.prop(r.reservation, kTextReservation, std::move(text));
    r.reservation_key = std::move(full);
  }

  std::string digit_variants(std::optional<std::string> sample) {
    if (!sample) return {};
    std::array<char32_t, 10> digits{};
    for (int k = 0; k < 10; ++k) {
      auto t = host_.format_time(request("timer", 0, k * 1000.0));
      auto d = t ? last_numeric(*t) : std::nullopt;
      if (!d) return *sample;
      digits[k] = *d;
    }
    std::set<char32_t> distinct(digits.begin(), digits.end());
    if (distinct.size() != 10) return *sample;
    std::string out;
    for (int k = 0; k < 10; ++k) {
      for (std::size_t pos = 0; pos < sample->size();) {
        char32_t c = base::decode_utf8(*sample, pos);
        base::append_utf8(out, distinct.contains(c) ? digits[k] : c);
      }
      out += '\n';
    }
    return out + *sample;
  }

  std::optional<double> due_of(const std::string& format, double dt) const {
    if (format == "timer" || (format == "countdown" && now_ < dt)) return clock_ + 1000 - phase(now_ - dt, 1000);
    if (format != "relative") return std::nullopt;
    double a = std::ceil((dt - now_) / 60000);
    auto shown = relative_unit(a);
    std::uint32_t lo = 1, hi = 525600;
    while (lo < hi) {
      std::uint32_t mid = (lo + hi) / 2;
      if (relative_unit(a - mid) == shown)
        lo = mid + 1;
      else
        hi = mid;
    }
    return clock_ + 60000 - phase(now_ - dt, 60000) + 60000.0 * (lo - 1);
  }

  void progress_element(std::uint32_t node, LiveTimeRecord& r, Emitter& emit) {
    std::optional<double> start = instant_prop(r, kStart);
    std::optional<double> end = start ? instant_prop(r, kEnd) : std::nullopt;
    if (start && end && *start < *end) {
      for (auto [key, v] : {std::pair{kStart, *start}, std::pair{kEnd, *end}}) {
        auto held = host_.holds_node(node) ? host_.document_prop(node, key) : std::nullopt;
        const double* d = held ? std::get_if<double>(&*held) : nullptr;
        if (!d || *d != v) emit.ops.push_back(SetProp{key, node, v});
      }
      double fraction = std::clamp((now_ - *start) / (*end - *start), 0.0, 1.0);
      emit.prop(r.value_text, kValue, number_text(fraction));
      auto max = host_.holds_node(node) ? host_.document_prop(node, kMax) : std::nullopt;
      const PropText* mt = max ? std::get_if<PropText>(&*max) : nullptr;
      if (!mt || mt->view() != "1") emit.ops.push_back(SetProp{kMax, node, PropText("1")});
      if (now_ >= *end)
        r.due.reset();
      else if (now_ < *start)
        r.due = *start - place_.epoch_at_zero;
      else
        r.due = std::min(clock_ + 1000 - phase(now_ - *start, 1000), *end - place_.epoch_at_zero);
      return;
    }
    if (prop_of(r, kStart) || prop_of(r, kEnd)) {
      emit.ops.push_back(ClearProp{kStart, node});
      emit.ops.push_back(ClearProp{kEnd, node});
    }
    if (r.value_text) {
      emit.prop(r.value_text, kValue, std::nullopt);
      emit.ops.push_back(ClearProp{kMax, node});
    }
    r.due.reset();
  }

  LiveTimeHost& host_;
  const LiveTimePlace& place_;
  double clock_;
  double now_;
};

}  // namespace

std::pair<int, double> relative_unit(double minutes) {
  double m = std::fabs(minutes);
  int unit = m < 60 ? 0 : m < 1440 ? 1 : m < 43200 ? 2 : m < 525600 ? 3 : 4;
  static constexpr std::array<double, 5> kSize{1, 60, 1440, 43200, 525600};
  return {unit, std::round(minutes / kSize[unit])};
}

std::string live_place_key(const LiveTimePlace& place) {
  return fmt::format("{}/{}/{}/{}", number_text(place.epoch_at_zero), number_text(place.utc_offset), place.locale,
                     place.time_zone);
}

std::optional<double> earliest_live_time_due(const LiveTimeRegistry& registry) {
  std::optional<double> best;
  for (const auto& [node, r] : registry)
    if (r.due && (!best || *r.due < *best)) best = r.due;
  return best;
}

LiveTimeUndo update_live_times(LiveTimeRegistry& registry, LiveTimeHost& host, const LiveTimePlace& place,
                               double clock, std::vector<ViewOp>& ops) {
  LiveTimeUndo undo;
  auto note = [&](std::uint32_t node) {
    if (undo.contains(node)) return;
    auto it = registry.find(node);
    undo.emplace(node, it == registry.end() ? std::nullopt : std::optional<LiveTimeRecord>(it->second));
  };
  std::set<std::uint32_t> touched;
  const std::size_t given = ops.size();
  for (std::size_t i = 0; i < given; ++i) {
    const ViewOp& op = ops[i];
    if (const auto* d = std::get_if<DestroyView>(&op)) {
      if (host.holds_node(d->id))
        for (std::uint32_t n : host.subtree(d->id))
          if (n != d->id && !host.declared_subtree(n) && registry.contains(n)) {
            note(n);
            registry.erase(n);
            touched.erase(n);
          }
      if (registry.contains(d->id)) {
        note(d->id);
        registry.erase(d->id);
      }
      touched.erase(d->id);
    } else if (const auto* s = std::get_if<SetProp>(&op)) {
      if (!watched(s->key)) continue;
      auto it = registry.find(s->id);
      if (it != registry.end()) {
        const PropValue* old = prop_of(it->second, s->key);
        if (old && same_prop(*old, s->value)) continue;
      }
      note(s->id);
      auto& props = registry[s->id].props;
      auto at = std::lower_bound(props.begin(), props.end(), s->key, [](const auto& e, std::uint16_t k) { return e.first < k; });
      if (at != props.end() && at->first == s->key)
        at->second = s->value;
      else
        props.insert(at, {s->key, s->value});
      touched.insert(s->id);
    } else if (const auto* c = std::get_if<ClearProp>(&op)) {
      auto it = registry.find(c->id);
      if (it == registry.end() || !prop_of(it->second, c->key)) continue;
      note(c->id);
      std::erase_if(it->second.props, [&](const auto& e) { return e.first == c->key; });
      touched.insert(c->id);
    }
  }
  for (std::uint32_t n : touched) {
    auto it = registry.find(n);
    if (it == registry.end()) continue;
    if (!prop_text_is(it->second, kSemanticTag, "time") && !prop_text_is(it->second, kType, "progress")) {
      note(n);
      registry.erase(it);
    }
  }
  std::string place_key = live_place_key(place);
  std::vector<std::uint32_t> chosen;
  for (const auto& [n, r] : registry)
    if (touched.contains(n) || r.place_key != place_key || (r.due && *r.due <= clock)) chosen.push_back(n);
  Refresher refresher(host, place, clock);
  for (std::uint32_t n : chosen) {
    note(n);
    refresher.refresh(n, registry.at(n), ops, place_key);
  }
  return undo;
}

std::expected<LiveTimeRefresh, std::string> refresh_live_times(LiveTimeRegistry& registry, LiveTimeHost& host,
                                                               const LiveTimePlace& place, double clock) {
  std::vector<ViewOp> ops;
  LiveTimeUndo undo = update_live_times(registry, host, place, clock, ops);
  if (ops.empty()) return LiveTimeRefresh::NothingToCommit;
  auto committed = host.commit(std::move(ops));
  if (!committed) {
    for (auto& [node, record] : undo) {
      if (record)
        registry[node] = std::move(*record);
      else
        registry.erase(node);
    }
    return std::unexpected(committed.error());
  }
  return LiveTimeRefresh::Committed;
}

}  // namespace runner
