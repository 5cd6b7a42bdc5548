#include "orvanel/data/phrases.h"

#include "base/utf.h"
#include "orvanel/data/folding.h"

namespace orvanel {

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
  if (token_at == tokens.size()) {
    if (word_at == words.size()) return captures;
    return std::nullopt;
  }
  const PhraseToken& t = tokens[token_at];
  if (t.kind == PhraseToken::Kind::Literal) {
    if (word_at < words.size() && words[word_at] == t.text)
      return match_slice(tokens, token_at + 1, words, word_at + 1, captures);
    return std::nullopt;
  }
  if (word_at == words.size()) return std::nullopt;
  std::string value;
  for (std::size_t n = 1; word_at + n <= words.size(); ++n) {
    if (n > 1) value.push_back(' ');
    value.append(words[word_at + n - 1]);
    PhraseCaptures next = captures;
    next[t.text] = value;
    if (auto r = match_slice(tokens, token_at + 1, words, word_at + n, next)) return r;
  }
  return std::nullopt;
}

std::string Phrase::sample_text() const {
  std::string out;
  for (const auto& t : tokens) {
    if (!out.empty()) out.push_back(' ');
    out += t.kind == PhraseToken::Kind::Literal ? t.text : "x";
  }
  return out;
}

}  // namespace orvanel
