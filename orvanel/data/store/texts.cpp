#include "orvanel/data/store/texts.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "base/utf.h"
#include "orvanel/data/json/json.h"
#include "orvanel/data/records/keys.h"

namespace orvanel::store {

using records::CfDate;
using records::CivilDateTime;

namespace {

constexpr const char* kMonthAbbrev[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthName[] = {"January", "February", "March",     "April",
                                      "May",     "June",     "July",      "August",
                                      "September", "October", "November", "December"};
constexpr const char* kWeekdayAbbrev[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kWeekdayName[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};

CivilDateTime local(CfDate t) {
  double ms = std::round((t.seconds + records::kCfEpochOffset) * 1000.0);
  std::int64_t millis = std::isfinite(ms) && std::fabs(ms) < 9.0e18 ? static_cast<std::int64_t>(ms) : 0;
  return records::local_datetime_from_millis(millis).wall();
}

std::int64_t day_number(const CivilDateTime& c) {
  return records::days_from_civil(c.year, c.month, c.day);
}

// Monday 0 .. Sunday 6 (1970-01-01 was a Thursday).
int weekday(const CivilDateTime& c) {
  std::int64_t d = day_number(c);
  return static_cast<int>(((d % 7) + 7 + 3) % 7);
}

std::string clock_of(const CivilDateTime& c) {
  int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  return fmt::format("{}:{:02} {}", h12, c.minute, c.hour < 12 ? "AM" : "PM");
}

std::string month_day_of(const CivilDateTime& c) {
  return fmt::format("{} {}", kMonthAbbrev[c.month - 1], c.day);
}

}  // namespace

LocalMoment local_moment(CfDate t) {
  LocalMoment m{t, local(t), 0};
  m.day = day_number(m.wall);
  return m;
}

bool same_local_day(CfDate a, CfDate b) { return local_moment(a).day == local_moment(b).day; }

std::string clock_time_text(CfDate date) { return clock_of(local(date)); }
std::string month_day_text(CfDate date) { return month_day_of(local(date)); }
std::string month_day_text(const LocalMoment& date) { return month_day_of(date.wall); }

std::string month_day_time_text(CfDate date) { return month_day_time_text(local_moment(date)); }
std::string month_day_time_text(const LocalMoment& date) {
  return fmt::format("{}, {}", month_day_of(date.wall), clock_of(date.wall));
}

std::string weekday_date_text(CfDate date) {
  CivilDateTime c = local(date);
  return fmt::format("{}, {} {}", kWeekdayName[weekday(c)], kMonthName[c.month - 1], c.day);
}

std::string relative_time_text(CfDate date, CfDate now) {
  return relative_time_text(local_moment(date), local_moment(now));
}

std::string relative_time_text(const LocalMoment& date, const LocalMoment& now) {
  double elapsed = now.t.seconds - date.t.seconds;
  if (!(elapsed > 0)) elapsed = 0;
  if (elapsed < 45) return "just now";
  if (elapsed < 3600)
    return fmt::format("{} min ago", static_cast<std::int64_t>(std::max(1.0, std::round(elapsed / 60))));
  if (elapsed < 86400 && date.day == now.day)
    return fmt::format("{} hr ago", static_cast<std::int64_t>(std::max(1.0, std::round(elapsed / 3600))));
  std::int64_t days = now.day - date.day;
  if (days == 1) return "yesterday";
  if (days >= 2 && days <= 13) return fmt::format("{} days ago", days);
  return month_day_text(date);
}

std::string short_timestamp_text(CfDate date, CfDate now) {
  return short_timestamp_text(local_moment(date), local_moment(now));
}

std::string short_timestamp_text(const LocalMoment& date, const LocalMoment& now) {
  if (date.day == now.day) return clock_of(date.wall);
  double d = (now.t.seconds - date.t.seconds) / 86400.0;
  if (d >= 0 && d < 6.5) return fmt::format("{} {}", kWeekdayAbbrev[weekday(date.wall)], clock_of(date.wall));
  return month_day_time_text(date);
}

// ---------------------------------------------------------------- texts

void set_task_owner(records::Meeting& m, std::size_t index, std::string_view owner) {
  if (!m.summary) return;
  std::vector<std::string> lines;
  std::string_view notes = *m.summary;
  std::size_t at = 0;
  while (true) {
    std::size_t lf = notes.find('\n', at);
    if (lf == std::string_view::npos) {
      lines.emplace_back(notes.substr(at));
      break;
    }
    lines.emplace_back(notes.substr(at, lf - at));
    at = lf + 1;
  }
  if (index >= lines.size()) return;
  std::string& line = lines[index];
  std::size_t pos = std::string::npos;
  for (std::string_view marker : {"- [ ] ", "- [x] ", "- [X] "}) {
    pos = line.find(marker);
    if (pos != std::string::npos) {
      pos += marker.size();
      break;
    }
  }
  if (pos == std::string::npos) return;
  auto [old_owner, task] = records::Meeting::split_owner(std::string_view(line).substr(pos));
  line = line.substr(0, pos) + std::string(owner) + ": " + task;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  m.summary = std::move(out);
}

std::pair<std::size_t, std::size_t> speaker_turn_range(const std::vector<records::Line>& lines,
                                                       std::size_t index) {
  if (index >= lines.size() || lines[index].speaker == records::Speaker::Me) return {index, index};
  const std::optional<std::string>& name = lines[index].name;
  auto same = [&](const records::Line& l) {
    return l.speaker == records::Speaker::Others && l.name == name;
  };
  std::size_t start = index;
  while (start > 0 && same(lines[start - 1]))
    --start;
  std::size_t end = index + 1;
  while (end < lines.size() && same(lines[end]))
    ++end;
  return {start, end};
}

std::vector<std::string> owner_choices(const records::Meeting& m) {
  std::vector<std::string> out{"Me"};
  if (m.participants) out.insert(out.end(), m.participants->begin(), m.participants->end());
  out.emplace_back("Unassigned");
  return out;
}

std::string step_description(const records::ActionStep& step) {
  struct Describe {
    std::string operator()(const records::OpenAppStep& s) const { return "Open " + s.app; }
    std::string operator()(const records::OpenUrlStep& s) const { return "Open " + s.url; }
    std::string operator()(const records::KeystrokeStep& s) const {
      auto k = records::Keystroke::parse(s.keys);
      if (!k) return "Press " + s.keys;
      std::string out = "Press ";
      using records::KeyModifier;
      const std::pair<KeyModifier, const char*> symbols[] = {{KeyModifier::Control, "⌃"},
                                                             {KeyModifier::Option, "⌥"},
                                                             {KeyModifier::Shift, "⇧"},
                                                             {KeyModifier::Command, "⌘"}};
      for (auto [mod, sym] : symbols)
        if (k->modifiers.contains(mod)) out += sym;
      static const std::pair<std::string_view, const char*> keys[] = {
          {"up", "↑"},     {"tab", "⇥"},    {"left", "←"},     {"down", "↓"},     {"space", "Space"},
          {"right", "→"},  {"return", "↩"}, {"escape", "⎋"},  {"delete", "⌫"}};
      for (auto [name, sym] : keys)
        if (k->key == name) return out + sym;
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(k->key);
      u.toUpper();
      std::string upper;
      u.toUTF8String(upper);
      return out + upper;
    }
    std::string operator()(const records::MenuStep& s) const {
      std::string out;
      for (std::size_t i = 0; i < s.path.size(); ++i) {
        if (i) out += " › ";
        out += s.path[i];
      }
      return out;
    }
    std::string operator()(const records::ShortcutStep& s) const {
      return fmt::format("Run shortcut “{}”", s.name);
    }
  };
  return std::visit(Describe{}, step);
}

std::string lower_text(std::string_view text) {
  std::string out(text);
  bool ascii = true;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    c = static_cast<char>(c + ((c >= 'A' && c <= 'Z') << 5));
  }
  if (ascii) return out;
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower();
  out.clear();
  u.toUTF8String(out);
  return out;
}

void lower_text_in_place(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      text = lower_text(text);
      return;
    }
    text[i] = static_cast<char>(c + ((c >= 'A' && c <= 'Z') << 5));
  }
}

std::vector<std::string> word_tokens(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower();
  std::vector<std::string> out;
  std::string word;
  for (int32_t i = 0; i < u.length();) {
    UChar32 cp = u.char32At(i);
    i += U16_LENGTH(cp);
    bool alnum = u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) ||
                 u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    if (alnum) {
      base::append_utf8(word, static_cast<char32_t>(cp));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

bool mostly_covered(std::string_view text, const std::vector<std::string>& others) {
  std::vector<std::string> words = word_tokens(text);
  if (words.size() < 3 || others.empty()) return false;
  std::set<std::string> vocabulary;
  for (const std::string& o : others)
    for (std::string& w : word_tokens(o))
      vocabulary.insert(std::move(w));
  std::size_t hits = 0;
  for (const std::string& w : words)
    hits += vocabulary.contains(w);
  return static_cast<double>(hits) / static_cast<double>(words.size()) >= 0.7;
}

std::string mcp_config_snippet(std::string_view program_path) {
  std::string out;
  json::Writer w(out, true);
  w.begin_object().key("mcpServers").begin_object().key("orvanel").begin_object();
  w.key("command").string(base::sanitize_utf8(program_path));
  w.end_object().end_object().end_object();
  return out;
}

}  // namespace orvanel::store
