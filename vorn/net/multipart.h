#pragma once
// multipart/form-data bodies for form data: named text fields and files,
// written in entry order under a random boundary.
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn::net {

struct FormText {
  std::string value;
};
struct FormFile {
  std::string bytes;
  std::string filename;
  std::string content_type;  // empty: application/octet-stream
};
struct FormEntry {
  std::string name;
  std::variant<FormText, FormFile> content;
};

struct MultipartBody {
  std::string boundary;
  std::string body;
};

// The failure is its text ("invalid multipart boundary", ...).
std::expected<MultipartBody, std::string> encode_multipart(const std::vector<FormEntry>& entries);
std::expected<MultipartBody, std::string> encode_multipart_with(const std::vector<FormEntry>& entries,
                                                                std::string boundary);
std::string normalize_newlines(std::string_view text);
std::string escape_form_name(std::string_view text);
bool is_valid_boundary(std::string_view boundary);

}  // namespace vorn::net
