#pragma once
// The style-sheet tokenizer (CSS Syntax Level 3, section 4): text becomes a
// flat list of tokens in which every function and bracket block knows where
// it ends, so grammars read a block's inside as a nested range. Comments are
// dropped. Blocks nest at most kMaxBlockDepth deep; deeper text is a syntax
// error, as is nothing else: the tokenizer never refuses other text.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kernel::style {

enum class TokenType : std::uint8_t {
  Ident,
  Function,
  AtKeyword,
  Hash,
  String,
  BadString,
  Url,
  BadUrl,
  Delim,
  Number,
  Percentage,
  Dimension,
  Whitespace,
  Cdo,
  Cdc,
  Colon,
  Semicolon,
  Comma,
  OpenSquare,
  CloseSquare,
  OpenParen,
  CloseParen,
  OpenCurly,
  CloseCurly,
};

struct Token {
  TokenType type = TokenType::Delim;
  bool is_integer = false;           // Number, Percentage, Dimension: the "integer" type flag
  bool hash_id = false;              // Hash: the "id" type flag
  char32_t delim = 0;                // Delim: the code point
  std::uint32_t start = 0, end = 0;  // the token's source text
  // Ident, Function (name), AtKeyword, Hash, String, Url: the value with
  // escapes resolved; Dimension: the unit.
  std::string_view text;
  double number = 0;  // Number, Percentage (50 for 50%), Dimension
  // Function, OpenParen, OpenSquare, OpenCurly: index one past the block's
  // last inner token (its closing token, or the end of the list when the
  // text ended first).
  std::uint32_t block_end = 0;
};

inline constexpr int kMaxBlockDepth = 75;

class TokenList {
 public:
  // Tokenizes the whole text. ok() is false when blocks nest too deep.
  explicit TokenList(std::string_view source);
  TokenList(const TokenList&) = delete;
  TokenList& operator=(const TokenList&) = delete;

  bool ok() const { return ok_; }
  std::string_view source() const { return source_; }
  const std::vector<Token>& tokens() const { return tokens_; }
  std::string_view source_of(const Token& t) const {
    return source_.substr(t.start, t.end - t.start);
  }
  // A number, percentage or dimension written with a leading + or -.
  bool is_signed(const Token& t) const {
    return t.end > t.start && (source_[t.start] == '+' || source_[t.start] == '-');
  }

 private:
  std::string_view source_;
  std::vector<Token> tokens_;
  std::deque<std::string> unescaped_;  // values that differ from their source
  bool ok_ = true;
  friend class Lexer;
};

// A read position over a range of a TokenList: one block's inside, or the
// part of it before a top-level comma.
class TokenCursor {
 public:
  TokenCursor(const TokenList& list, std::uint32_t begin, std::uint32_t end)
      : list_(&list), pos_(begin), end_(end) {}
  explicit TokenCursor(const TokenList& list)
      : TokenCursor(list, 0, static_cast<std::uint32_t>(list.tokens().size())) {}

  // The next token, white space skipped (or not); nullptr at the end. A block
  // token is returned as itself and its inside is skipped: read it with
  // nested().
  const Token* next();
  const Token* next_including_whitespace();
  std::uint32_t position() const { return pos_; }
  void reset(std::uint32_t pos) { pos_ = pos; }
  bool at_end();  // only white space left
  // The inside of the block whose opening token was the last one returned.
  TokenCursor nested(const Token& opener) const;
  // The tokens from here up to (not including) the next top-level comma, or
  // to the end; the cursor moves past that comma. `found` tells whether
  // there was one.
  TokenCursor until_comma(bool* found = nullptr);
  const TokenList& list() const { return *list_; }

 private:
  const TokenList* list_;
  std::uint32_t pos_;
  std::uint32_t end_;
  std::uint32_t last_ = 0;
};

// Writes `name` as a CSS identifier, escaped so that it reads back as itself.
void append_css_identifier(std::string& out, std::string_view name);

}  // namespace kernel::style
