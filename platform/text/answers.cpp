#include "platform/text/answers.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace platform::text {

std::uint64_t width_token(double width) {
  if (width == -2.0) return kMinContentToken;
  if (width < 0) return kMaxContentToken;
  const float f = float(width);
  if (f == 0.0f) return 0;
  return std::bit_cast<std::uint64_t>(double(f));
}

namespace {

struct KeyWriter {
  std::string& out;
  void i32(std::int64_t v) {
    const auto u = std::uint32_t(std::uint64_t(v));
    const char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
    out.append(b, 4);
  }
  void f(double v) {
    const double d = double(float(v));
    char b[8];
    std::memcpy(b, &d, 8);
    out.append(b, 8);
  }
  void u8(unsigned v) { out.push_back(char(v)); }
  void raw_f32(float v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
  }
  void style(const Run& r) {
    f(r.size);
    i32(r.weight);
    i32(r.family);
    u8(r.italic);
    u8(r.line_height.has_value());
    f(r.line_height.value_or(0));
    f(r.letter_spacing);
    i32(r.numeric);
    i32(r.ligatures);
    f(r.stretch);
    i32(std::int64_t(r.variations.size()));
    for (const auto& a : r.variations) {
      char b[4];
      std::memcpy(b, &a.tag, 4);
      out.append(b, 4);
      raw_f32(a.value);
    }
    i32(std::int64_t(r.features.size()));
    for (const auto& ft : r.features) {
      out += ft.tag;
      i32(ft.value);
    }
  }
};

}  // namespace

std::string answer_key(const Spec& spec) {
  std::string out;
  KeyWriter w{out};
  w.i32(std::int64_t(spec.runs.size()));
  for (const auto& r : spec.runs) {
    w.i32(std::int64_t(r.text.size()));
    out += r.text;
    w.style(r);
    if (r.box) {
      w.u8(3);
      w.f(r.box->width);
      w.f(r.box->height);
      w.i32(r.box->align);
      w.f(r.box->shift);
    }
    if (float(r.inline_start) != 0 || float(r.inline_end) != 0) {
      w.u8(4);
      w.f(r.inline_start);
      w.f(r.inline_end);
    }
    const auto& e = r.clone_edges;
    if (float(e.start) != 0 || float(e.end) != 0 || float(e.join_start) != 0 ||
        float(e.join_end) != 0) {
      w.u8(5);
      w.f(e.start);
      w.f(e.end);
      w.f(e.join_start);
      w.f(e.join_end);
    }
  }
  if (spec.strut) {
    w.u8(1);
    w.style(*spec.strut);
  } else {
    w.u8(0);
  }
  w.i32(spec.align);
  w.i32(spec.line_clamp);
  w.i32(spec.overflow_wrap);
  w.i32(spec.direction);
  w.i32(spec.white_space);
  w.raw_f32(float(spec.text_indent));
  w.i32(spec.hyphens);
  if (spec.hyphens == 2) out += spec.language;
  w.u8(unsigned(spec.text_box_trim) & 0xFF);
  w.u8(unsigned(spec.text_box_over) & 0xFF);
  w.u8(unsigned(spec.text_box_under) & 0xFF);
  w.u8(spec.balance);
  w.i32(std::int64_t(spec.emergency_breaks.size()));
  for (auto b : spec.emergency_breaks) w.i32(b);
  if (spec.text_kit_lines) w.u8(1);
  return out;
}

std::int64_t TextAnswers::line_charge(const std::optional<std::size_t>& lines) {
  return lines ? 64 + 24 * std::int64_t(*lines) : 0;
}

TextAnswers::Recency::iterator TextAnswers::find(std::string_view key) {
  const auto it = index_.find(key);
  return it == index_.end() ? recency_.end() : it->second;
}

void TextAnswers::touch(Recency::iterator it) {
  recency_.splice(recency_.end(), recency_, it);
}

void TextAnswers::offer(std::string_view key, std::uint64_t bits, LoramMetrics metrics,
                        std::optional<std::size_t> line_count) {
  std::lock_guard guard(lock_);
  if (limit_ <= 0) return;
  auto it = find(key);
  if (it != recency_.end()) {
    touch(it);
    for (const auto& o : it->offers)
      if (o.bits == bits) return;
  } else {
    Entry entry;
    entry.key.assign(key);
    entry.bytes = std::int64_t((key.size() + 15) / 16 * 16) + 200;
    recency_.push_back(std::move(entry));
    it = std::prev(recency_.end());
    index_.emplace(std::string_view(it->key), it);
    stats_.paragraphs += 1;
    stats_.bytes += it->bytes;
  }
  Entry& e = *it;
  const Offer offer{bits, metrics, line_count};
  const std::int64_t cost = line_charge(line_count);
  std::int64_t charge = 0;
  if (e.offers.size() < kOffersPerEntry) {
    const std::size_t before = e.offers.capacity();
    e.offers.push_back(offer);
    charge = 80 * std::int64_t(e.offers.capacity() - before) + cost;
    stats_.offers += 1;
  } else {
    charge = cost - line_charge(e.offers[e.next].lines);
    e.offers[e.next] = offer;
    e.next = (e.next + 1) % kOffersPerEntry;
  }
  e.bytes += charge;
  stats_.bytes += charge;
  // Evict the least recently used paragraphs until the budget holds again;
  // the entry just stored to stays, even when it alone is over the limit.
  while (stats_.bytes > limit_ && !recency_.empty() && recency_.begin() != it) {
    auto oldest = recency_.begin();
    index_.erase(std::string_view(oldest->key));
    stats_.paragraphs -= 1;
    stats_.offers -= std::int64_t(oldest->offers.size());
    stats_.bytes -= oldest->bytes;
    recency_.erase(oldest);
  }
}

bool TextAnswers::contains(std::string_view key, std::uint64_t bits) {
  std::lock_guard guard(lock_);
  auto it = find(key);
  if (it == recency_.end()) return false;
  for (const auto& o : it->offers)
    if (o.bits == bits) {
      touch(it);
      return true;
    }
  return false;
}

std::optional<LoramMetrics> TextAnswers::metrics(std::string_view key, std::uint64_t bits,
                                                 std::optional<double> range_width,
                                                 bool unbounded_only) {
  std::lock_guard guard(lock_);
  auto it = find(key);
  if (it == recency_.end()) return std::nullopt;
  for (const auto& o : it->offers)
    if (o.bits == bits) {
      touch(it);
      return o.metrics;
    }
  if (!range_width || !(*range_width > 0) || !std::isfinite(*range_width)) return std::nullopt;
  const double x = *range_width;
  for (const auto& o : it->offers) {
    if (unbounded_only && o.bits != kMaxContentToken) continue;
    if (x < o.metrics.width || o.bits == kMinContentToken) continue;
    const double w = std::bit_cast<double>(o.bits);
    const bool covers = o.bits == kMaxContentToken || (std::isfinite(w) && x <= w);
    if (covers) {
      touch(it);
      return o.metrics;
    }
  }
  return std::nullopt;
}

void TextAnswers::remove_all() {
  std::lock_guard guard(lock_);
  index_.clear();
  recency_.clear();
  stats_ = {};
}

TextAnswers::Stats TextAnswers::stats() const {
  std::lock_guard guard(lock_);
  return stats_;
}

}  // namespace platform::text
