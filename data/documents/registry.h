#pragma once
// Document handles and "doc:/" paths. When the user chooses or opens a file
// or folder for an app, the host registers it here, keeps the containing
// folder open, and the app gets "doc:/" + id + "/" + name instead of the
// absolute path. File operations resolve such paths back to the held folder
// and a path below it, after checking that the asking window may use them.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vorn/fd.h"

namespace data::documents {

struct HeldFolder {
  vorn::UniqueFd fd;
};
using SharedFolder = std::shared_ptr<const HeldFolder>;

struct DocError {
  enum class Category : std::uint8_t { InvalidInput, NotFound, NotADirectory, Os, General };
  Category category = Category::General;
  int os_error = 0;
  std::string message;
};

struct DocumentLocation {
  SharedFolder folder;
  std::string relative;               // below the held folder ("" for a folder entry itself)
  std::optional<std::string> name;    // a file entry's name
};

// The display name alone (a path of just the id), or the location.
using Resolution = std::variant<std::string, DocumentLocation>;

std::expected<Resolution, DocError> resolve_document_path(std::string_view text, std::uint64_t window,
                                                          bool lenient_name);

std::optional<std::string> register_document(const std::string& path, vorn::UniqueFd folder, bool is_folder,
                                             std::uint64_t window, bool sharing);
std::optional<std::string> hold_document(const std::string& path, std::uint64_t window, bool sharing);

struct ChosenPath {
  std::string path;
  vorn::UniqueFd folder;
  bool is_folder = false;
  std::uint64_t size = 0;
};
std::expected<ChosenPath, DocError> hold_chosen_path(const std::string& path);
struct Registered {
  std::string document_path;
  std::uint64_t size = 0;
  bool is_folder = false;
};
std::expected<Registered, DocError> register_chosen_path(const std::string& path, std::uint64_t window);
std::expected<std::pair<std::uint64_t, bool>, DocError> probe_chosen_path(const std::string& path);
std::optional<std::string> register_opened_document(const std::string& path, std::uint64_t window);

struct DocumentInfo {
  std::string path;
  std::string display_name;
  bool is_folder = false;
};
std::optional<DocumentInfo> document_info(std::uint64_t id);
std::optional<std::string> document_folder_path(std::string_view text, std::uint64_t window);
bool chosen_item_covers(const std::string& item_path, bool item_is_folder, const std::string& path);
std::expected<std::string, DocError> test_window_file(const std::string& directory, std::string_view identifier);

// The host's record of each window's app, and the owner of kept entries.
void set_window_app(std::uint64_t window, std::optional<std::string> app);
std::optional<std::string> app_identity_of(std::uint64_t window);
void set_document_owner(std::uint64_t id, const std::string& app);
// Forgets every document of a window and its app link (the window closed).
void forget_window_documents(std::uint64_t window);
// Raises the last id given out to at least `id`.
void raise_last_document_id(std::uint64_t id);
// Registers under a given id (a kept document restored at launch).
bool register_with_id(std::uint64_t id, const std::string& path, const std::string& display_name, bool is_folder,
                      vorn::UniqueFd folder, std::uint64_t window, const std::string& app);

// The kept documents raise an app's next number past every id given to one
// of its windows; false withdraws the new entry.
void set_kept_number_reservation(std::function<bool(const std::string& app, std::uint64_t id)> reserve);

}  // namespace data::documents
