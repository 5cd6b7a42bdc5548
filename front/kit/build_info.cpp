#include "front/kit/build_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/utf.h"
#include "num/decimal.h"

namespace front::kit {
namespace {

std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    auto semi = s.find(';', i);
    if (semi == std::string_view::npos) return out + std::string(s.substr(i));
    auto ent = s.substr(i + 1, semi - i - 1);
    if (ent == "amp") out += '&';
    else if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else out += std::string(s.substr(i, semi - i + 1));
    i = semi;
  }
  return out;
}

// A small reader of XML elements: tags and their text.
struct Xml {
  std::string_view s;
  std::size_t at = 0;

  // The next tag ("<name>", "</name>", "<name/>"), skipping text, comments,
  // declarations and the document type.
  std::optional<std::string_view> tag() {
    for (;;) {
      auto lt = s.find('<', at);
      if (lt == std::string_view::npos) return std::nullopt;
      if (s.substr(lt).starts_with("<!--")) {
        auto end = s.find("-->", lt);
        if (end == std::string_view::npos) return std::nullopt;
        at = end + 3;
        continue;
      }
      auto gt = s.find('>', lt);
      if (gt == std::string_view::npos) return std::nullopt;
      at = gt + 1;
      auto t = s.substr(lt, gt - lt + 1);
      if (t.starts_with("<?") || t.starts_with("<!")) continue;
      return t;
    }
  }
  static std::string_view name(std::string_view t) {
    std::size_t b = t.starts_with("</") ? 2 : 1;
    std::size_t e = b;
    while (e < t.size() && t[e] != '>' && t[e] != '/' && t[e] != ' ') ++e;
    return t.substr(b, e - b);
  }
  // The text up to the closing tag of `element`.
  std::optional<std::string> text(std::string_view element) {
    std::string close = "</" + std::string(element) + ">";
    auto end = s.find(close, at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string out = unescape(s.substr(at, end - at));
    at = end + close.size();
    return out;
  }
  // Skips an element whose opening tag was just read (nesting counted).
  bool skip(std::string_view open) {
    if (open.ends_with("/>")) return true;
    auto n = name(open);
    int depth = 1;
    while (depth > 0) {
      auto t = tag();
      if (!t) return false;
      if (name(*t) != n) continue;
      if (t->starts_with("</")) --depth;
      else if (!t->ends_with("/>")) ++depth;
    }
    return true;
  }
};

std::optional<std::string> text(const InfoDictionary& info, const std::string& key) {
  auto it = info.find(key);
  if (it == info.end()) return std::nullopt;
  if (auto s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::optional<bool> boolean(const InfoDictionary& info, const std::string& key) {
  auto it = info.find(key);
  if (it == info.end()) return std::nullopt;
  if (auto b = std::get_if<bool>(&it->second)) return *b;
  return std::nullopt;
}

std::string first10(const std::string& s) { return s.substr(0, 10); }

}  // namespace

std::optional<InfoDictionary> parse_info_plist(std::string_view xml) {
  Xml x{xml};
  std::optional<std::string_view> t;
  while ((t = x.tag()) && Xml::name(*t) != "dict") {
    if (Xml::name(*t) != "plist") return std::nullopt;
  }
  if (!t || t->ends_with("/>")) return t ? std::optional<InfoDictionary>(InfoDictionary{}) : std::nullopt;
  InfoDictionary out;
  for (;;) {
    auto k = x.tag();
    if (!k) return std::nullopt;
    if (*k == "</dict>") return out;
    if (Xml::name(*k) != "key") return std::nullopt;
    auto key = x.text("key");
    auto v = x.tag();
    if (!key || !v) return std::nullopt;
    auto n = Xml::name(*v);
    if (*v == "<true/>") {
      out[*key] = true;
    } else if (*v == "<false/>") {
      out[*key] = false;
    } else if (n == "string" && !v->ends_with("/>")) {
      auto s = x.text("string");
      if (!s) return std::nullopt;
      out[*key] = *s;
    } else if (*v == "<string/>") {
      out[*key] = std::string();
    } else if ((n == "integer" || n == "real") && !v->ends_with("/>")) {
      auto s = x.text(n);
      if (!s) return std::nullopt;
      if (auto d = num::parse_f64(*s)) out[*key] = *d;
    } else if (!x.skip(*v)) {
      return std::nullopt;
    }
  }
}

namespace build_info {

InfoDictionary load_info_dictionary(const std::string& executable_path) {
  std::filesystem::path exe = std::filesystem::path(executable_path).lexically_normal();
  std::filesystem::path file = exe.parent_path() / (exe.filename().string() + "-Info.plist");
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return parse_info_plist(ss.str()).value_or(InfoDictionary{});
}

const InfoDictionary& app_info_dictionary() {
  static const InfoDictionary info = [] {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? InfoDictionary{} : load_info_dictionary(exe.string());
  }();
  return info;
}

std::string display_name(const InfoDictionary& info) {
  if (auto n = text(info, "CFBundleDisplayName")) return *n;
  if (auto n = text(info, "CFBundleName")) return *n;
  return "Loram";
}

DevMenu dev_menu_setting(const Environment& env, const InfoDictionary& info, std::optional<bool> user_default) {
  if (auto it = env.find("LORAM_DEV_MENU"); it != env.end()) return it->second == "0" ? DevMenu::off : DevMenu::on;
  if (auto b = boolean(info, "LoramDevMenu")) return *b ? DevMenu::on : DevMenu::off;
  if (user_default) return *user_default ? DevMenu::on : DevMenu::off;
  return DevMenu::unset;
}

bool is_release_build(bool production, const InfoDictionary& info) {
  if (production) return true;
  auto kind = text(info, "LoramBuildKind");
  return kind == "release" || kind == "archive";
}

std::string relative_age(double s) {
  if (!(s >= 60)) return "just now";
  if (s < 3600) return std::to_string(static_cast<long long>(s / 60)) + " min ago";
  if (s < 86400) return std::to_string(static_cast<long long>(s / 3600)) + " h ago";
  return std::to_string(static_cast<long long>(s / 86400)) + " d ago";
}

std::optional<std::chrono::system_clock::time_point> parse_build_time(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)
  auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > t.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  auto Y = digits(0, 4), M = digits(5, 2), D = digits(8, 2), h = digits(11, 2), m = digits(14, 2), s = digits(17, 2);
  if (!Y || !M || !D || !h || !m || !s || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
      t[16] != ':')
    return std::nullopt;
  if (*M < 1 || *M > 12 || *D < 1 || *D > 31 || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
  std::size_t at = 19;
  double fraction = 0;
  if (at < t.size() && t[at] == '.') {
    std::size_t b = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == b) return std::nullopt;
    fraction = std::stod("0." + std::string(t.substr(b, at - b)));
  }
  int offset = 0;
  if (at < t.size() && t[at] == 'Z') {
    ++at;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    auto oh = digits(at + 1, 2), om = digits(at + 4, 2);
    if (!oh || !om || at + 3 >= t.size() || t[at + 3] != ':') return std::nullopt;
    offset = (t[at] == '-' ? -1 : 1) * (*oh * 3600 + *om * 60);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != t.size()) return std::nullopt;
  std::chrono::sys_days day = std::chrono::year(*Y) / std::chrono::month(static_cast<unsigned>(*M)) /
                              std::chrono::day(static_cast<unsigned>(*D));
  if (!(std::chrono::year(*Y) / std::chrono::month(static_cast<unsigned>(*M)) /
        std::chrono::day(static_cast<unsigned>(*D)))
           .ok())
    return std::nullopt;
  auto tp = std::chrono::system_clock::time_point(day) + std::chrono::hours(*h) + std::chrono::minutes(*m) +
            std::chrono::seconds(*s) - std::chrono::seconds(offset);
  return tp + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(fraction));
}

std::vector<std::string> build_lines(const InfoDictionary& info, const std::optional<std::string>& extra,
                                     std::chrono::system_clock::time_point now) {
  auto q = [&](const char* key) { return text(info, key).value_or("?"); };
  std::string name = text(info, "CFBundleDisplayName").value_or(text(info, "CFBundleName").value_or("?"));
  std::vector<std::string> lines;
  lines.push_back(name + " \u2014 " + q("CFBundleIdentifier"));
  lines.push_back("version " + q("CFBundleShortVersionString") + " (" + q("CFBundleVersion") + ")");
  if (auto built = text(info, "LoramBuildTime")) {
    if (auto tp = parse_build_time(*built)) {
      std::time_t tt = std::chrono::system_clock::to_time_t(*tp);
      std::tm local{};
      localtime_r(&tt, &local);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
      double age = std::chrono::duration<double>(now - *tp).count();
      std::string line = std::string("built ") + stamp + " (" + relative_age(age) + ")";
      if (auto host = text(info, "LoramBuildHost")) line += " on " + *host;
      lines.push_back(line);
    }
  }
  if (auto x = text(info, "LoramBuildXcode")) lines.push_back(*x);
  auto commit_line = [&](const char* prefix, const char* commit, const char* dirty, const char* branch) {
    auto c = text(info, commit);
    if (!c) return;
    std::string line = prefix + first10(*c);
    if (boolean(info, dirty) == true) line += " (dirty)";
    if (auto b = text(info, branch)) line += " on " + *b;
    lines.push_back(line);
  };
  commit_line("loram2 ", "LoramCommit", "LoramCommitDirty", "LoramBranch");
  commit_line("app ", "LoramAppCommit", "LoramAppCommitDirty", "LoramAppBranch");
  if (auto k = text(info, "LoramBuildKind")) lines.push_back(*k);
  if (auto r = text(info, "LoramDistributionRevision")) lines.push_back("revision " + *r);
  if (extra) lines.push_back(*extra);
  return lines;
}

std::optional<std::string> release_notes(const InfoDictionary& info) {
  auto n = text(info, "LoramReleaseNotes");
  if (!n || n->empty()) return std::nullopt;
  return n;
}

std::string about_text(const std::vector<std::string>& lines, const std::optional<std::string>& notes) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  if (notes) out += "\n\nRelease notes\n" + *notes;
  return out;
}

std::string c_string_text(std::span<const std::uint8_t> bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  return base::sanitize_utf8({reinterpret_cast<const char*>(bytes.data()), n});
}

std::string hardware_model() {
  std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
  std::string model;
  if (in && std::getline(in, model) && !model.empty()) return base::sanitize_utf8(model);
  struct utsname u {};
  if (uname(&u) != 0) return "";
  return c_string_text({reinterpret_cast<const std::uint8_t*>(u.machine), sizeof u.machine});
}

std::string machine_description() {
  std::string out;
  if (const char* sim = std::getenv("SIMULATOR_MODEL_IDENTIFIER")) {
    out = std::string(sim) + " (simulator)";
  } else {
    out = hardware_model();
  }
  struct utsname u {};
  std::string os = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : "unknown system";
  return out + " \u00B7 " + os;
}

}  // namespace build_info
}  // namespace front::kit
