#include "host/svg-file/xml.h"

#include <fmt/format.h>

#include "base/utf.h"
#include "host/svg-file/unicode_space.h"

namespace svg_file {
namespace {

bool ws(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool name_start(char32_t c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
bool name_char(char32_t c) {
  return name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

std::unexpected<SvgImportError> fail(std::string message, std::uint64_t line) {
  return std::unexpected(SvgImportError{std::move(message), line});
}

std::uint64_t count_lf(std::string_view t) {
  std::uint64_t n = 0;
  for (char c : t) n += c == '\n';
  return n;
}

}  // namespace

bool is_xml_name(std::string_view t) {
  if (t.empty() || !base::is_valid_utf8(t)) return false;
  std::size_t pos = 0;
  if (!name_start(base::decode_utf8(t, pos))) return false;
  while (pos < t.size())
    if (!name_char(base::decode_utf8(t, pos))) return false;
  return true;
}

std::expected<std::string, SvgImportError> decode_references(std::string_view text, std::uint64_t line) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const auto semi = text.find(';', amp);
    if (semi == std::string_view::npos) return fail("a `&` that starts no reference", line);
    const std::string_view name = text.substr(amp + 1, semi - amp - 1);
    auto refuse = [&] {
      return fail(fmt::format("the reference `&{};` names no predefined entity or character", name), line);
    };
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.starts_with('#')) {
      std::string_view digits = name.substr(1);
      int base_radix = 10;
      if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
        base_radix = 16;
        digits.remove_prefix(1);
      }
      if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
      if (digits.empty()) return refuse();
      std::uint64_t v = 0;
      for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base_radix == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base_radix == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return refuse();
        v = v * static_cast<std::uint64_t>(base_radix) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFull) return refuse();
      }
      if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return refuse();
      base::append_utf8(out, static_cast<char32_t>(v));  // U+0000 stays in the text, counted by its length
    } else {
      return refuse();
    }
    i = semi + 1;
  }
  return out;
}

std::expected<void, SvgImportError> read_xml_step(XmlReader& r) {
  const std::string_view t = r.text;
  const std::size_t at = r.cursor;
  const std::uint64_t line = r.line;
  auto advance_to = [&](std::size_t end) {
    r.line += count_lf(t.substr(at, end - at));
    r.cursor = end;
  };
  auto rest = t.substr(at);
  if (rest.empty()) return {};
  if (rest[0] != '<') {
    const auto lt = t.find('<', at);
    const std::size_t end = lt == std::string_view::npos ? t.size() : lt;
    if (!base::is_valid_utf8(t.substr(at, end - at))) return fail("the file is not UTF-8", line);
    auto text = decode_references(t.substr(at, end - at), line);
    if (!text) return std::unexpected(text.error());
    if (r.open.empty()) {
      if (!trim_unicode_ws(*text).empty()) return fail("text outside the root element", line);
    } else {
      r.events.push_back(CharacterData{std::move(*text)});
    }
    advance_to(end);
    return {};
  }
  if (rest.starts_with("<!--")) {
    const auto end = t.find("-->", at);
    if (end == std::string_view::npos) return fail("a comment is never closed", line);
    advance_to(end + 3);
    return {};
  }
  if (rest.starts_with("<![CDATA[")) {
    const auto end = t.find("]]>", at + 9);
    if (end == std::string_view::npos) return fail("a CDATA section is never closed", line);
    r.events.push_back(CharacterData{std::string(t.substr(at + 9, end - at - 9))});
    advance_to(end + 3);
    return {};
  }
  if (rest.starts_with("<?")) {
    const auto end = t.find("?>", at);
    if (end == std::string_view::npos) return fail("a processing instruction is never closed", line);
    advance_to(end + 2);
    return {};
  }
  if (rest.starts_with("<!DOCTYPE") || rest.starts_with("<!doctype")) {
    const auto gt = t.find('>', at);
    if (gt == std::string_view::npos) return fail("the DOCTYPE is never closed", line);
    const auto bracket = t.find('[', at);
    if (bracket != std::string_view::npos && bracket < gt) {
      const auto end = t.find("]>", at);
      if (end == std::string_view::npos) return fail("the DOCTYPE's internal subset is never closed", line);
      if (end > bracket && t.substr(bracket, end - bracket).find("<!ENTITY") != std::string_view::npos)
        return fail(
            "an entity declaration in the DOCTYPE is refused: only the predefined entities and numeric references are read",
            line);
      advance_to(end + 2);
    } else {
      advance_to(gt + 1);
    }
    return {};
  }
  if (rest.starts_with("<!")) return fail("a declaration other than DOCTYPE is refused", line);
  if (rest.starts_with("</")) {
    const auto gt = t.find('>', at + 2);
    if (gt == std::string_view::npos) return fail("an end tag is never closed", line);
    if (!base::is_valid_utf8(t.substr(at + 2, gt - at - 2))) return fail("the file is not UTF-8", line);
    const std::string name(trim_unicode_ws(t.substr(at + 2, gt - at - 2)));
    if (r.open.empty()) return fail(fmt::format("`</{}>` closes nothing", name), line);
    auto [open_name, open_line] = std::move(r.open.back());
    r.open.pop_back();
    if (open_name != name)
      return fail(fmt::format("`</{}>` closes `<{}>` from line {}", name, open_name, open_line), line);
    r.events.push_back(EndElement{name, line});
    advance_to(gt + 1);
    return {};
  }
  // A start tag.
  if (r.open.empty()) {
    if (r.root_seen) return fail("a second root element", line);
    r.root_seen = true;
  }
  if (++r.elements > kMaxElements) return fail(fmt::format("more than {} elements", kMaxElements), line);
  std::size_t i = at + 1;
  while (i < t.size() && !ws(t[i]) && t[i] != '/' && t[i] != '>') ++i;
  StartElement e;
  e.name = std::string(t.substr(at + 1, i - at - 1));
  e.line = line;
  if (!is_xml_name(e.name)) return fail("a tag name is malformed", line);
  for (;;) {
    while (i < t.size() && ws(t[i])) ++i;
    if (i >= t.size()) return fail(fmt::format("`<{}>` is never closed", e.name), line);
    if (t[i] == '/') {
      if (i + 1 >= t.size() || t[i + 1] != '>') return fail(fmt::format("`<{}>`: `/` is not followed by `>`", e.name), line);
      e.self_closing = true;
      r.events.push_back(std::move(e));
      advance_to(i + 2);
      return {};
    }
    if (t[i] == '>') {
      if (r.open.size() + 1 > kMaxDepth) return fail(fmt::format("elements nested deeper than {}", kMaxDepth), line);
      r.open.push_back({e.name, line});
      r.events.push_back(std::move(e));
      advance_to(i + 1);
      return {};
    }
    const std::size_t name_start_at = i;
    while (i < t.size() && !ws(t[i]) && t[i] != '/' && t[i] != '=' && t[i] != '>') ++i;
    const std::string attr(t.substr(name_start_at, i - name_start_at));
    if (!is_xml_name(attr)) return fail(fmt::format("`<{}>` has a malformed attribute", e.name), line);
    while (i < t.size() && ws(t[i])) ++i;
    if (i >= t.size() || t[i] != '=') return fail(fmt::format("`<{}>`: attribute `{}` has no value", e.name, attr), line);
    ++i;
    while (i < t.size() && ws(t[i])) ++i;
    if (i >= t.size() || (t[i] != '"' && t[i] != '\''))
      return fail(fmt::format("`<{}>`: attribute `{}` is not quoted", e.name, attr), line);
    const char quote = t[i];
    const auto close = t.find(quote, i + 1);
    if (close == std::string_view::npos)
      return fail(fmt::format("`<{}>`: attribute `{}` is never closed", e.name, attr), line);
    auto value = decode_references(t.substr(i + 1, close - i - 1), line);
    if (!value) return std::unexpected(value.error());
    e.attributes.emplace_back(attr, std::move(*value));
    i = close + 1;
    if (i < t.size() && !ws(t[i]) && t[i] != '/' && t[i] != '>')
      return fail(fmt::format("`<{}>`'s attributes are not apart", e.name), line);
  }
}

std::expected<std::vector<XmlEvent>, SvgImportError> read_xml(std::string_view text) {
  // The import's caller guarantees UTF-8; the reader does not rely on it.
  if (!base::is_valid_utf8(text)) return fail("the file is not UTF-8", 1);
  XmlReader r(text);
  while (!r.done())
    if (auto step = read_xml_step(r); !step) return std::unexpected(step.error());
  if (!r.open.empty()) return fail(fmt::format("`<{}>` is never closed", r.open.back().first), r.open.back().second);
  return std::move(r.events);
}

}  // namespace svg_file
