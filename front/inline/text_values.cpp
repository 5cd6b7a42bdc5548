#include "front/inline/text_values.h"

#include <bit>
#include <random>

#include "base/utf.h"

namespace front::inline_text {
namespace {

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

std::uint64_t process_seed() {
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  return seed;
}

void feed_run_geometry(TextHasher& h, const platform::text::Run& run) {
  h.feed_double(run.size);
  h.feed(static_cast<std::uint64_t>(run.weight));
  h.feed(static_cast<std::uint64_t>(run.family));
  h.feed_bool(run.italic);
  h.feed_bool(run.line_height.has_value());
  if (run.line_height) h.feed_double(*run.line_height);
  h.feed_double(run.letter_spacing);
  h.feed(static_cast<std::uint64_t>(run.numeric));
  h.feed(static_cast<std::uint64_t>(run.ligatures));
  h.feed_double(run.stretch);
  h.feed(run.variations.size());
  for (const auto& axis : run.variations) {
    h.feed(axis.tag);
    h.feed_double(axis.value);
  }
  h.feed(run.features.size());
  for (const auto& feature : run.features) {
    h.feed_bytes(feature.tag);
    h.feed(feature.value);
  }
  if (run.box) {
    h.feed_double(run.box->width);
    h.feed_double(run.box->height);
    h.feed(run.box->align);
    h.feed_double(run.box->shift);
  }
  if (run.inline_start != 0 || run.inline_end != 0) {
    h.feed_double(static_cast<float>(run.inline_start));
    h.feed_double(static_cast<float>(run.inline_end));
  }
  const auto& e = run.clone_edges;
  if (e.start != 0 || e.end != 0 || e.join_start != 0 || e.join_end != 0) {
    for (double v : {e.start, e.end, e.join_start, e.join_end}) h.feed_double(static_cast<float>(v));
  }
}

void feed_stroke(TextHasher& h, const platform::text::DecorationStroke& s) {
  h.feed(static_cast<std::uint64_t>(s.style));
  h.feed_optional_doubles(s.color);
  using Thickness = platform::text::TextDecorationThickness::Kind;
  h.feed(static_cast<std::uint64_t>(s.thickness.kind));
  if (s.thickness.kind == Thickness::points || s.thickness.kind == Thickness::percent)
    h.feed_double(s.thickness.value);
  h.feed_double(s.font_size);
  h.feed(static_cast<std::uint64_t>(static_cast<std::int64_t>(s.box_id)));
}

// Fed as its equality compares it: a thickness or offset value only where
// its kind keeps one.
void feed_decoration(TextHasher& h, const platform::text::RunDecoration& d) {
  feed_stroke(h, d.own);
  using Offset = platform::text::TextUnderlineOffset::Kind;
  h.feed(static_cast<std::uint64_t>(d.underline_offset.kind));
  if (d.underline_offset.kind == Offset::fixed) {
    h.feed_double(d.underline_offset.px);
    h.feed_double(d.underline_offset.pct);
  } else if (d.underline_offset.kind == Offset::calc) {
    h.feed_bytes(d.underline_offset.calc.text);
  }
  h.feed_bool(d.underline.has_value());
  if (d.underline) feed_stroke(h, *d.underline);
  h.feed_bool(d.strike.has_value());
  if (d.strike) feed_stroke(h, *d.strike);
}

void feed_opacities(TextHasher& h, const std::vector<InlineOpacity>& list) {
  h.feed(list.size());
  for (const auto& o : list) {
    h.feed(o.box);
    h.feed_double(o.alpha);
  }
}

std::int64_t list_bytes(const std::optional<std::vector<double>>& list) {
  return list ? 8 * static_cast<std::int64_t>(list->size()) : 0;
}

}  // namespace

TextHasher::TextHasher() : state_(process_seed()) {}
void TextHasher::feed(std::uint64_t v) { state_ = mix(state_ ^ mix(v + 0x9e3779b97f4a7c15ULL)); }
void TextHasher::feed_double(double d) { feed(d == 0 ? 0 : std::bit_cast<std::uint64_t>(d)); }
void TextHasher::feed_bytes(std::string_view bytes) {
  feed(bytes.size());
  std::uint64_t word = 0;
  std::size_t n = 0;
  for (unsigned char c : bytes) {
    word = (word << 8) | c;
    if (++n == 8) {
      feed(word);
      word = 0;
      n = 0;
    }
  }
  if (n) feed(word);
}
void TextHasher::feed_doubles(const std::vector<double>& list) {
  feed(list.size());
  for (double d : list) feed_double(d);
}
void TextHasher::feed_optional_doubles(const std::optional<std::vector<double>>& list) {
  feed_bool(list.has_value());
  if (list) feed_doubles(*list);
}
std::size_t TextHasher::finish() const { return static_cast<std::size_t>(mix(state_)); }

std::uint64_t width_bits(double width) { return width == 0 ? 0 : std::bit_cast<std::uint64_t>(width); }

// ---- Paint ------------------------------------------------------------------

bool TextPaintInline::operator==(const TextPaintInline& o) const {
  // Colour lists compare as numbers, so +0 equals -0.
  return hidden == o.hidden && fixed_ink == o.fixed_ink && color == o.color && decoration == o.decoration &&
         href == o.href && decoration_spec == o.decoration_spec && background == o.background &&
         opacity == o.opacity && background_opacity == o.background_opacity && background_box == o.background_box &&
         background_radii == o.background_radii && background_reach == o.background_reach && border == o.border &&
         box_decoration_break_clone == o.box_decoration_break_clone && clone_reaches == o.clone_reaches &&
         shadow == o.shadow && stroke == o.stroke;
}

void TextPaintInline::hash(TextHasher& h) const {
  h.feed_bool(hidden);
  h.feed_bool(fixed_ink);
  h.feed_optional_doubles(color);
  h.feed_bytes(decoration);
  h.feed_bytes(href);
  feed_decoration(h, decoration_spec);
  h.feed_optional_doubles(background);
  feed_opacities(h, opacity);
  feed_opacities(h, background_opacity);
  h.feed(background_box);
  h.feed(background_radii.size());
  for (const auto& r : background_radii) {
    h.feed_double(r.px);
    h.feed_double(r.pct);
    h.feed_bool(r.calc != nullptr);
  }
  h.feed(4);
  for (double d : background_reach) h.feed_double(d);
  h.feed_bool(border.has_value());
  if (border) {
    h.feed_doubles(border->widths);
    h.feed(border->colors.size());
    for (const auto& c : border->colors) h.feed_doubles(c);
    h.feed(border->styles.size());
    for (const auto& st : border->styles) h.feed_bytes(st);
  }
  h.feed_bool(box_decoration_break_clone);
  h.feed(clone_reaches.size());
  for (const auto& r : clone_reaches) {
    h.feed(r.box);
    for (double d : {r.start, r.end, r.join_start, r.join_end}) h.feed_double(d);
  }
  h.feed_optional_doubles(shadow);
  h.feed_optional_doubles(stroke);
}

std::int64_t TextPaintInline::owned_bytes() const {
  std::int64_t strokes = list_bytes(decoration_spec.own.color);
  if (decoration_spec.underline) strokes += list_bytes(decoration_spec.underline->color);
  if (decoration_spec.strike) strokes += list_bytes(decoration_spec.strike->color);
  return 392 + list_bytes(color) + strokes + static_cast<std::int64_t>(decoration.size() + href.size());
}

bool TextPaint::operator==(const TextPaint& o) const {
  return color == o.color && runs == o.runs && clamp == o.clamp && ellipsis == o.ellipsis &&
         antialiased == o.antialiased;
}

void TextPaint::hash(TextHasher& h) const {
  h.feed_doubles(color);
  h.feed(runs.size());
  for (const auto& r : runs) r.hash(h);
  h.feed_bool(clamp.has_value());
  if (clamp) clamp->hash(h);
  h.feed_bool(ellipsis);
  h.feed_bool(antialiased);
}

std::int64_t TextPaint::key_bytes() const {
  std::int64_t bytes = static_cast<std::int64_t>(sizeof(TextPaint)) + 8 * static_cast<std::int64_t>(color.size());
  for (const auto& r : runs) bytes += r.owned_bytes();
  if (clamp) bytes += clamp->owned_bytes();
  return bytes;
}

// ---- Identities ---------------------------------------------------------------

Spec stripping_paint(const Spec& spec) {
  Spec g = spec;
  g.color = {0, 0, 0, 255};
  g.ellipsis = false;
  g.antialiased = false;
  g.source = {};
  if (g.strut) g.strut->text.clear();
  return g;
}

std::size_t geometry_hash(const Spec& g) {
  TextHasher h;
  h.feed(g.runs.size());
  for (const auto& run : g.runs) {
    h.feed_bytes(run.text);
    feed_run_geometry(h, run);
  }
  h.feed_bool(g.strut.has_value());
  if (g.strut) feed_run_geometry(h, *g.strut);
  for (int v : {g.align, g.line_clamp, g.overflow_wrap, g.direction}) h.feed(static_cast<std::uint64_t>(v));
  h.feed_bool(g.natural);
  h.feed(static_cast<std::uint64_t>(g.white_space));
  h.feed_double(g.text_indent);
  h.feed(static_cast<std::uint64_t>(g.hyphens));
  if (g.hyphens == 2) h.feed_bytes(g.language);
  if (!g.emergency_breaks.empty()) {
    h.feed(g.emergency_breaks.size());
    for (auto b : g.emergency_breaks) h.feed(static_cast<std::uint64_t>(b));
  }
  for (int v : {g.text_box_trim, g.text_box_over, g.text_box_under}) h.feed(static_cast<std::uint64_t>(v));
  h.feed_bool(g.balance);
  if (g.text_kit_lines) h.feed_bool(true);
  return h.finish();
}

TextIdentity::RunCounts TextIdentity::count_runs(const Spec& g) {
  RunCounts c;
  c.ends.reserve(g.runs.size());
  for (const auto& run : g.runs) {
    c.utf8 += static_cast<std::int64_t>(run.text.size());
    c.utf16 += static_cast<std::int64_t>(base::utf16_length(run.text));
    c.ends.push_back(c.utf16);
  }
  return c;
}

TextIdentity::TextIdentity(Spec g, std::shared_ptr<const TextCatalogIdentity> cat)
    : TextIdentity(std::move(g), std::move(cat), count_runs(g)) {}

TextIdentity::TextIdentity(Spec&& g, std::shared_ptr<const TextCatalogIdentity> cat, RunCounts c)
    : geometry(std::move(g)),
      token(std::make_shared<const TextIdentityToken>()),
      catalog(std::move(cat)),
      utf8_bytes(c.utf8),
      utf16_count(c.utf16),
      run_ends(std::move(c.ends)) {}

Spec TextIdentity::spec(const TextPaint& paint) const {
  Spec s = geometry;
  s.color = paint.color;
  s.ellipsis = paint.ellipsis;
  s.antialiased = paint.antialiased;
  return s;
}

// ---- Keys ---------------------------------------------------------------------

TextShapeKey TextShapeKey::make(const TextIdentity& identity, TextPaint paint) {
  TextShapeKey key;
  key.token = identity.token;
  key.paint = std::make_shared<const TextPaint>(std::move(paint));
  TextHasher h;
  h.feed(reinterpret_cast<std::uintptr_t>(key.token.get()));
  key.paint->hash(h);
  key.cached_hash = h.finish();
  return key;
}

bool TextShapeKey::operator==(const TextShapeKey& o) const {
  if (cached_hash != o.cached_hash || token != o.token) return false;
  if (paint == o.paint) return true;
  if (!paint || !o.paint) return false;
  return *paint == *o.paint;
}

std::size_t TextEntryKeyHash::operator()(const TextEntryKey& key) const {
  TextHasher h;
  h.feed(key.index());
  if (const auto* p = std::get_if<TextParagraphKey>(&key)) {
    h.feed(p->shape.cached_hash);
    h.feed(p->width_bits);
  } else if (const auto* s = std::get_if<TextShapeKey>(&key)) {
    h.feed(s->cached_hash);
  } else {
    const auto& k = std::get<TextScalarKey>(key);
    h.feed(reinterpret_cast<std::uintptr_t>(k.token.get()));
    h.feed(static_cast<std::uint64_t>(k.kind.which));
    if (k.kind.which == TextScalarCase::definite) h.feed(k.kind.width_bits);
  }
  return h.finish();
}

std::size_t TextGeometryKeyHash::operator()(const TextGeometryKey& key) const {
  TextHasher h;
  h.feed(reinterpret_cast<std::uintptr_t>(key.token));
  h.feed(key.width_bits);
  return h.finish();
}

// ---- Values -------------------------------------------------------------------

TextShape::TextShape(TextShapeKey k, std::shared_ptr<const TextIdentity> id,
                     std::shared_ptr<const platform::text::ShapedText> s)
    : key(std::move(k)), identity(std::move(id)), spec(identity->spec(*key.paint)), shaped(std::move(s)) {}

std::int64_t TextShape::owned_payload_bytes() const {
  std::int64_t bytes = line_break_boundaries ? 8 * static_cast<std::int64_t>(line_break_boundaries->size()) : 0;
  if (flow) bytes += 4 * flow->advances + flow->runtime_bytes;
  bytes += 656 * static_cast<std::int64_t>(spec.runs.size());
  bytes += 8 * static_cast<std::int64_t>(key.paint->color.size());
  for (const auto& r : key.paint->runs) bytes += r.owned_bytes();
  return bytes;
}

std::int64_t TextShape::opaque_estimate_bytes() const {
  std::int64_t bytes = 32 * identity->utf16_count + 512 * static_cast<std::int64_t>(spec.runs.size());
  if (flow) bytes += 64 * identity->utf16_count + 256;
  return bytes;
}

}  // namespace front::inline_text
