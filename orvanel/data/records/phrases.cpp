#include "orvanel/data/records/phrases.h"

#include "base/utf.h"
#include "orvanel/data/records/folding.h"

namespace orvanel::records {

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = s.find(' ', i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

namespace {

bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

}  // namespace

std::string Phrase::normalize(std::string_view text) {
  std::string folded = fold_unicode(text);
  std::string out;
  out.reserve(folded.size());
  bool pending_space = false;
  for (std::size_t i = 0; i < folded.size();) {
    std::size_t start = i;
    char32_t c = base::decode_utf8(folded, i);
    if (is_alphanumeric(c)) {
      if (pending_space && !out.empty()) out.push_back(' ');
      pending_space = false;
      out.append(folded, start, i - start);
    } else {
      pending_space = true;
    }
  }
  return out;
}

Phrase Phrase::parse(std::string_view text) {
  Phrase p;
  for (std::string_view piece : split_words(text)) {
    if (piece.size() > 2 && piece.front() == '{' && piece.back() == '}') {
      p.tokens.push_back(PhraseToken{PhraseToken::Kind::Parameter,
                                     std::string(piece.substr(1, piece.size() - 2))});
      continue;
    }
    std::string norm = normalize(piece);
    for (std::string_view word : split_words(norm))
      p.tokens.push_back(PhraseToken{PhraseToken::Kind::Literal, std::string(word)});
  }
  return p;
}

std::vector<std::string> Phrase::placeholders(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find('{', i);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      i = open + 1;
      continue;
    }
    std::string_view name = text.substr(open + 1, close - open - 1);
    bool ok = !name.empty() && is_name_start(name[0]);
    for (char c : name)
      ok = ok && is_name_char(c);
    if (ok) {
      out.emplace_back(name);
      i = close + 1;
    } else {
      i = open + 1;
    }
  }
  return out;
}

std::vector<std::string> Phrase::literals() const {
  std::vector<std::string> out;
  for (const auto& t : tokens)
    if (t.kind == PhraseToken::Kind::Literal) out.push_back(t.text);
  return out;
}

std::vector<std::string> Phrase::parameters() const {
  std::vector<std::string> out;
  for (const auto& t : tokens)
    if (t.kind == PhraseToken::Kind::Parameter) out.push_back(t.text);
  return out;
}

std::optional<PhraseCaptures> Phrase::match_normalized(std::string_view normalized) const {
  return match_slice(tokens, 0, split_words(normalized), 0, {});
}

std::optional<PhraseCaptures> Phrase::match_slice(const std::vector<PhraseToken>& tokens,
                                                  std::size_t token_at,
                                                  const std::vector<std::string_view>& words,
                                                  std::size_t word_at,
                                                  const PhraseCaptures& captures) {
  // Trying every split of the words among the parameters one after another
  // takes time that grows with a power of the word count: a long proposed
  // phrase against a command of a few parameters would not finish. Whether
  // the tokens from t on match the words from w on does not depend on what
  // was captured before, so it is settled once per (t, w), last token first;
  // the captures then follow the first split that matches, which is the one
  // the search in order would have found.
  if (token_at > tokens.size() || word_at > words.size()) return std::nullopt;
  const std::size_t nt = tokens.size() - token_at;
  const std::size_t nw = words.size() - word_at;
  // Every token takes at least one word.
  if (nt > nw) return std::nullopt;
  // rest[t][w]: tokens token_at+t.. match words word_at+w..; row-major.
  std::vector<bool> rest((nt + 1) * (nw + 1), false);
  auto at = [&](std::size_t t, std::size_t w) { return rest[t * (nw + 1) + w]; };
  rest[nt * (nw + 1) + nw] = true;
  for (std::size_t t = nt; t-- > 0;) {
    const PhraseToken& token = tokens[token_at + t];
    bool later = false;  // some w' > w with at(t + 1, w')
    for (std::size_t w = nw + 1; w-- > 0;) {
      bool ok;
      if (token.kind == PhraseToken::Kind::Literal)
        ok = w < nw && words[word_at + w] == token.text && at(t + 1, w + 1);
      else
        ok = later;
      rest[t * (nw + 1) + w] = ok;
      later = later || at(t + 1, w);
    }
  }
  if (!at(0, 0)) return std::nullopt;
  PhraseCaptures out = captures;
  std::size_t w = 0;
  for (std::size_t t = 0; t < nt; ++t) {
    const PhraseToken& token = tokens[token_at + t];
    if (token.kind == PhraseToken::Kind::Literal) {
      ++w;
      continue;
    }
    std::size_t n = 1;
    while (!at(t + 1, w + n))
      ++n;
    std::string value;
    for (std::size_t k = 0; k < n; ++k) {
      if (k) value.push_back(' ');
      value.append(words[word_at + w + k]);
    }
    out[token.text] = std::move(value);
    w += n;
  }
  return out;
}

std::string Phrase::sample_text() const {
  std::string out;
  for (const auto& t : tokens) {
    if (!out.empty()) out.push_back(' ');
    out += t.kind == PhraseToken::Kind::Literal ? t.text : "x";
  }
  return out;
}

}  // namespace orvanel::records
