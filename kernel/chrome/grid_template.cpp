#include "kernel/chrome/grid_template.h"

#include <cmath>

#include "kernel/chrome/admission.h"
#include "kernel/style/calc_parse.h"
#include "kernel/style/numbers.h"

namespace kernel::chrome {

namespace {

bool breadth_finite(const TrackBreadth& b) {
  return b.kind == TrackBreadth::Calc || b.kind == TrackBreadth::Auto || b.kind == TrackBreadth::MinContent ||
         b.kind == TrackBreadth::MaxContent || std::isfinite(b.value);
}

bool size_finite(const TrackSize& s) {
  return breadth_finite(s.min) && (s.form != TrackSize::MinMax || breadth_finite(s.max));
}

bool breadth_admitted(const TrackBreadth& b) {
  if (!breadth_finite(b)) return false;
  switch (b.kind) {
    case TrackBreadth::Length:
    case TrackBreadth::Percent:
    case TrackBreadth::Flex:
      return !(b.value < 0);  // negative zero passes
    case TrackBreadth::Calc:
      return b.calc && !style::calc_uses_container_units(b.calc);
    default:
      return true;
  }
}

bool size_admitted(const TrackSize& s) {
  switch (s.form) {
    case TrackSize::Single:
      return breadth_admitted(s.min);
    case TrackSize::MinMax:
      return breadth_admitted(s.min) && breadth_admitted(s.max);
    case TrackSize::FitContent:
      // The limit is a length or a percentage.
      return (s.min.kind == TrackBreadth::Length || s.min.kind == TrackBreadth::Percent ||
              s.min.kind == TrackBreadth::Calc) &&
             breadth_admitted(s.min);
  }
  return false;
}

bool fixed_breadth(const TrackBreadth& b) {
  return b.kind == TrackBreadth::Length || b.kind == TrackBreadth::Percent || b.kind == TrackBreadth::Calc;
}

bool fixed_size(const TrackSize& s) {
  switch (s.form) {
    case TrackSize::Single:
      return fixed_breadth(s.min);
    case TrackSize::MinMax:
      return fixed_breadth(s.min) || fixed_breadth(s.max);
    case TrackSize::FitContent:
      return false;
  }
  return false;
}

bool names_admitted(const std::vector<LineNames>& lists) {
  for (const LineNames& names : lists)
    for (const std::string& name : names)
      if (!grid_line_name_admitted(name)) return false;
  return true;
}

bool is_none(std::string_view text) {
  if (text.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "none"[i]) return false;
  }
  return true;
}

}  // namespace

bool grid_template_finite(const GridTemplate& t) {
  for (const TrackEntry& e : t.entries) {
    if (const auto* s = std::get_if<TrackSize>(&e)) {
      if (!size_finite(*s)) return false;
    } else {
      for (const TrackSize& s : std::get<TrackRepeat>(e).tracks)
        if (!size_finite(s)) return false;
    }
  }
  return true;
}

bool grid_template_admitted(const GridTemplate& t) {
  if (t.entries.empty()) return is_none(t.text);
  if (t.line_names.size() != t.entries.size() + 1 || !names_admitted(t.line_names)) return false;
  std::uint64_t tracks = 0;
  int automatic = 0;
  bool all_fixed = true;
  for (const TrackEntry& e : t.entries) {
    if (const auto* s = std::get_if<TrackSize>(&e)) {
      if (!size_admitted(*s)) return false;
      all_fixed = all_fixed && fixed_size(*s);
      ++tracks;
    } else {
      const TrackRepeat& r = std::get<TrackRepeat>(e);
      if (r.tracks.empty() || r.line_names.size() != r.tracks.size() + 1 || !names_admitted(r.line_names))
        return false;
      if (r.kind == TrackRepeat::Count && r.count == 0) return false;
      for (const TrackSize& s : r.tracks) {
        if (!size_admitted(s)) return false;
        all_fixed = all_fixed && fixed_size(s);
      }
      if (r.kind == TrackRepeat::Count) {
        tracks += std::uint64_t{r.count} * r.tracks.size();
      } else {
        ++automatic;
        tracks += r.tracks.size();
      }
    }
    if (tracks > kMaxGridTracks) return false;
  }
  if (automatic > 1) return false;
  return automatic == 0 || all_fixed;
}

}  // namespace kernel::chrome

namespace kernel::chrome {

namespace {

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool starts_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ieq(text.substr(0, prefix.size()), prefix);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view t) {
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  return t;
}

// A reader over a template's text: line-name lists and balanced tokens.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool at_end() {
    skip();
    return pos_ >= text_.size();
  }
  bool at_names() {
    skip();
    return pos_ < text_.size() && text_[pos_] == '[';
  }
  // "[a b]": the names; none when the list is not closed or holds anything
  // but identifiers.
  std::optional<LineNames> names() {
    ++pos_;  // '['
    LineNames out;
    for (;;) {
      skip();
      if (pos_ >= text_.size()) return std::nullopt;
      if (text_[pos_] == ']') {
        ++pos_;
        return out;
      }
      std::size_t start = pos_;
      while (pos_ < text_.size() && !blank(text_[pos_]) && text_[pos_] != ']' && text_[pos_] != '[') {
        char c = text_[pos_];
        bool ident = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || static_cast<unsigned char>(c) >= 0x80;
        if (!ident) return std::nullopt;
        ++pos_;
      }
      if (pos_ == start) return std::nullopt;
      out.emplace_back(text_.substr(start, pos_ - start));
    }
  }
  // The next token: up to white space or '[' outside parentheses; none when
  // a parenthesis is not balanced.
  std::optional<std::string_view> token() {
    skip();
    std::size_t start = pos_;
    int depth = 0;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (depth == 0 && (blank(c) || c == '[' || c == ']')) break;
      if (c == '(') ++depth;
      if (c == ')' && --depth < 0) return std::nullopt;
      ++pos_;
    }
    if (depth != 0 || pos_ == start) return std::nullopt;
    return text_.substr(start, pos_ - start);
  }

 private:
  void skip() {
    while (pos_ < text_.size() && blank(text_[pos_])) ++pos_;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The inside of "name(...)" when `token` is that function.
std::optional<std::string_view> function_args(std::string_view token, std::string_view name) {
  if (!starts_ci(token, name) || token.size() < name.size() + 2 || token[name.size()] != '(' || token.back() != ')')
    return std::nullopt;
  return token.substr(name.size() + 1, token.size() - name.size() - 2);
}

// Splits at the first comma outside parentheses.
std::optional<std::pair<std::string_view, std::string_view>> split_comma(std::string_view args) {
  int depth = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == '(') ++depth;
    if (args[i] == ')') --depth;
    if (args[i] == ',' && depth == 0) return std::pair{trim(args.substr(0, i)), trim(args.substr(i + 1))};
  }
  return std::nullopt;
}

std::optional<TrackBreadth> breadth(std::string_view t) {
  t = trim(t);
  TrackBreadth b;
  if (ieq(t, "auto")) {
    b.kind = TrackBreadth::Auto;
    return b;
  }
  if (ieq(t, "min-content")) {
    b.kind = TrackBreadth::MinContent;
    return b;
  }
  if (ieq(t, "max-content")) {
    b.kind = TrackBreadth::MaxContent;
    return b;
  }
  if (starts_ci(t, "calc(") || starts_ci(t, "min(") || starts_ci(t, "max(") || starts_ci(t, "clamp(")) {
    style::CalcParsed parsed = style::parse_calc_length(t, true);
    if (!parsed.ok) return std::nullopt;
    b.kind = TrackBreadth::Calc;
    b.calc = style::intern_calc(style::simplify_calc(std::move(parsed.node)));
    return b;
  }
  auto number_with = [&](std::string_view suffix) -> std::optional<float> {
    if (t.size() <= suffix.size() || !ieq(t.substr(t.size() - suffix.size()), suffix)) return std::nullopt;
    auto v = style::parse_style_number(t.substr(0, t.size() - suffix.size()));
    if (!v) return std::nullopt;
    return static_cast<float>(*v);
  };
  if (auto v = number_with("fr")) {
    b.kind = TrackBreadth::Flex;
    b.value = *v;
    return b;
  }
  if (auto v = number_with("%")) {
    b.kind = TrackBreadth::Percent;
    b.value = *v;
    return b;
  }
  // A length: a number with an absolute unit, or a bare zero.
  std::size_t unit = t.size();
  while (unit > 0 && ((t[unit - 1] >= 'a' && t[unit - 1] <= 'z') || (t[unit - 1] >= 'A' && t[unit - 1] <= 'Z')))
    --unit;
  auto v = style::parse_style_number(t.substr(0, unit));
  if (!v) return std::nullopt;
  double factor = 1;
  if (unit < t.size()) {
    auto px = style::absolute_unit_px(t.substr(unit));
    if (!px) return std::nullopt;
    factor = *px;
  } else if (*v != 0) {
    return std::nullopt;
  }
  b.kind = TrackBreadth::Length;
  b.value = static_cast<float>(*v * factor);
  return b;
}

std::optional<TrackSize> track_size(std::string_view t) {
  TrackSize s;
  if (auto args = function_args(t, "minmax")) {
    auto parts = split_comma(*args);
    if (!parts) return std::nullopt;
    auto min = breadth(parts->first), max = breadth(parts->second);
    if (!min || !max) return std::nullopt;
    s.form = TrackSize::MinMax;
    s.min = *min;
    s.max = *max;
    return s;
  }
  if (auto args = function_args(t, "fit-content")) {
    auto limit = breadth(*args);
    if (!limit) return std::nullopt;
    s.form = TrackSize::FitContent;
    s.min = *limit;
    return s;
  }
  auto single = breadth(t);
  if (!single) return std::nullopt;
  s.min = *single;
  return s;
}

// Line-name lists and tracks: names before each track and after the last
// (adjacent lists join). `repeat` entries only where allowed.
template <typename Entry, typename ReadEntry>
bool read_tracks(Scanner& scan, std::vector<Entry>& entries, std::vector<LineNames>& names, ReadEntry read) {
  names.emplace_back();
  while (!scan.at_end()) {
    if (scan.at_names()) {
      auto list = scan.names();
      if (!list) return false;
      names.back().insert(names.back().end(), list->begin(), list->end());
      continue;
    }
    auto token = scan.token();
    if (!token) return false;
    auto entry = read(*token);
    if (!entry) return false;
    entries.push_back(std::move(*entry));
    names.emplace_back();
  }
  return true;
}

std::optional<TrackRepeat> repetition(std::string_view args) {
  auto parts = split_comma(args);
  if (!parts) return std::nullopt;
  TrackRepeat r;
  if (ieq(parts->first, "auto-fill")) {
    r.kind = TrackRepeat::AutoFill;
  } else if (ieq(parts->first, "auto-fit")) {
    r.kind = TrackRepeat::AutoFit;
  } else {
    auto n = style::parse_style_number(parts->first);
    if (!n || *n < 0 || std::floor(*n) != *n) return std::nullopt;
    // Counts beyond the track limit stay beyond it.
    r.count = *n > 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(*n);
  }
  Scanner scan(parts->second);
  if (!read_tracks(scan, r.tracks, r.line_names, track_size)) return std::nullopt;
  return r;
}

}  // namespace

std::optional<GridTemplate> parse_grid_template(std::string_view text) {
  GridTemplate t;
  t.text = std::string(text);
  std::string_view body = trim(text);
  if (ieq(body, "none")) return t;
  if (body.empty()) return std::nullopt;
  Scanner scan(body);
  bool ok = read_tracks(scan, t.entries, t.line_names, [](std::string_view token) -> std::optional<TrackEntry> {
    if (auto args = function_args(token, "repeat")) {
      auto r = repetition(*args);
      if (!r) return std::nullopt;
      return TrackEntry{std::move(*r)};
    }
    auto s = track_size(token);
    if (!s) return std::nullopt;
    return TrackEntry{*s};
  });
  if (!ok) return std::nullopt;
  return t;
}

bool install_grid_template_reader() {
  return style::install_grid_tracks_reader(
      [](std::string_view text) -> std::shared_ptr<const style::GridTracksValue> {
        auto t = parse_grid_template(text);
        if (!t) return nullptr;
        return std::make_shared<const GridTracksStyleValue>(std::move(*t));
      });
}

const GridTemplate* grid_template_of(const style::Field& field) {
  const auto* e = std::get_if<style::ExternalValue>(&field);
  if (!e) return nullptr;
  const auto* v = e->as<style::ExternalGrammar::GridTracks>();
  return v ? &static_cast<const GridTracksStyleValue*>(v)->tracks : nullptr;
}

}  // namespace kernel::chrome
