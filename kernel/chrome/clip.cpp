#include "kernel/chrome/clip.h"

#include <cmath>
#include <string_view>

#include "base/fault.h"
#include "motion/path.h"
#include "num/float_text.h"

namespace kernel::chrome {

namespace {

void f32(std::string& out, double v) { num::fmt_f32_shortest(out, static_cast<float>(v)); }

void length(std::string& out, const motion::ClipLength& l) {
  if (l.percent == 0) {
    f32(out, l.px);
    out += "px";
  } else if (l.px == 0) {
    f32(out, l.percent);
    out += '%';
  } else {
    out += "calc(";
    f32(out, l.px);
    out += "px + ";
    f32(out, l.percent);
    out += "%)";
  }
}
void lengths(std::string& out, const std::array<motion::ClipLength, 4>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ' ';
    length(out, list[i]);
  }
}
void radius(std::string& out, const motion::ClipRadius& r) {
  if (r.tag == 1)
    out += "closest-side";
  else if (r.tag == 2)
    out += "farthest-side";
  else
    length(out, r.length);
}

int parsed_arg_count(char letter) {
  switch (letter) {
    case 'H':
    case 'V':
      return 1;
    case 'L':
    case 'M':
    case 'T':
      return 2;
    case 'Q':
    case 'S':
      return 4;
    case 'C':
      return 6;
    case 'A':
      return 7;
    default:
      return 0;
  }
}

void parsed_path_data(std::string& out, const std::vector<motion::PathCommand>& cmds) {
  for (const motion::PathCommand& c : cmds) {
    out += c.letter;
    int n = parsed_arg_count(c.letter);
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      double v = c.args[static_cast<std::size_t>(i)];
      if (c.letter == 'A' && (i == 3 || i == 4))
        out += v != 0 ? '1' : '0';
      else
        f32(out, v);
    }
  }
}

void list_path_data(std::string& out, const std::vector<ClipListCommand>& cmds) {
  bool first = true;
  for (const ClipListCommand& c : cmds) {
    if (!first) out += ' ';
    first = false;
    out += c.letter;
    for (float v : c.numbers) {
      out += ' ';
      f32(out, v);
    }
  }
}

bool finite(const motion::ClipLength& l) { return std::isfinite(l.px) && std::isfinite(l.percent); }

bool all_finite(const motion::ClipValue& v) {
  if (!motion::clip_value_is_finite(v)) return false;
  // Radii given as keywords still carry numbers; none may be non-finite.
  return finite(v.rx.length) && finite(v.ry.length);
}

}  // namespace

std::string clip_css_text(const ClipSource& value) {
  std::string out;
  if (const auto& s = value.shape) {
    switch (s->kind) {
      case motion::ClipKind::None:
        return "none";
      case motion::ClipKind::Path:
        out += "path(";
        if (s->fill_rule == 1) out += "evenodd, ";
        out += '\'';
        parsed_path_data(out, s->path);
        out += "')";
        return out;
      case motion::ClipKind::Polygon: {
        out += "polygon(";
        if (s->fill_rule == 1) out += "evenodd, ";
        bool first = true;
        for (const auto& p : s->points) {
          if (!first) out += ", ";
          first = false;
          length(out, p[0]);
          out += ' ';
          length(out, p[1]);
        }
        out += ')';
        return out;
      }
      case motion::ClipKind::Inset: {
        bool round = false;
        for (const auto* list : {&s->radii_x, &s->radii_y})
          for (const motion::ClipLength& l : *list) round |= l.px != 0 || l.percent != 0;
        out += "inset(";
        lengths(out, s->insets);
        if (round) {
          out += " round ";
          lengths(out, s->radii_x);
          out += " / ";
          lengths(out, s->radii_y);
        }
        out += ')';
        return out;
      }
      case motion::ClipKind::Circle:
        out += "circle(";
        radius(out, s->rx);
        out += " at ";
        length(out, s->cx);
        out += ' ';
        length(out, s->cy);
        out += ')';
        return out;
      case motion::ClipKind::Ellipse:
        out += "ellipse(";
        radius(out, s->rx);
        out += ' ';
        radius(out, s->ry);
        out += " at ";
        length(out, s->cx);
        out += ' ';
        length(out, s->cy);
        out += ')';
        return out;
    }
    return "none";
  }
  if (value.id) return "url(#" + *value.id + ")";
  if (!value.parsed.empty() || !value.commands.empty()) {
    out += "path(";
    if (value.evenodd) out += "evenodd, ";
    out += '"';
    if (!value.parsed.empty())
      parsed_path_data(out, value.parsed);
    else
      list_path_data(out, value.commands);
    out += "\")";
    return out;
  }
  return "none";
}

std::optional<CanonicalClip> canonical_clip(const motion::ClipValue& shape) {
  if (!all_finite(shape)) return std::nullopt;
  CanonicalClip c;
  switch (shape.kind) {
    case motion::ClipKind::None:
      return c;
    case motion::ClipKind::Path: {
      if (shape.path.empty() || shape.path.front().letter != 'M') return std::nullopt;
      // The motion engine's path builder makes the segments: absolute moves,
      // lines, cubics and closes; it refuses unknown letters.
      motion::ParsedPath built = motion::parse_path_data(motion::write_path_commands(shape.path));
      if (!built.complete || built.segments.empty() || built.commands.size() != shape.path.size())
        return std::nullopt;
      for (const motion::PathSegment& s : built.segments) {
        ClipSegment seg;
        switch (s.kind) {
          case motion::PathSegment::MoveTo:
            seg.tag = 'M';
            break;
          case motion::PathSegment::LineTo:
            seg.tag = 'L';
            break;
          case motion::PathSegment::CubicTo:
            seg.tag = 'C';
            break;
          default:
            seg.tag = 'Z';
            break;
        }
        int n = seg.tag == 'C' ? 6 : seg.tag == 'Z' ? 0 : 2;
        for (int i = 0; i < n; ++i) seg.v[static_cast<std::size_t>(i)] = s.v[static_cast<std::size_t>(i)];
        c.segments.push_back(seg);
      }
      c.commands = std::make_shared<const std::vector<motion::PathCommand>>(shape.path);
      c.fill_rule = shape.fill_rule;
      return c;
    }
    case motion::ClipKind::Polygon:
      if (shape.points.empty()) return std::nullopt;
      c.shape = std::make_shared<const motion::ClipValue>(shape);
      c.fill_rule = shape.fill_rule;
      return c;
    default:
      c.shape = std::make_shared<const motion::ClipValue>(shape);
      return c;
  }
}

Path clip_path_commands(const std::vector<ClipSegment>& segments) {
  Path out;
  out.reserve(segments.size());
  for (const ClipSegment& s : segments) {
    PathCommand c;
    switch (s.tag) {
      case 'M':
        c.kind = PathCommand::MoveTo;
        c.p1 = {s.v[0], s.v[1]};
        break;
      case 'L':
        c.kind = PathCommand::LineTo;
        c.p1 = {s.v[0], s.v[1]};
        break;
      case 'C':
        c.kind = PathCommand::CubicTo;
        c.p1 = {s.v[0], s.v[1]};
        c.p2 = {s.v[2], s.v[3]};
        c.p3 = {s.v[4], s.v[5]};
        break;
      case 'Z':
        c.kind = PathCommand::Close;
        break;
      default:
        base::internal_fault(kCanonicalClipPath);
    }
    out.push_back(c);
  }
  return out;
}

Path polyline_commands(const std::vector<PathPoint>& points, bool closed) {
  Path out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    PathCommand c;
    c.kind = i == 0 ? PathCommand::MoveTo : PathCommand::LineTo;
    c.p1 = points[i];
    out.push_back(c);
  }
  if (closed) {
    PathCommand z;
    z.kind = PathCommand::Close;
    out.push_back(z);
  }
  return out;
}

std::optional<Path> ellipse_commands(int mode, bool second_radius, float cx, float cy, float a, float b) {
  if (mode == 1) {
    if (!second_radius) b = a;
  } else {
    if (!second_radius) return std::nullopt;
    a = b;
  }
  if (std::isnan(a) || !(a > 0) || !(b > 0)) return std::nullopt;
  constexpr float k = 0.5522848f;
  auto cubic = [](PathPoint p1, PathPoint p2, PathPoint p3) {
    PathCommand c;
    c.kind = PathCommand::CubicTo;
    c.p1 = p1;
    c.p2 = p2;
    c.p3 = p3;
    return c;
  };
  Path out;
  PathCommand m;
  m.p1 = {cx + a, cy};
  out.push_back(m);
  out.push_back(cubic({cx + a, cy + b * k}, {cx + a * k, cy + b}, {cx, cy + b}));
  out.push_back(cubic({cx - a * k, cy + b}, {cx - a, cy + b * k}, {cx - a, cy}));
  out.push_back(cubic({cx - a, cy - b * k}, {cx - a * k, cy - b}, {cx, cy - b}));
  out.push_back(cubic({cx + a * k, cy - b}, {cx + a, cy - b * k}, {cx + a, cy}));
  PathCommand z;
  z.kind = PathCommand::Close;
  out.push_back(z);
  return out;
}

}  // namespace kernel::chrome
