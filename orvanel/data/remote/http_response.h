#pragma once
// Writing one HTTP response, to a connection or into a byte buffer (requests
// that came through the relay tunnel), with the same bytes either way; the
// public origin of a request; and the process-wide status notification.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/json/json.h"
#include "orvanel/data/remote/http_request.h"

namespace orvanel::remote {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Where a handler's response goes. Socket write failures are ignored.
struct OutputSink {
  int fd = -1;
  std::string* buffer = nullptr;

  static OutputSink socket(int fd) { return OutputSink{fd, nullptr}; }
  static OutputSink into(std::string& out) { return OutputSink{-1, &out}; }
  // False when a socket write failed.
  bool write(std::string_view bytes) const;
};

// Whether a text may stand in a response head: no control characters but
// horizontal tab (so no CR or LF that would end the line).
bool is_header_safe(std::string_view text);

void write_response(const OutputSink& sink, std::uint16_t status, std::string_view reason,
                    std::string_view content_type, const HeaderList& extra_headers,
                    std::string_view body);

// The value as compact JSON, keys in ascending byte order.
void write_json(const OutputSink& sink, std::uint16_t status, std::string_view reason,
                const HeaderList& extra_headers, const json::Value& value);
// {"error": code} or {"error": code, "error_description": description}.
json::Value error_object(std::string_view code, std::optional<std::string_view> description = {});

// The origin used for absolute addresses in answers: the configured one, else
// built from the request. Forwarding headers count only for tunnelled
// requests; a direct client cannot choose the addresses the server announces
// through them.
std::string effective_origin(const HttpRequest& request, std::string_view configured_origin);

// The callback an embedding application installs to learn that the
// authorization state or the tunnel status changed. Empty removes it.
void set_status_notifier(std::function<void()> callback);
void notify_status_changed();

}  // namespace orvanel::remote
