#pragma once
// The application's resolver of its own assets ("assets/icons/folder.svg"
// and the like): their bytes, a file on disk that holds each (written into a
// private generation directory when the asset is not already a plain file),
// and whether two resolvers publish the same asset set. Assets come from one
// of three sources, fixed at creation: plain files under a root directory, a
// listed provider, or an embedded table. Thread-safe; long-lived.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "front/core/asset_source.h"

namespace front::core {

class AssetResolver : public AssetSource {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // A provider: given the name (as asked, prefix included) and the verified
  // flag, the bytes, none, or an error text.
  using Read = std::function<std::expected<std::optional<Bytes>, std::string>(const std::string& name, bool verified)>;

  inline static const std::string kInvalidFileName = "The file name is invalid.";

  // Root-directory mode. `widget_generation` stands for the bundle's
  // "LoramWidgetGeneration" value when there is one.
  explicit AssetResolver(std::filesystem::path root, std::optional<std::string> widget_generation = std::nullopt);
  // Listed-provider mode.
  AssetResolver(std::filesystem::path root, std::vector<std::string> names, std::string publication_id, Read read);
  // Embedded-table mode; fails with `kInvalidFileName` at the first invalid
  // name, or with the error of writing a texture file.
  static std::expected<std::unique_ptr<AssetResolver>, std::string> embedded(
      std::filesystem::path root, std::vector<std::string> names, std::map<std::string, Bytes> files,
      std::optional<std::map<std::string, std::string>> digests, std::shared_ptr<const void> retained, Read read);
  ~AssetResolver() override;
  AssetResolver(const AssetResolver&) = delete;
  AssetResolver& operator=(const AssetResolver&) = delete;

  static bool is_valid_name(std::string_view name);

  std::optional<Bytes> data(const std::string& name, bool verified = true);
  std::optional<std::filesystem::path> file_url(const std::string& name);
  std::optional<std::filesystem::path> materialized_url(const std::string& name, std::uint64_t max_bytes, bool always,
                                                        bool verified = true, bool keep_name = false);
  std::optional<std::string> last_refusal();
  bool has_names() const { return names_.has_value(); }
  const std::filesystem::path& root() const { return root_; }
  bool has_digests() const { return digests_.has_value(); }
  const std::string& publication_id() const { return publication_id_; }
  bool is_same_publication(const AssetResolver& other) const;
  bool has_same_digest(const std::string& name, const AssetResolver& other) const;
  bool is_unchanged(const std::string& name, const AssetResolver& other, const std::optional<Bytes>& data);

  // AssetSource: the verified bytes.
  std::optional<std::vector<std::uint8_t>> asset_bytes(std::string_view name) override;

  // The generation directory, once made.
  std::optional<std::filesystem::path> generation_directory();

 private:
  AssetResolver() = default;
  std::optional<std::filesystem::path> root_probe(const std::string& name, bool strict);  // under lock
  std::expected<std::optional<Bytes>, std::string> lookup(const std::string& name, bool verified);
  std::expected<std::filesystem::path, std::string> make_directory();  // under lock
  void refuse(const std::string& text);                                  // under lock

  std::filesystem::path root_;
  std::string publication_id_;
  std::optional<std::map<std::string, std::string>> digests_;
  std::optional<std::vector<std::string>> names_;
  std::optional<std::set<std::string>> name_set_;
  Read read_;
  std::shared_ptr<const void> retained_;
  std::recursive_mutex lock_;
  std::map<std::string, Bytes> cache_;
  std::map<std::string, std::filesystem::path> files_;
  std::optional<std::filesystem::path> directory_;
  std::optional<std::string> last_refusal_;
  std::optional<std::filesystem::path> base_;
};

// A fresh random UUID text (upper-case hexadecimal, 8-4-4-4-12).
std::string random_uuid();

}  // namespace front::core
