#include "runner/builtins/text_ops.h"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <cmath>
#include <memory>

#include "base/fault.h"
#include "base/utf.h"
#include "num/js_number.h"

namespace runner {

namespace {

// Where UTF-16 position `u16` falls: the byte offset of the code point that
// holds it, and whether it falls between the two halves of a surrogate pair.
struct Utf16Cut {
  std::size_t before;  // offset of the character (or the position itself)
  std::size_t after;   // offset behind that character when `inside`
  bool inside;
};

Utf16Cut cut_at(std::string_view s, std::uint64_t u16) {
  std::size_t byte = base::utf16_to_byte_offset(s, u16);
  if (byte < s.size() && base::byte_to_utf16_offset(s, byte) != u16) {
    // Only a 4-byte sequence can hold a position inside itself.
    return {byte, byte + 4, true};
  }
  return {byte, byte, false};
}

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

}  // namespace

std::uint64_t clamp_position(double position, std::uint64_t length) {
  if (std::isnan(position)) return 0;
  double t = std::trunc(position);
  double len = static_cast<double>(length);
  if (t < 0) {
    double from_end = len + t;
    return from_end <= 0 ? 0 : static_cast<std::uint64_t>(from_end);
  }
  return t >= len ? length : static_cast<std::uint64_t>(t);
}

std::string utf16_slice(std::string_view s, std::uint64_t start, std::uint64_t end) {
  if (end < start) return {};
  Utf16Cut a = cut_at(s, start);
  Utf16Cut b = cut_at(s, end);
  std::size_t from = a.inside ? a.after : a.before;
  std::size_t to = b.before;
  if (to < from) return {};
  std::string out;
  if (a.inside) out.append(kReplacementChar);
  out.append(s.substr(from, to - from));
  if (b.inside) out.append(kReplacementChar);
  return out;
}

double utf16_index_of(std::string_view s, std::string_view needle) {
  std::size_t at = s.find(needle);
  if (at == std::string_view::npos) return -1;
  return static_cast<double>(base::byte_to_utf16_offset(s, at));
}

std::vector<std::string> split_utf16_units(std::string_view s) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t start = pos;
    char32_t cp = base::decode_utf8(s, pos);
    if (cp > 0xFFFF) {
      pieces.emplace_back(kReplacementChar);
      pieces.emplace_back(kReplacementChar);
    } else {
      pieces.emplace_back(s.substr(start, pos - start));
    }
  }
  return pieces;
}

std::vector<std::string_view> split_on(std::string_view s, std::string_view separator) {
  base::check(!separator.empty(), "split_on needs a separator");
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(s.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(s.substr(start));
  return pieces;
}

namespace {

// A replacement cut into literal runs and substitutions.
struct ReplacementPiece {
  enum Kind : std::uint8_t { Literal, Matched, Before, After } kind;
  std::string_view literal;
};

std::vector<ReplacementPiece> parse_replacement(std::string_view r) {
  std::vector<ReplacementPiece> pieces;
  std::size_t run = 0;
  auto flush = [&](std::size_t end) {
    if (end > run) pieces.push_back({ReplacementPiece::Literal, r.substr(run, end - run)});
  };
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    if (r[i] != '$') continue;
    char next = r[i + 1];
    ReplacementPiece piece{ReplacementPiece::Literal, {}};
    switch (next) {
      case '$':
        piece.literal = r.substr(i, 1);
        break;
      case '&':
        piece.kind = ReplacementPiece::Matched;
        break;
      case '`':
        piece.kind = ReplacementPiece::Before;
        break;
      case '\'':
        piece.kind = ReplacementPiece::After;
        break;
      default:
        continue;
    }
    flush(i);
    pieces.push_back(piece);
    ++i;
    run = i + 1;
  }
  flush(r.size());
  return pieces;
}

}  // namespace

std::optional<std::string> replace_all(std::string_view s, std::string_view pattern,
                                       std::string_view replacement) {
  std::vector<ReplacementPiece> pieces = parse_replacement(replacement);
  std::string out;
  if (!pattern.empty()) {
    std::size_t start = 0;
    while (true) {
      std::size_t at = s.find(pattern, start);
      if (at == std::string_view::npos) break;
      out.append(s.substr(start, at - start));
      for (const ReplacementPiece& p : pieces) {
        switch (p.kind) {
          case ReplacementPiece::Literal:
            out.append(p.literal);
            break;
          case ReplacementPiece::Matched:
            out.append(pattern);
            break;
          case ReplacementPiece::Before:
            out.append(s.substr(0, at));
            break;
          case ReplacementPiece::After:
            out.append(s.substr(at + pattern.size()));
            break;
        }
        if (out.size() > kTextLimit) return std::nullopt;
      }
      start = at + pattern.size();
    }
    out.append(s.substr(start));
    if (out.size() > kTextLimit) return std::nullopt;
    return out;
  }
  // The empty pattern matches before every UTF-16 unit and at the end; the
  // units are written one by one, so a split pair leaves two U+FFFD.
  std::u16string units = base::to_utf16(s);
  auto units_text = [&](std::size_t from, std::size_t to) {
    return base::from_utf16(std::u16string_view(units).substr(from, to - from));
  };
  for (std::size_t k = 0; k <= units.size(); ++k) {
    for (const ReplacementPiece& p : pieces) {
      switch (p.kind) {
        case ReplacementPiece::Literal:
          out.append(p.literal);
          break;
        case ReplacementPiece::Matched:
          break;
        case ReplacementPiece::Before:
          out.append(units_text(0, k));
          break;
        case ReplacementPiece::After:
          out.append(units_text(k, units.size()));
          break;
      }
      if (out.size() > kTextLimit) return std::nullopt;
    }
    if (k < units.size()) out.append(units_text(k, k + 1));
    if (out.size() > kTextLimit) return std::nullopt;
  }
  return out;
}

std::string escape_html_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '"':
        out.append("&quot;");
        break;
      case '&':
        out.append("&amp;");
        break;
      case '\'':
        out.append("&#39;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string css_value_text(std::string_view s) {
  constexpr std::string_view kKept = " #.,%-/()";
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t start = pos;
    char32_t cp = base::decode_utf8(s, pos);
    bool keep = cp >= 0xA0 || (cp < 0x80 && ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
                                             (cp >= '0' && cp <= '9') ||
                                             kKept.find(static_cast<char>(cp)) != kKept.npos));
    if (keep) out.append(s.substr(start, pos - start));
  }
  return out;
}

std::string encode_uri_component(std::string_view s) {
  constexpr std::string_view kUnreserved = "-_.!~*'()";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kUnreserved.find(ch) != kUnreserved.npos) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

namespace {

using CaseFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t,
                                 UErrorCode*);

std::optional<std::string> map_case_bounded(std::string_view s, std::size_t limit,
                                            CaseFunction map) {
  base::check(s.size() <= static_cast<std::size_t>(INT32_MAX), "case mapping input size");
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> csm(ucasemap_open("", 0, &status),
                                                     &ucasemap_close);
  base::check(U_SUCCESS(status), "ICU case map");
  auto len = static_cast<int32_t>(s.size());
  status = U_ZERO_ERROR;
  int32_t needed = map(csm.get(), nullptr, 0, s.data(), len, &status);
  base::check(status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status), "ICU case length");
  if (static_cast<std::size_t>(needed) > limit) return std::nullopt;
  std::string out(static_cast<std::size_t>(needed), '\0');
  status = U_ZERO_ERROR;
  map(csm.get(), out.data(), needed, s.data(), len, &status);
  base::check(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING, "ICU case mapping");
  return out;
}

}  // namespace

std::optional<std::string> lower_case_bounded(std::string_view s, std::size_t limit) {
  return map_case_bounded(s, limit, &ucasemap_utf8ToLower);
}

std::optional<std::string> upper_case_bounded(std::string_view s, std::size_t limit) {
  return map_case_bounded(s, limit, &ucasemap_utf8ToUpper);
}

bool append_plain_text(const plan::Value& v, std::string& out) {
  if (v.is_text()) {
    out.append(v.as_text());
  } else if (v.is_number()) {
    num::push_js_number(out, v.as_number());
  } else if (v.is_bool()) {
    out.append(v.as_bool() ? "true" : "false");
  } else {
    return false;
  }
  return true;
}

}  // namespace runner
