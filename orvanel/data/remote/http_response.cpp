#include "orvanel/data/remote/http_response.h"

#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {

bool is_header_safe(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  return true;
}

bool OutputSink::write(std::string_view bytes) const {
  if (buffer) {
    buffer->append(bytes);
    return true;
  }
  while (!bytes.empty()) {
    ssize_t r = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(r));
  }
  return true;
}

void write_response(const OutputSink& sink, std::uint16_t status, std::string_view reason,
                    std::string_view content_type, const HeaderList& extra_headers,
                    std::string_view body) {
  std::string head;
  head.reserve(512);
  head += "HTTP/1.1 ";
  head += std::to_string(status);
  head += ' ';
  head += reason;
  head += "\r\nContent-Length: ";
  head += std::to_string(body.size());
  head +=
      "\r\nConnection: close\r\n"
      "Access-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Methods: GET, POST, DELETE, OPTIONS\r\n"
      "Access-Control-Allow-Headers: Authorization, Content-Type, Accept, Mcp-Session-Id, "
      "Mcp-Protocol-Version, Last-Event-ID\r\n"
      "Access-Control-Expose-Headers: Mcp-Session-Id, WWW-Authenticate\r\n";
  if (!content_type.empty()) {
    head += "Content-Type: ";
    head += content_type;
    head += "\r\n";
  }
  for (const auto& [name, value] : extra_headers) {
    // A value that could end the line or the head is never written.
    if (!is_header_safe(name) || !is_header_safe(value)) continue;
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  head += "\r\n";
  sink.write(head);
  if (!body.empty()) sink.write(body);
}

void write_json(const OutputSink& sink, std::uint16_t status, std::string_view reason,
                const HeaderList& extra_headers, const json::Value& value) {
  write_response(sink, status, reason, "application/json; charset=utf-8", extra_headers,
                 json::to_string(value));
}

json::Value error_object(std::string_view code, std::optional<std::string_view> description) {
  json::Object o;
  o["error"] = json::Value(code);
  if (description) o["error_description"] = json::Value(*description);
  return o;
}

std::string effective_origin(const HttpRequest& request, std::string_view configured_origin) {
  if (!configured_origin.empty()) return std::string(configured_origin);
  std::string scheme = "http";
  std::optional<std::string> host;
  if (request.tunnelled) {
    if (auto proto = request.header("x-forwarded-proto")) {
      std::string_view first = *proto;
      first = records::trim_unicode_space(first.substr(0, first.find(',')));
      if (!first.empty()) scheme = std::string(first);
    }
    host = request.header("x-forwarded-host");
  }
  if (!host) host = request.header("host");
  return scheme + "://" + (host ? *host : std::string("127.0.0.1"));
}

namespace {
std::mutex g_notifier_mutex;
std::shared_ptr<std::function<void()>> g_notifier;
}  // namespace

void set_status_notifier(std::function<void()> callback) {
  std::lock_guard lock(g_notifier_mutex);
  g_notifier = callback ? std::make_shared<std::function<void()>>(std::move(callback)) : nullptr;
}

void notify_status_changed() {
  std::shared_ptr<std::function<void()>> callback;
  {
    std::lock_guard lock(g_notifier_mutex);
    callback = g_notifier;
  }
  if (callback) (*callback)();
}

}  // namespace orvanel::remote
