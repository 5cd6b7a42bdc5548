#include "vorn/net/multipart.h"

#include <sys/random.h>

#include <cerrno>

#include "vorn/error.h"

namespace vorn::net {
namespace {

bool add(std::size_t& total, std::size_t n) {
  if (total > SIZE_MAX - n) return false;
  total += n;
  return true;
}

bool is_valid_content_type(std::string_view t) {
  for (unsigned char c : t)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string escape_form_name(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "%0A";
    else if (c == '\r')
      out += "%0D";
    else if (c == '"')
      out += "%22";
    else
      out += c;
  }
  return out;
}

bool is_valid_boundary(std::string_view b) {
  if (b.empty() || b.size() > 70 || b.back() == ' ') return false;
  for (char c : b) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view(" '()+,-./:=?_").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

std::expected<MultipartBody, std::string> encode_multipart(const std::vector<FormEntry>& entries) {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("multipart boundary entropy failed: " + os_error_text(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string boundary = "----vorn2-";
  for (unsigned char c : raw) {
    boundary += hex[c >> 4];
    boundary += hex[c & 15];
  }
  return encode_multipart_with(entries, std::move(boundary));
}

std::expected<MultipartBody, std::string> encode_multipart_with(const std::vector<FormEntry>& entries,
                                                                std::string boundary) {
  if (!is_valid_boundary(boundary)) return std::unexpected("invalid multipart boundary");
  std::size_t total = 0;
  bool ok = true;
  for (const auto& e : entries) {
    ok = ok && add(total, 2 + boundary.size() + 40) && add(total, escape_form_name(normalize_newlines(e.name)).size());
    if (const auto* text = std::get_if<FormText>(&e.content)) {
      ok = ok && add(total, 5) && add(total, normalize_newlines(text->value).size());
    } else {
      const auto& file = std::get<FormFile>(e.content);
      if (!is_valid_content_type(file.content_type)) return std::unexpected("invalid multipart file content type");
      ok = ok && add(total, 13) && add(total, escape_form_name(file.filename).size()) && add(total, 17) &&
           add(total, file.content_type.empty() ? 24 : file.content_type.size()) && add(total, 4) &&
           add(total, file.bytes.size());
    }
    ok = ok && add(total, 2);
  }
  ok = ok && add(total, 2 + boundary.size() + 4);
  if (!ok) return std::unexpected("multipart body length overflow");
  std::string out;
  out.reserve(total);
  for (const auto& e : entries) {
    out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"";
    out += escape_form_name(normalize_newlines(e.name));
    if (const auto* text = std::get_if<FormText>(&e.content)) {
      out += "\"\r\n\r\n";
      out += normalize_newlines(text->value);
    } else {
      const auto& file = std::get<FormFile>(e.content);
      out += "\"; filename=\"" + escape_form_name(file.filename) + "\"\r\nContent-Type: ";
      out += file.content_type.empty() ? "application/octet-stream" : file.content_type;
      out += "\r\n\r\n";
      out += file.bytes;
    }
    out += "\r\n";
  }
  out += "--" + boundary + "--\r\n";
  return MultipartBody{std::move(boundary), std::move(out)};
}

}  // namespace vorn::net
