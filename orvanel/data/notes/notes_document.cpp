#include "orvanel/data/notes/notes_document.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/fault.h"
#include "base/utf.h"
#include "orvanel/data/notes/notes_text.h"
#include "orvanel/data/records/folding.h"

namespace orvanel::notes {
namespace {

constexpr std::size_t kPreviewChars = 600;
constexpr std::size_t kTranscriptChunkChars = 400;
constexpr std::size_t kExcerptChars = 220;

std::string_view trim_spaces_tabs(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool is_checkbox(std::string_view piece) {
  return piece.size() >= 6 && (piece.starts_with("- [ ] ") || piece.starts_with("- [x] ") ||
                               piece.starts_with("- [X] "));
}

bool is_marker(char c) {
  return c == '-' || c == '*' || c == '[' || c == ']' || c == ' ';
}

// A notes piece without the list and check-box marks at its two ends.
std::string_view clean_text(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    if (is_marker(s[b])) {
      ++b;
    } else if ((s[b] == 'x' || s[b] == 'X') && b > 0 && s[b - 1] == '[' && b + 1 < s.size() &&
               s[b + 1] == ']') {
      ++b;
    } else {
      break;
    }
  }
  std::size_t e = s.size();
  while (e > b) {
    char c = s[e - 1];
    if (is_marker(c)) {
      --e;
    } else if ((c == 'x' || c == 'X') && e >= 2 && s[e - 2] == '[' && e < s.size() && s[e] == ']') {
      --e;
    } else {
      break;
    }
  }
  return s.substr(b, e - b);
}

}  // namespace

// The distinct terms of one document as they come, chunk after chunk: each
// term interned once here (a table keyed by its hash) and once in the shared
// dictionary at the end, its occurrences kept in text order.
class NotesDocument::TermTable {
 public:
  std::vector<PlacedTerm> scratch;  // the terms of the chunk being added

  // The terms in `scratch` are those of chunk `chunk_at`, whose folded text
  // starts at `folded_start` in the document's.
  void add(std::uint32_t chunk_at, std::uint64_t folded_start) {
    for (PlacedTerm& placed : scratch) {
      const auto place = static_cast<std::uint32_t>(folded_start + placed.at);
      const std::uint32_t id = intern(std::move(placed.term));
      places_.push_back({id, place, chunk_at});
      if (last_chunk_[id] != chunk_at + 1) {
        last_chunk_[id] = chunk_at + 1;
        ++chunks_[id];
      }
    }
  }

  // The document's term entries, by dictionary number.
  void lay_out(NotesDocument& doc) {
    const std::size_t n = terms_.size();
    // Counts are doubled in the entries.
    base::check(places_.size() < (std::size_t{1} << 31), "document too large");
    TermDictionary& dictionary = TermDictionary::shared();
    std::vector<std::uint32_t> numbers(n);
    {
      std::vector<std::string_view> views(terms_.begin(), terms_.end());
      dictionary.intern_all(views, keys_, numbers.data());
    }
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i)
      order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return numbers[a] < numbers[b]; });
    // Each term's places, grouped by term, in text order.
    std::vector<std::uint32_t> start(n + 1, 0);
    for (const Place& p : places_)
      ++start[p.id + 1];
    for (std::size_t i = 0; i < n; ++i)
      start[i + 1] += start[i];
    std::vector<Place> grouped(places_.size());
    {
      std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
      for (const Place& p : places_)
        grouped[next[p.id]++] = p;
    }
    std::vector<std::uint8_t>& out = doc.term_bytes;
    out.reserve(n * 4 + places_.size() * 2);
    std::uint32_t previous = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t id = order[k];
      put_varint(out, numbers[id] - previous);
      previous = numbers[id];
      if (k % kJumpEvery == 0)
        doc.term_jumps.push_back({numbers[id], static_cast<std::uint32_t>(out.size())});
      const std::uint32_t occurrences = start[id + 1] - start[id];
      put_varint(out, occurrences << 1 | (chunks_[id] != occurrences));
      if (chunks_[id] != occurrences) put_varint(out, chunks_[id]);
      if (occurrences == 0) continue;
      const Place& first = grouped[start[id]];
      put_varint(out, first.chunk);
      put_varint(out, first.at - doc.chunk_shapes[first.chunk].folded_start);
      for (std::uint32_t i = start[id] + 1; i < start[id + 1]; ++i)
        put_varint(out, grouped[i].at - grouped[i - 1].at);
    }
    out.shrink_to_fit();
    doc.term_jumps.shrink_to_fit();
    doc.term_count_ = n;
  }

  static constexpr std::size_t kJumpEvery = 16;

 private:
  struct Place {
    std::uint32_t id;
    std::uint32_t at;     // in the document's folded text
    std::uint32_t chunk;  // the chunk holding it
  };

  std::uint32_t intern(std::string&& term) {
    const std::uint32_t key = term_hash(term);
    if ((terms_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = key & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) {
        const auto id = static_cast<std::uint32_t>(terms_.size());
        slots_[at] = id + 1;
        terms_.push_back(std::move(term));
        keys_.push_back(key);
        last_chunk_.push_back(0);
        chunks_.push_back(0);
        return id;
      }
      if (keys_[slot - 1] == key && terms_[slot - 1] == term) return slot - 1;
    }
  }

  void grow() {
    std::vector<std::uint32_t> bigger(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    for (std::uint32_t id = 0; id < terms_.size(); ++id) {
      std::size_t at = keys_[id] & mask;
      while (bigger[at] != 0)
        at = (at + 1) & mask;
      bigger[at] = id + 1;
    }
    slots_ = std::move(bigger);
  }

  std::vector<std::uint32_t> slots_;  // term id + 1, 0 for free
  std::vector<std::string> terms_;
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> last_chunk_;  // chunk + 1 of the term's last occurrence
  std::vector<std::uint32_t> chunks_;      // chunks holding the term
  std::vector<Place> places_;
};

std::string time_stamp(double start) {
  std::uint64_t s = 0;
  if (std::isfinite(start) && start > 0) {
    double whole = std::trunc(start);
    s = whole >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(whole);
  }
  if (s < 3600) return fmt::format("{:02}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

NotesDocument::NotesDocument(records::Meeting m) : meeting(std::move(m)), lines(meeting.lines) {
  id_text = meeting.id.as_upper_string();
  if (meeting.participants) people = *meeting.participants;
  std::vector<records::Line>().swap(meeting.lines);
  people.insert(people.end(), lines.names().begin(), lines.names().end());
  std::sort(people.begin(), people.end());
  people.erase(std::unique(people.begin(), people.end()), people.end());
  people.shrink_to_fit();

  // The texts of the chunks other than the transcript's go to one buffer
  // first; those chunks then point into it. Transcript chunks read the lines.
  struct Piece {
    ChunkField field;
    std::size_t begin;
    std::size_t end;
    std::uint64_t line_start = 0;
    std::uint64_t line_end = 0;
  };
  std::vector<Piece> pieces;
  auto add_piece = [&](ChunkField field, std::string_view text, std::uint64_t line_start = 0,
                       std::uint64_t line_end = 0) {
    const std::size_t begin = chunk_text_.size();
    chunk_text_ += text;
    pieces.push_back({field, begin, chunk_text_.size(), line_start, line_end});
  };
  add_piece(ChunkField::title, meeting.title);
  if (!people.empty()) {
    const std::size_t begin = chunk_text_.size();
    for (std::size_t i = 0; i < people.size(); ++i) {
      if (i) chunk_text_ += ", ";
      chunk_text_ += people[i];
    }
    pieces.push_back({ChunkField::people, begin, chunk_text_.size()});
  }

  bool any_notes = false;
  std::string body;
  if (meeting.summary) {
    std::string_view rest = *meeting.summary;
    while (true) {
      std::size_t nl = rest.find('\n');
      std::string_view piece = trim_spaces_tabs(rest.substr(0, nl));
      if (!piece.empty() && !piece.starts_with("#")) {
        add_piece(is_checkbox(piece) ? ChunkField::action_item : ChunkField::notes, piece);
        if (any_notes) body += ' ';
        body += clean_text(piece);
        any_notes = true;
      }
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  }

  std::size_t first = 0;
  std::size_t sum = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    sum += char_count(lines.text(i));
    if (sum >= kTranscriptChunkChars || i + 1 == lines.size()) {
      pieces.push_back({ChunkField::transcript, 0, 0, first, i + 1});
      first = i + 1;
      sum = 0;
    }
  }
  chunk_text_.shrink_to_fit();

  TermTable table;
  chunks.reserve(pieces.size());
  chunk_shapes.reserve(pieces.size());
  const std::string_view all(chunk_text_);
  std::uint64_t folded_start = 0;
  for (const Piece& p : pieces) {
    const Chunk& chunk =
        p.field == ChunkField::transcript
            ? chunks.emplace_back(lines, p.line_start, p.line_end, table.scratch)
            : chunks.emplace_back(p.field, all.substr(p.begin, p.end - p.begin), p.line_start,
                                  p.line_end, table.scratch);
    // Meeting files are far smaller than 4 GB, and so their folded text.
    base::check(folded_start + chunk.folded_size <= UINT32_MAX, "document too large");
    table.add(static_cast<std::uint32_t>(chunks.size() - 1), folded_start);
    chunk_shapes.push_back({static_cast<std::uint32_t>(chunk.length),
                            static_cast<std::uint32_t>(folded_start), chunk.field});
    folded_start += chunk.folded_size;
  }
  folded_size = static_cast<std::uint32_t>(folded_start);
  transcript_chunk = static_cast<std::uint32_t>(chunks.size());
  for (std::uint32_t c = 0; c < chunks.size(); ++c) {
    if (chunks[c].field == ChunkField::transcript) {
      transcript_chunk = c;
      break;
    }
  }
  if (!any_notes) body += lines.joined(0, lines.size());
  preview = first_chars(meeting.title + ". " + body, kPreviewChars);

  for (const Chunk& c : chunks)
    total_length += c.length;
  chunk_shapes.shrink_to_fit();
  table.lay_out(*this);
}

records::Meeting NotesDocument::full_meeting() const {
  records::Meeting out = meeting;
  out.lines = lines.lines();
  return out;
}

std::uint32_t NotesDocument::ChunkLayout::chunk_holding(std::uint32_t place,
                                                       std::uint32_t from) const {
  const std::uint32_t n = count;
  const std::uint32_t g = std::max(guess(place), from);
  // shapes[lo].folded_start <= place < shapes[hi].folded_start (hi == n: the end).
  std::uint32_t lo = g;
  std::uint32_t hi = g + 1;
  if (shapes[g].folded_start <= place) {
    for (std::uint32_t step = 1; hi < n && shapes[hi].folded_start <= place; step *= 2) {
      lo = hi;
      hi = step >= n - lo ? n : lo + step;
    }
  } else {
    // The first chunk starts at 0, at or before any place.
    hi = g;
    lo = g - 1;
    for (std::uint32_t step = 1; shapes[lo].folded_start > place; step *= 2) {
      hi = lo;
      lo = lo > step ? lo - step : 0;
    }
  }
  return static_cast<std::uint32_t>(
      std::upper_bound(shapes + lo + 1, shapes + hi, place,
                       [](std::uint32_t v, const ChunkShape& s) { return v < s.folded_start; }) -
      shapes - 1);
}

std::optional<NotesDocument::TermEntry> NotesDocument::find_term(std::uint32_t id) const {
  // The last jump at or before `id`, then entry by entry.
  auto jump = std::upper_bound(term_jumps.begin(), term_jumps.end(), id,
                               [](std::uint32_t v, const TermJump& j) { return v < j.id; });
  if (jump == term_jumps.begin()) return std::nullopt;
  --jump;
  std::uint32_t current = jump->id;
  const std::uint8_t* p = term_bytes.data() + jump->at;
  const std::uint8_t* end = term_bytes.data() + term_bytes.size();
  while (true) {
    if (current == id) return entry_at(static_cast<std::uint32_t>(p - term_bytes.data()));
    if (current > id) return std::nullopt;
    skip_places(p, read_entry(p).occurrences);
    if (p == end) return std::nullopt;
    current += get_varint(p);
  }
}

Snippet NotesDocument::snippet(const Chunk& chunk, const std::vector<std::string>& terms) const {
  Snippet s;
  s.field = chunk.field;
  if (chunk.field != ChunkField::transcript || chunk.line_start >= lines.size()) {
    s.text = Terms::excerpt(chunk.text(), terms, kExcerptChars);
    return s;
  }
  std::vector<std::string> folded_terms;
  for (const std::string& t : terms) {
    std::string f = records::fold_unicode(t);
    if (!f.empty()) folded_terms.push_back(std::move(f));
  }
  std::size_t chosen = chunk.line_start;
  std::size_t end = std::min<std::size_t>(chunk.line_end, lines.size());
  for (std::size_t i = chunk.line_start; i < end; ++i) {
    std::string folded = records::fold_unicode(lines.text(i));
    if (std::any_of(folded_terms.begin(), folded_terms.end(),
                    [&](const std::string& t) { return folded.find(t) != std::string::npos; })) {
      chosen = i;
      break;
    }
  }
  const std::optional<std::string_view> name = lines.name(chosen);
  std::string label(name ? *name
                         : (lines.speaker(chosen) == records::Speaker::Others ? "Others" : "Me"));
  s.text = label + ": " + Terms::excerpt(lines.text(chosen), terms, kExcerptChars);
  s.line = chosen;
  s.at = time_stamp(lines.start(chosen));
  return s;
}

MeetingStatus status_of(const records::Meeting& m) {
  if (!m.ended_at) return MeetingStatus::recording;
  if (m.summary_error) return MeetingStatus::notes_failed;
  if (!m.summary) return MeetingStatus::notes_pending;
  return MeetingStatus::ready;
}

std::string_view kind_word(const records::Meeting& m) {
  return records::meeting_kind_name(m.kind.value_or(records::MeetingKind::Meeting));
}

MeetingSummary summary_of(const NotesDocument& doc) {
  const records::Meeting& m = doc.meeting;
  MeetingSummary s;
  s.id = doc.id_text;
  s.title = m.title;
  s.date = m.started_at.format_iso8601_local();
  if (m.ended_at) {
    double minutes = (m.ended_at->seconds - m.started_at.seconds) / 60.0;
    double rounded = std::round(minutes);  // halves away from zero
    if (std::isfinite(rounded) && std::abs(rounded) < 9.2e18) {
      s.duration_minutes = static_cast<std::int64_t>(rounded);
    }
  }
  s.kind = std::string(kind_word(m));
  s.status = status_of(m);
  if (!m.platform.empty()) s.platform = m.platform;
  s.folder = m.folder;
  s.starred = m.starred.value_or(false);
  s.participants = doc.people;
  s.open_action_items = m.open_task_count();
  s.transcript_lines = doc.lines.size();
  return s;
}

}  // namespace orvanel::notes
