#include "front/core/asset_resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "base/atomic_file.h"

namespace front::core {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "assets/";

std::string base64url(std::string_view s) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= s.size(); i += 3) {
    std::uint32_t v = (static_cast<unsigned char>(s[i]) << 16) | (static_cast<unsigned char>(s[i + 1]) << 8) |
                      static_cast<unsigned char>(s[i + 2]);
    for (int k = 3; k >= 0; --k) out += table[(v >> (6 * k)) & 63];
  }
  std::size_t rest = s.size() - i;
  if (rest == 1) {
    std::uint32_t v = static_cast<unsigned char>(s[i]) << 16;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
  } else if (rest == 2) {
    std::uint32_t v = (static_cast<unsigned char>(s[i]) << 16) | (static_cast<unsigned char>(s[i + 1]) << 8);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
  }
  return out;
}

std::string_view as_text(const AssetResolver::Bytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::expected<void, std::string> write_read_only(const fs::path& target, const AssetResolver::Bytes& bytes) {
  auto written = base::write_file_atomic(target, as_text(bytes), 0400);
  if (!written) return std::unexpected(written.error().message);
  return {};
}

}  // namespace

std::string random_uuid() {
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}()};
  std::uint64_t a, b;
  {
    std::lock_guard lock(m);
    a = rng();
    b = rng();
  }
  a = (a & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
  b = (b & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 1
  char buf[37];
  std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return buf;
}

bool AssetResolver::is_valid_name(std::string_view name) {
  if (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  if (name.empty() || name.size() > 128) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c > 0x7E || c == '\\') return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = name.find('/', start);
    std::string_view piece = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

AssetResolver::AssetResolver(fs::path root, std::optional<std::string> widget_generation) : root_(std::move(root)) {
  publication_id_ = "embedded:" + (widget_generation ? *widget_generation : root_.string());
}

AssetResolver::AssetResolver(fs::path root, std::vector<std::string> names, std::string publication_id, Read read)
    : root_(std::move(root)), publication_id_(std::move(publication_id)), read_(std::move(read)) {
  name_set_ = std::set<std::string>(names.begin(), names.end());
  names_ = std::move(names);
}

std::expected<std::unique_ptr<AssetResolver>, std::string> AssetResolver::embedded(
    fs::path root, std::vector<std::string> names, std::map<std::string, Bytes> files,
    std::optional<std::map<std::string, std::string>> digests, std::shared_ptr<const void> retained, Read read) {
  std::unique_ptr<AssetResolver> r(new AssetResolver());
  r->root_ = std::move(root);
  r->publication_id_ = random_uuid();
  r->digests_ = std::move(digests);
  r->retained_ = std::move(retained);
  r->read_ = std::move(read);
  r->name_set_ = std::set<std::string>(names.begin(), names.end());
  r->names_ = std::move(names);
  for (const auto& n : *r->names_)
    if (!is_valid_name(n)) return std::unexpected(kInvalidFileName);
  for (const auto& [name, bytes] : files)
    if (!is_valid_name(name)) return std::unexpected(kInvalidFileName);
  std::lock_guard lock(r->lock_);
  for (auto& [name, bytes] : files) {
    if (name.ends_with(".tex")) {
      auto dir = r->make_directory();
      if (!dir) return std::unexpected(dir.error());
      fs::path target = *dir / base64url(name);
      if (auto w = write_read_only(target, bytes); !w) return std::unexpected(w.error());
      r->files_[name] = target;
    } else {
      r->cache_[name] = std::move(bytes);
    }
  }
  return r;
}

AssetResolver::~AssetResolver() {
  if (directory_) {
    std::error_code ec;
    // Files are read-only; their directory is not, so removal works.
    fs::remove_all(*directory_, ec);
  }
}

void AssetResolver::refuse(const std::string& text) {
  if (!last_refusal_) last_refusal_ = text;
}

std::optional<std::string> AssetResolver::last_refusal() {
  std::lock_guard lock(lock_);
  return last_refusal_;
}

std::optional<fs::path> AssetResolver::generation_directory() {
  std::lock_guard lock(lock_);
  return directory_;
}

std::optional<fs::path> AssetResolver::root_probe(const std::string& name, bool strict) {
  if (!is_valid_name(name)) return std::nullopt;
  std::error_code ec;
  if (!base_) {
    auto b = fs::weakly_canonical(root_, ec);
    base_ = ec ? root_.lexically_normal() : b;
  }
  fs::path candidate = fs::canonical(*base_ / name, ec);
  if (ec) return std::nullopt;
  std::string base_text = base_->string();
  std::string prefix = base_text == "/" ? "/" : base_text + "/";
  if (!candidate.string().starts_with(prefix)) return std::nullopt;
  if (!fs::exists(candidate, ec) || fs::is_directory(candidate, ec)) return std::nullopt;
  if (!strict) return candidate;
  // Strict: the path as named must itself be the file, no link on the way.
  std::string expected = prefix + name;
  struct stat st;
  if (lstat(expected.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (candidate.string() != expected) return std::nullopt;
  return candidate;
}

std::optional<fs::path> AssetResolver::file_url(const std::string& name) {
  if (names_) return std::nullopt;
  std::lock_guard lock(lock_);
  return root_probe(name, false);
}

std::expected<std::optional<AssetResolver::Bytes>, std::string> AssetResolver::lookup(const std::string& name,
                                                                                      bool verified) {
  enum class Kind { none, file, provider } kind = Kind::none;
  fs::path file;
  bool from_probe = false;
  {
    std::lock_guard lock(lock_);
    if (!is_valid_name(name)) return std::unexpected(kInvalidFileName);
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    if (auto it = files_.find(name); it != files_.end()) {
      kind = Kind::file;
      file = it->second;
    } else if (read_) {
      if (!name_set_ || !name_set_->contains(name)) return std::optional<Bytes>();
      kind = Kind::provider;
    } else if (!names_) {
      auto probed = root_probe(name, false);
      if (!probed) return std::optional<Bytes>();
      kind = Kind::file;
      file = *probed;
      from_probe = true;
    } else {
      return std::optional<Bytes>();
    }
  }
  if (kind == Kind::provider) {
    auto got = read_(name, verified);
    if (!got) return std::unexpected(got.error());
    if (*got && verified && !name.ends_with(".tex")) {
      std::lock_guard lock(lock_);
      cache_[name] = **got;
    }
    return *got;
  }
  auto text = base::read_file(file);
  if (!text) {
    // A file under the root that went away (or became a directory) is silent.
    struct stat st;
    bool gone = stat(file.c_str(), &st) != 0 ? (errno == ENOENT || errno == ENOTDIR) : S_ISDIR(st.st_mode);
    if (from_probe && gone) return std::optional<Bytes>();
    return std::unexpected(text.error().message);
  }
  return Bytes(text->begin(), text->end());
}

std::optional<AssetResolver::Bytes> AssetResolver::data(const std::string& name, bool verified) {
  if (!is_valid_name(name)) return std::nullopt;
  auto got = lookup(name, verified);
  if (!got) {
    std::lock_guard lock(lock_);
    refuse(got.error());
    return std::nullopt;
  }
  return std::move(*got);
}

std::optional<std::vector<std::uint8_t>> AssetResolver::asset_bytes(std::string_view name) {
  return data(std::string(name), true);
}

std::expected<fs::path, std::string> AssetResolver::make_directory() {
  if (directory_) return *directory_;
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec) / ("loram-generation-" + random_uuid());
  if (ec) return std::unexpected(ec.message());
  if (mkdir(dir.c_str(), 0700) != 0) return std::unexpected(dir.string() + ": " + std::strerror(errno));
  directory_ = dir;
  return dir;
}

std::optional<fs::path> AssetResolver::materialized_url(const std::string& name, std::uint64_t max_bytes, bool always,
                                                        bool verified, bool keep_name) {
  const std::string key = keep_name ? std::string(1, '\0') + name : name;
  {
    std::lock_guard lock(lock_);
    if (!names_) return root_probe(name, keep_name);
    if (auto it = files_.find(key); it != files_.end()) return it->second;
  }
  auto bytes = data(name, verified);
  if (!bytes) return std::nullopt;
  if (!always && bytes->size() > max_bytes) return std::nullopt;
  std::lock_guard lock(lock_);
  if (auto it = files_.find(key); it != files_.end()) return it->second;
  auto fail = [&](const std::string& why) -> std::optional<fs::path> {
    refuse("verified asset materialization failed: " + why);
    return std::nullopt;
  };
  auto dir = make_directory();
  if (!dir) return fail(dir.error());
  fs::path target = keep_name ? *dir / random_uuid() / fs::path(name).filename() : *dir / name;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return fail(ec.message());
  if (auto w = write_read_only(target, *bytes); !w) return fail(w.error());
  files_[key] = target;
  return target;
}

bool AssetResolver::is_same_publication(const AssetResolver& other) const {
  if (publication_id_ == other.publication_id_) return true;
  return digests_ && other.digests_ && *digests_ == *other.digests_;
}

bool AssetResolver::has_same_digest(const std::string& name, const AssetResolver& other) const {
  if (!digests_ || !other.digests_) return false;
  auto a = digests_->find(name);
  auto b = other.digests_->find(name);
  if (a == digests_->end() && b == other.digests_->end()) return true;
  return a != digests_->end() && b != other.digests_->end() && a->second == b->second;
}

bool AssetResolver::is_unchanged(const std::string& name, const AssetResolver& other, const std::optional<Bytes>& data) {
  if (digests_ && other.digests_) return has_same_digest(name, other);
  if (!data) return false;
  std::lock_guard lock(lock_);
  auto it = cache_.find(name);
  return it != cache_.end() && it->second == *data;
}

}  // namespace front::core
