#include "orvanel/data/store/vocabulary.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "base/white_space.h"

namespace orvanel::store {

namespace {

std::string_view trim_spaces_tabs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

icu::UnicodeString lowered(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  return u;
}

void add_term(std::vector<std::string>& terms, std::string_view term) {
  const icu::UnicodeString key = lowered(term);
  for (const std::string& t : terms)
    if (lowered(t) == key) return;
  terms.emplace_back(term);
}

std::vector<UChar32> code_points(std::string_view s) {
  std::vector<UChar32> out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

bool alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

icu::UnicodeString lower_of(UChar32 c) {
  icu::UnicodeString u(c);
  u.toLower(icu::Locale::getRoot());
  return u;
}

void append(std::string& out, UChar32 c) {
  icu::UnicodeString(c).toUTF8String(out);
}

}  // namespace

DictionaryTerms parse_dictionary_text(std::string_view text) {
  DictionaryTerms out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_spaces_tabs(line);
    if (line.empty()) continue;
    std::size_t arrow = line.find("->");
    std::size_t arrow_len = 2;
    if (arrow == std::string_view::npos) {
      arrow = line.find("\u2192");
      arrow_len = 3;
    }
    if (arrow == std::string_view::npos) {
      add_term(out.terms, line);
      continue;
    }
    std::string_view left = base::trim_white_space(line.substr(0, arrow));
    std::string_view right = base::trim_white_space(line.substr(arrow + arrow_len));
    if (left.empty() || right.empty()) continue;
    out.corrections.emplace_back(left, right);
    add_term(out.terms, right);
  }
  return out;
}

std::string apply_vocab_corrections(std::string_view text,
                                    const std::vector<std::pair<std::string, std::string>>& corrections) {
  std::string current(text);
  for (const auto& [from, to] : corrections) {
    const std::vector<UChar32> f = code_points(from);
    const std::vector<UChar32> t = code_points(current);
    if (f.empty() || t.size() < f.size()) continue;
    std::vector<icu::UnicodeString> f_lower;
    for (UChar32 c : f)
      f_lower.push_back(lower_of(c));
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
      bool match = i + f.size() <= t.size() && (i == 0 || !alphanumeric(t[i - 1])) &&
                   (i + f.size() == t.size() || !alphanumeric(t[i + f.size()]));
      for (std::size_t k = 0; match && k < f.size(); ++k)
        match = lower_of(t[i + k]) == f_lower[k];
      if (match) {
        out += to;
        i += f.size();
      } else {
        append(out, t[i]);
        ++i;
      }
    }
    current = std::move(out);
  }
  return current;
}

}  // namespace orvanel::store
