#include "orvanel/data/mcp/mcp_stdio.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "base/scope.h"
#include "base/utf.h"
#include "orvanel/data/json/json.h"
#include "orvanel/data/mcp/mcp_rpc.h"
#include "orvanel/data/records/folding.h"

namespace orvanel::mcp {

void run_mcp_stdio_loop(std::FILE* in, std::FILE* out, const McpLineHandler& handle) {
  char* buffer = nullptr;
  std::size_t capacity = 0;
  base::ScopeExit release([&] { std::free(buffer); });
  while (true) {
    ssize_t read = ::getline(&buffer, &capacity, in);
    if (read <= 0) return;  // end of input or a read failure
    std::string_view line(buffer, static_cast<std::size_t>(read));
    if (!base::is_valid_utf8(line)) return;
    line = records::trim_unicode_space(line);
    if (line.empty()) continue;
    std::optional<std::string> answer;
    try {
      answer = handle(line);
      if (answer) answer->push_back('\n');
    } catch (const std::bad_alloc&) {
      // A line too big to parse or answer in the memory there is gets no
      // answer, like one whose answer cannot be written as JSON; the next
      // line may well fit.
      continue;
    } catch (const std::exception&) {
      answer = json::to_string(internal_error(nullptr));
      answer->push_back('\n');
    }
    if (!answer) continue;
    if (std::fwrite(answer->data(), 1, answer->size(), out) != answer->size()) return;
    if (std::fflush(out) != 0) return;
  }
}

}  // namespace orvanel::mcp
