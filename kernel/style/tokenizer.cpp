#include "kernel/style/tokenizer.h"

#include <cmath>

#include "base/utf.h"
#include "kernel/style/numtext.h"

namespace kernel::style {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool is_newline(char c) {
  return c == '\n' || c == '\r' || c == '\f';
}
bool is_ws(char c) {
  return c == ' ' || c == '\t' || is_newline(c);
}
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_name(char c) {
  return is_name_start(c) || is_digit(c) || c == '-';
}
bool is_non_printable(char c) {
  auto u = static_cast<unsigned char>(c);
  return u <= 8 || u == 0x0B || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

}  // namespace

class Lexer {
 public:
  Lexer(TokenList& list) : l_(list), s_(list.source_) {}

  void run() {
    std::vector<std::uint32_t> open;  // indexes of the open block tokens
    std::vector<TokenType> closers;
    while (true) {
      skip_comments();
      if (p_ >= s_.size()) break;
      Token t = consume();
      TokenType type = t.type;
      bool opens = type == TokenType::Function || type == TokenType::OpenParen ||
                   type == TokenType::OpenSquare || type == TokenType::OpenCurly;
      if (!open.empty() && type == closers.back()) {
        l_.tokens_[open.back()].block_end = static_cast<std::uint32_t>(l_.tokens_.size());
        open.pop_back();
        closers.pop_back();
      }
      l_.tokens_.push_back(t);
      if (opens) {
        if (open.size() >= kMaxBlockDepth) {
          l_.ok_ = false;
          return;
        }
        open.push_back(static_cast<std::uint32_t>(l_.tokens_.size() - 1));
        closers.push_back(type == TokenType::OpenSquare  ? TokenType::CloseSquare
                          : type == TokenType::OpenCurly ? TokenType::CloseCurly
                                                         : TokenType::CloseParen);
      }
    }
    for (auto i : open)
      l_.tokens_[i].block_end = static_cast<std::uint32_t>(l_.tokens_.size());
  }

 private:
  char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  bool at_end(std::size_t i) const { return i >= s_.size(); }

  void skip_comments() {
    while (at(p_) == '/' && at(p_ + 1) == '*') {
      std::size_t close = s_.find("*/", p_ + 2);
      p_ = close == std::string_view::npos ? s_.size() : close + 2;
    }
  }

  bool valid_escape(std::size_t i) const {
    return at(i) == '\\' && !at_end(i + 1) && !is_newline(at(i + 1));
  }
  bool starts_ident(std::size_t i) const {
    char c = at(i);
    if (c == '-') return is_name_start(at(i + 1)) || at(i + 1) == '-' || valid_escape(i + 1);
    if (is_name_start(c)) return !at_end(i);
    return valid_escape(i);
  }
  bool starts_number(std::size_t i) const {
    char c = at(i);
    if (c == '+' || c == '-') {
      if (is_digit(at(i + 1))) return true;
      return at(i + 1) == '.' && is_digit(at(i + 2));
    }
    if (c == '.') return is_digit(at(i + 1));
    return is_digit(c) && !at_end(i);
  }

  // After the backslash.
  char32_t consume_escape(std::string& out) {
    if (at_end(p_)) {
      base::append_utf8(out, 0xFFFD);
      return 0xFFFD;
    }
    char c = s_[p_];
    if (is_hex(c)) {
      char32_t v = 0;
      int n = 0;
      while (n < 6 && is_hex(at(p_)))
        v = v * 16 + hex_value(s_[p_++]), ++n;
      if (at(p_) == '\r' && at(p_ + 1) == '\n')
        p_ += 2;
      else if (is_ws(at(p_)))
        ++p_;
      if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = 0xFFFD;
      base::append_utf8(out, v);
      return v;
    }
    ++p_;
    if (c == '\0') {
      base::append_utf8(out, 0xFFFD);
      return 0xFFFD;
    }
    out.push_back(c);
    return static_cast<unsigned char>(c);
  }

  // A name; returns a view of the source when it held no escape.
  std::string_view consume_name() {
    std::size_t start = p_;
    std::string* buf = nullptr;
    while (true) {
      char c = at(p_);
      if (!at_end(p_) && is_name(c) && c != '\0') {
        if (buf) buf->push_back(c);
        ++p_;
      } else if (valid_escape(p_)) {
        if (!buf) buf = &l_.unescaped_.emplace_back(s_.substr(start, p_ - start));
        ++p_;
        consume_escape(*buf);
      } else if (!at_end(p_) && c == '\0') {
        if (!buf) buf = &l_.unescaped_.emplace_back(s_.substr(start, p_ - start));
        base::append_utf8(*buf, 0xFFFD);
        ++p_;
      } else {
        break;
      }
    }
    return buf ? std::string_view(*buf) : s_.substr(start, p_ - start);
  }

  void consume_number(Token& t) {
    std::size_t start = p_;
    bool integer = true;
    if (at(p_) == '+' || at(p_) == '-') ++p_;
    while (is_digit(at(p_)))
      ++p_;
    if (at(p_) == '.' && is_digit(at(p_ + 1))) {
      integer = false;
      p_ += 2;
      while (is_digit(at(p_)))
        ++p_;
    }
    char e = at(p_);
    if (e == 'e' || e == 'E') {
      std::size_t q = p_ + 1;
      if (at(q) == '+' || at(q) == '-') ++q;
      if (is_digit(at(q))) {
        integer = false;
        p_ = q;
        while (is_digit(at(p_)))
          ++p_;
      }
    }
    t.is_integer = integer;
    auto v = decimal_value(s_.substr(start, p_ - start));
    t.number = v ? *v : 0;
  }

  void consume_numeric(Token& t) {
    consume_number(t);
    if (starts_ident(p_)) {
      t.type = TokenType::Dimension;
      t.text = consume_name();
    } else if (at(p_) == '%') {
      ++p_;
      t.type = TokenType::Percentage;
    } else {
      t.type = TokenType::Number;
    }
  }

  void consume_bad_url_remnants() {
    while (!at_end(p_)) {
      char c = s_[p_];
      if (c == ')') {
        ++p_;
        return;
      }
      if (valid_escape(p_)) {
        ++p_;
        std::string sink;
        consume_escape(sink);
      } else {
        ++p_;
      }
    }
  }

  void consume_url(Token& t) {
    while (is_ws(at(p_)))
      ++p_;
    std::string& buf = l_.unescaped_.emplace_back();
    while (true) {
      if (at_end(p_)) break;
      char c = s_[p_];
      if (c == ')') {
        ++p_;
        break;
      }
      if (is_ws(c)) {
        while (is_ws(at(p_)))
          ++p_;
        if (at_end(p_)) break;
        if (at(p_) == ')') {
          ++p_;
          break;
        }
        consume_bad_url_remnants();
        t.type = TokenType::BadUrl;
        return;
      }
      if (c == '"' || c == '\'' || c == '(' || is_non_printable(c)) {
        consume_bad_url_remnants();
        t.type = TokenType::BadUrl;
        return;
      }
      if (c == '\\') {
        if (valid_escape(p_)) {
          ++p_;
          consume_escape(buf);
          continue;
        }
        consume_bad_url_remnants();
        t.type = TokenType::BadUrl;
        return;
      }
      buf.push_back(c == '\0' ? '?' : c);
      ++p_;
    }
    t.type = TokenType::Url;
    t.text = buf;
  }

  void consume_ident_like(Token& t) {
    std::string_view name = consume_name();
    bool is_url = name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' &&
                  (name[2] | 0x20) == 'l';
    if (is_url && at(p_) == '(') {
      ++p_;
      std::size_t q = p_;
      while (is_ws(at(q)) && is_ws(at(q + 1)))
        ++q;
      char c = at(q), d = at(q + 1);
      if (c == '"' || c == '\'' || (is_ws(c) && (d == '"' || d == '\''))) {
        t.type = TokenType::Function;
        t.text = name;
      } else {
        consume_url(t);
      }
      return;
    }
    if (at(p_) == '(') {
      ++p_;
      t.type = TokenType::Function;
    } else {
      t.type = TokenType::Ident;
    }
    t.text = name;
  }

  void consume_string(Token& t, char quote) {
    std::size_t start = p_;
    std::string* buf = nullptr;
    while (true) {
      if (at_end(p_)) break;
      char c = s_[p_];
      if (c == quote) {
        t.text = buf ? std::string_view(*buf) : s_.substr(start, p_ - start);
        ++p_;
        t.type = TokenType::String;
        return;
      }
      if (is_newline(c)) {
        t.type = TokenType::BadString;
        return;
      }
      if (c == '\\') {
        if (!buf) buf = &l_.unescaped_.emplace_back(s_.substr(start, p_ - start));
        if (at_end(p_ + 1)) {
          ++p_;
          continue;
        }
        if (is_newline(at(p_ + 1))) {
          p_ += (at(p_ + 1) == '\r' && at(p_ + 2) == '\n') ? 3 : 2;
          continue;
        }
        ++p_;
        consume_escape(*buf);
        continue;
      }
      if (buf) buf->push_back(c);
      ++p_;
    }
    t.text = buf ? std::string_view(*buf) : s_.substr(start, p_ - start);
    t.type = TokenType::String;
  }

  Token consume() {
    Token t;
    t.start = static_cast<std::uint32_t>(p_);
    char c = s_[p_];
    auto simple = [&](TokenType type) {
      ++p_;
      t.type = type;
    };
    if (is_ws(c)) {
      while (is_ws(at(p_)))
        ++p_;
      t.type = TokenType::Whitespace;
    } else if (c == '"' || c == '\'') {
      ++p_;
      consume_string(t, c);
    } else if (c == '#') {
      if (is_name(at(p_ + 1)) || valid_escape(p_ + 1)) {
        t.hash_id = starts_ident(p_ + 1);
        ++p_;
        t.type = TokenType::Hash;
        t.text = consume_name();
      } else {
        t.delim = '#';
        simple(TokenType::Delim);
      }
    } else if (c == '(') {
      simple(TokenType::OpenParen);
    } else if (c == ')') {
      simple(TokenType::CloseParen);
    } else if (c == '[') {
      simple(TokenType::OpenSquare);
    } else if (c == ']') {
      simple(TokenType::CloseSquare);
    } else if (c == '{') {
      simple(TokenType::OpenCurly);
    } else if (c == '}') {
      simple(TokenType::CloseCurly);
    } else if (c == ',') {
      simple(TokenType::Comma);
    } else if (c == ':') {
      simple(TokenType::Colon);
    } else if (c == ';') {
      simple(TokenType::Semicolon);
    } else if (c == '+' || c == '.') {
      if (starts_number(p_)) {
        consume_numeric(t);
      } else {
        t.delim = static_cast<unsigned char>(c);
        simple(TokenType::Delim);
      }
    } else if (c == '-') {
      if (starts_number(p_)) {
        consume_numeric(t);
      } else if (at(p_ + 1) == '-' && at(p_ + 2) == '>') {
        p_ += 3;
        t.type = TokenType::Cdc;
      } else if (starts_ident(p_)) {
        consume_ident_like(t);
      } else {
        t.delim = '-';
        simple(TokenType::Delim);
      }
    } else if (c == '<') {
      if (s_.substr(p_, 4) == "<!--") {
        p_ += 4;
        t.type = TokenType::Cdo;
      } else {
        t.delim = '<';
        simple(TokenType::Delim);
      }
    } else if (c == '@') {
      if (starts_ident(p_ + 1)) {
        ++p_;
        t.type = TokenType::AtKeyword;
        t.text = consume_name();
      } else {
        t.delim = '@';
        simple(TokenType::Delim);
      }
    } else if (c == '\\') {
      if (valid_escape(p_)) {
        consume_ident_like(t);
      } else {
        t.delim = '\\';
        simple(TokenType::Delim);
      }
    } else if (is_digit(c)) {
      consume_numeric(t);
    } else if (is_name_start(c)) {
      consume_ident_like(t);
    } else {
      t.delim = static_cast<unsigned char>(c);
      simple(TokenType::Delim);
    }
    t.end = static_cast<std::uint32_t>(p_);
    return t;
  }

  TokenList& l_;
  std::string_view s_;
  std::size_t p_ = 0;
};

TokenList::TokenList(std::string_view source) : source_(source) {
  tokens_.reserve(source.size() / 3 + 2);
  Lexer(*this).run();
}

const Token* TokenCursor::next_including_whitespace() {
  if (pos_ >= end_) return nullptr;
  const Token* t = &list_->tokens()[pos_];
  last_ = pos_;
  switch (t->type) {
    case TokenType::Function:
    case TokenType::OpenParen:
    case TokenType::OpenSquare:
    case TokenType::OpenCurly:
      // Skip the inside and the closing token.
      pos_ = t->block_end < end_ ? t->block_end + 1 : end_;
      break;
    default:
      ++pos_;
  }
  return t;
}

const Token* TokenCursor::next() {
  while (const Token* t = next_including_whitespace())
    if (t->type != TokenType::Whitespace) return t;
  return nullptr;
}

bool TokenCursor::at_end() {
  std::uint32_t saved = pos_;
  bool end = next() == nullptr;
  pos_ = saved;
  return end;
}

TokenCursor TokenCursor::nested(const Token& opener) const {
  auto index = static_cast<std::uint32_t>(&opener - list_->tokens().data());
  std::uint32_t inner_end = std::min(opener.block_end, end_);
  return TokenCursor(*list_, index + 1, inner_end);
}

TokenCursor TokenCursor::until_comma(bool* found) {
  std::uint32_t begin = pos_;
  while (const Token* t = next_including_whitespace()) {
    if (t->type == TokenType::Comma) {
      if (found) *found = true;
      return TokenCursor(*list_, begin, last_);
    }
  }
  if (found) *found = false;
  return TokenCursor(*list_, begin, end_);
}

void append_css_identifier(std::string& out, std::string_view name) {
  // CSS Object Model serialization of an identifier.
  auto escape_hex = [&](unsigned char c) {
    static const char* digits = "0123456789abcdef";
    out.push_back('\\');
    if (c >= 16) out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
    out.push_back(' ');
  };
  if (name == "-") {
    out += "\\-";
    return;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == 0) {
      out += "\xEF\xBF\xBD";
    } else if ((c >= 1 && c <= 0x1F) || c == 0x7F) {
      escape_hex(c);
    } else if (i == 0 && is_digit(static_cast<char>(c))) {
      escape_hex(c);
    } else if (i == 1 && is_digit(static_cast<char>(c)) && name[0] == '-') {
      escape_hex(c);
    } else if (c >= 0x80 || c == '-' || c == '_' || is_digit(static_cast<char>(c)) ||
               (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace kernel::style
