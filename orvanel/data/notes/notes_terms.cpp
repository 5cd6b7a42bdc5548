#include "orvanel/data/notes/notes_terms.h"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <mutex>

#include "base/fault.h"
#include "base/utf.h"
#include "orvanel/data/records/folding.h"

namespace orvanel::notes {
namespace {

constexpr int kNoClass = -1;

// 1 Hiragana, 2 Katakana, 3 CJK ideographs, 4 Hangul syllables, 0 any other
// letter or digit; kNoClass separates.
int char_class(char32_t c) {
  if (c >= 0x3040 && c <= 0x309F) return 1;
  if ((c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)) return 2;
  if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
      (c >= 0xF900 && c <= 0xFAFF)) {
    return 3;
  }
  if (c >= 0xAC00 && c <= 0xD7AF) return 4;
  if (c < 0x80) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return alnum ? 0 : kNoClass;
  }
  if (c < 0xAA) return kNoClass;
  return records::is_alphanumeric(c) ? 0 : kNoClass;
}

bool is_apostrophe(char32_t c) {
  return c == U'\'' || c == U'\u2019';
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size())
    out.push_back(base::decode_utf8(s, pos));
  return out;
}

void stem_into(std::vector<std::string>& out, std::u32string_view run) {
  std::size_t n = run.size();
  if (n >= 2 && run[n - 1] == U's' && is_apostrophe(run[n - 2])) {
    run.remove_suffix(2);
  } else if (n >= 4 && run[n - 1] == U's' && run[n - 2] != U's') {
    run.remove_suffix(1);
  }
  if (run.empty()) return;
  std::string term;
  term.reserve(run.size());
  for (char32_t c : run)
    base::append_utf8(term, c);
  out.push_back(std::move(term));
}

}  // namespace

std::vector<std::string> Terms::of(std::string_view text) {
  return of_folded(records::fold_unicode(text));
}

namespace {

// Calls `emit(begin, end, run)` for every run of letters and digits of
// folded text, `begin` and `end` in bytes of the (valid UTF-8) text.
template <typename Emit>
void each_run(std::string_view folded, Emit&& emit) {
  std::string sanitized = base::sanitize_utf8(folded);
  std::u32string chars = decode(sanitized);
  std::vector<std::uint32_t> offsets;
  offsets.reserve(chars.size() + 1);
  {
    std::size_t pos = 0;
    while (pos < sanitized.size()) {
      offsets.push_back(static_cast<std::uint32_t>(pos));
      base::decode_utf8(sanitized, pos);
    }
    offsets.push_back(static_cast<std::uint32_t>(pos));
  }
  std::size_t i = 0;
  while (i < chars.size()) {
    int cls = char_class(chars[i]);
    if (cls == kNoClass) {
      ++i;
      continue;
    }
    std::size_t start = i++;
    while (i < chars.size()) {
      if (char_class(chars[i]) == cls) {
        ++i;
      } else if (cls == 0 && is_apostrophe(chars[i]) && i + 1 < chars.size() &&
                 char_class(chars[i + 1]) == 0) {
        i += 2;
      } else {
        break;
      }
    }
    emit(offsets[start], offsets[i], std::u32string_view(chars.data() + start, i - start));
  }
}

// The term of a run; none for a run of only marks or punctuation of its
// script (such as U+30FB), which is no word.
bool term_of_run(std::vector<std::string>& out, std::u32string_view run) {
  if (std::none_of(run.begin(), run.end(),
                   [](char32_t c) { return records::is_alphanumeric(c); })) {
    return false;
  }
  std::size_t before = out.size();
  stem_into(out, run);
  return out.size() != before;
}

}  // namespace

std::vector<std::string> Terms::of_folded(std::string_view folded) {
  std::vector<std::string> terms;
  each_run(folded, [&](std::uint32_t, std::uint32_t, std::u32string_view run) {
    term_of_run(terms, run);
  });
  return terms;
}

std::vector<Terms::Run> Terms::runs_of_folded(std::string_view folded) {
  std::vector<Run> runs;
  std::vector<std::string> one;
  each_run(folded, [&](std::uint32_t begin, std::uint32_t end, std::u32string_view run) {
    one.clear();
    runs.push_back({begin, end, term_of_run(one, run) ? std::move(one[0]) : std::string()});
  });
  return runs;
}

std::vector<std::string> Terms::query(std::string_view text) {
  std::vector<std::string> distinct;
  for (std::string& term : of(text)) {
    if (std::find(distinct.begin(), distinct.end(), term) == distinct.end()) {
      distinct.push_back(std::move(term));
    }
  }
  return distinct;
}

std::string Terms::excerpt(std::string_view text, const std::vector<std::string>& terms,
                           std::size_t max_chars) {
  std::u32string chars = decode(base::sanitize_utf8(text));
  std::size_t n = chars.size();
  if (n <= max_chars) return std::string(text);

  // Fold character by character, remembering where each folded byte came from.
  std::string folded;
  std::vector<std::size_t> source;
  std::string one;
  for (std::size_t k = 0; k < n; ++k) {
    one.clear();
    base::append_utf8(one, chars[k]);
    std::string f = records::fold_unicode(one);
    folded += f;
    source.insert(source.end(), f.size(), k);
  }
  std::size_t p = std::numeric_limits<std::size_t>::max();
  for (const std::string& term : terms) {
    if (term.empty()) continue;
    std::string folded_term = records::fold_unicode(term);
    if (folded_term.empty()) continue;
    std::size_t at = folded.find(folded_term);
    if (at != std::string::npos) p = std::min(p, source[at]);
  }
  if (p == std::numeric_limits<std::size_t>::max()) p = 0;

  std::size_t lead = max_chars / 3;
  std::size_t start = p < lead ? 0 : p - lead;
  std::size_t end = std::min(start + max_chars, n);
  std::string out;
  if (start > 0) out += "\u2026";
  for (std::size_t k = start; k < end; ++k)
    base::append_utf8(out, chars[k]);
  if (end < n) out += "\u2026";
  return out;
}

// A shard holds the terms whose hash starts with its number; a term's
// number is its place in the shard, then the shard's number in the low bits.
// Its table: open addressing on the hash's low bits, each slot the hash
// and the place + 1 (0 for free).
struct TermDictionary::Shard {
  mutable std::mutex mutex;
  std::deque<std::string> texts;  // stay where they are
  std::vector<std::uint64_t> slots;

  // The place of `term`, none when absent.
  std::optional<std::uint32_t> find(std::string_view term, std::uint32_t hash) const {
    if (slots.empty()) return std::nullopt;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint64_t slot = slots[at];
      if (slot == 0) return std::nullopt;
      const auto place = static_cast<std::uint32_t>(slot) - 1;
      if (slot >> 32 == hash && texts[place] == term) return place;
    }
  }
  std::uint32_t intern(std::string_view term, std::uint32_t hash) {
    if (auto place = find(term, hash)) return *place;
    base::check(texts.size() < (std::uint32_t{1} << (32 - kShardBits)) - 1,
                "term dictionary full");
    if ((texts.size() + 1) * 2 > slots.size()) grow();
    const auto place = static_cast<std::uint32_t>(texts.size());
    texts.emplace_back(term);
    put(hash, place);
    return place;
  }

 private:
  void put(std::uint32_t hash, std::uint32_t place) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash & mask;
    while (slots[at] != 0)
      at = (at + 1) & mask;
    slots[at] = std::uint64_t{hash} << 32 | (place + 1);
  }
  void grow() {
    std::vector<std::uint64_t> old = std::move(slots);
    slots.assign(old.empty() ? 256 : old.size() * 2, 0);
    for (std::uint64_t slot : old) {
      if (slot != 0) put(static_cast<std::uint32_t>(slot >> 32), static_cast<std::uint32_t>(slot) - 1);
    }
  }
};

TermDictionary::TermDictionary() : shards_(new Shard[1u << kShardBits]) {}
TermDictionary::~TermDictionary() = default;

TermDictionary& TermDictionary::shared() {
  // Never destroyed: documents may outlive any other static.
  static TermDictionary* const dictionary = new TermDictionary;
  return *dictionary;
}

namespace {

constexpr std::uint32_t kShardMask = (1u << 6) - 1;

}  // namespace

std::uint32_t term_hash(std::string_view term) {
  // FNV-1a, 32 bits.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : term)
    h = (h ^ c) * 16777619u;
  return h;
}

std::uint32_t TermDictionary::intern(std::string_view term) {
  std::uint32_t id = 0;
  const std::uint32_t hash = term_hash(term);
  intern_all(std::span(&term, 1), std::span(&hash, 1), &id);
  return id;
}

void TermDictionary::intern_all(std::span<const std::string_view> terms,
                                std::span<const std::uint32_t> hashes, std::uint32_t* out) {
  static_assert(kShardMask == (1u << kShardBits) - 1);
  base::check(terms.size() == hashes.size(), "a hash for every term");
  // Shard by shard, each locked once.
  std::array<std::uint32_t, (1u << kShardBits) + 1> start{};
  for (std::uint32_t h : hashes)
    ++start[(h >> (32 - kShardBits)) + 1];
  for (std::size_t s = 0; s < (1u << kShardBits); ++s)
    start[s + 1] += start[s];
  std::vector<std::uint32_t> order(terms.size());
  {
    std::array<std::uint32_t, (1u << kShardBits)> next;
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (std::uint32_t i = 0; i < terms.size(); ++i)
      order[next[hashes[i] >> (32 - kShardBits)]++] = i;
  }
  for (std::uint32_t s = 0; s <= kShardMask; ++s) {
    if (start[s] == start[s + 1]) continue;
    Shard& shard = shards_[s];
    std::lock_guard lock(shard.mutex);
    for (std::uint32_t k = start[s]; k < start[s + 1]; ++k) {
      const std::uint32_t i = order[k];
      out[i] = shard.intern(terms[i], hashes[i]) << kShardBits | s;
    }
  }
}

std::optional<std::uint32_t> TermDictionary::find(std::string_view term) const {
  const std::uint32_t hash = term_hash(term);
  const std::uint32_t s = hash >> (32 - kShardBits);
  const Shard& shard = shards_[s];
  std::lock_guard lock(shard.mutex);
  auto place = shard.find(term, hash);
  if (!place) return std::nullopt;
  return *place << kShardBits | s;
}

std::string TermDictionary::text(std::uint32_t id) const {
  const Shard& shard = shards_[id & kShardMask];
  std::lock_guard lock(shard.mutex);
  const std::size_t at = id >> kShardBits;
  base::check(at < shard.texts.size(), "unknown term number");
  return shard.texts[at];
}

std::uint32_t TermDictionary::bound() const {
  std::uint32_t out = 0;
  for (std::uint32_t s = 0; s <= kShardMask; ++s) {
    std::lock_guard lock(shards_[s].mutex);
    const auto n = static_cast<std::uint32_t>(shards_[s].texts.size());
    if (n > 0) out = std::max(out, ((n - 1) << kShardBits | s) + 1);
  }
  return out;
}

TermCounts::TermCounts(std::vector<std::string> terms) {
  std::sort(terms.begin(), terms.end());
  for (std::string& term : terms) {
    if (!entries_.empty() && entries_.back().first == term) {
      ++entries_.back().second;
    } else {
      entries_.emplace_back(std::move(term), 1);
    }
  }
}

std::uint32_t TermCounts::count(std::string_view term) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), term,
                             [](const auto& entry, std::string_view t) { return entry.first < t; });
  if (it == entries_.end() || it->first != term) return 0;
  return it->second;
}

namespace {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

namespace {

// Lines and sizes of a chunk, in the 32 bits kept: meeting files are far
// smaller than 4 GB.
std::uint32_t narrow(std::uint64_t v) {
  base::check(v <= UINT32_MAX, "chunk too large");
  return static_cast<std::uint32_t>(v);
}

}  // namespace

Chunk::Chunk(ChunkField field, std::string text, std::uint64_t line_start, std::uint64_t line_end)
    : field(field), line_start(narrow(line_start)), line_end(narrow(line_end)) {
  auto own = std::make_unique<Own>();
  own->text = std::move(text);
  text_ = own->text;
  ascii = is_ascii(text_);
  const std::string f = folded();
  folded_size = narrow(f.size());
  std::vector<std::string> terms = Terms::of_folded(f);
  length = narrow(terms.size());
  own->counts = TermCounts(std::move(terms));
  own_ = std::move(own);
}

const TermCounts& Chunk::term_counts() const {
  static const TermCounts none;
  return own_ ? own_->counts : none;
}

Chunk::Chunk(ChunkField field, std::string_view text, std::uint64_t line_start,
             std::uint64_t line_end, std::vector<PlacedTerm>& terms)
    : field(field),
      ascii(is_ascii(text)),
      line_start(narrow(line_start)),
      line_end(narrow(line_end)),
      text_(text) {
  place_terms(terms);
}

Chunk::Chunk(const LineBuffer& lines, std::uint64_t line_start, std::uint64_t line_end,
             std::vector<PlacedTerm>& terms)
    : Chunk(ChunkField::transcript, lines.joined(line_start, line_end), line_start, line_end,
            terms) {}

void Chunk::place_terms(std::vector<PlacedTerm>& terms) {
  terms.clear();
  std::vector<std::string> one;
  const std::string f = folded();
  folded_size = narrow(f.size());
  each_run(f, [&](std::uint32_t begin, std::uint32_t, std::u32string_view run) {
    one.clear();
    if (term_of_run(one, run)) terms.push_back({std::move(one[0]), begin});
  });
  length = narrow(terms.size());
}

std::string Chunk::text() const {
  return std::string(text_);
}

bool Chunk::ascii_folded_holds(std::size_t at, std::string_view want) const {
  if (at > text_.size() || want.size() > text_.size() - at) return false;
  for (std::size_t k = 0; k < want.size(); ++k) {
    const char c = text_[at + k];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != want[k]) return false;
  }
  return true;
}

void Chunk::fold_into(std::string& out) const {
  if (!ascii) {
    out = records::fold_unicode(text_);
    return;
  }
  out.resize(text_.size());
  char* to = out.data();
  for (char c : text_)
    *to++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace orvanel::notes
