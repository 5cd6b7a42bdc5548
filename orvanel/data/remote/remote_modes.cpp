#include "orvanel/data/remote/remote_modes.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "orvanel/data/records/folding.h"
#include "orvanel/data/records/settings.h"
#include "orvanel/data/remote/http_server.h"
#include "orvanel/data/remote/tokens_codes.h"
#include "orvanel/data/remote/tunnel_claim.h"
#include "orvanel/data/remote/tunnel_client.h"

namespace orvanel::remote {
namespace {

int fail(const std::string& message) {
  std::string line = "orvanel-mcp: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return mcp::kMcpExitFailed;
}

}  // namespace

std::string choose_access_code(const mcp::McpOptions& options, const std::string& settings_code) {
  if (options.access_code && !records::trim_unicode_space(*options.access_code).empty())
    return *options.access_code;
  if (!records::trim_unicode_space(settings_code).empty()) return settings_code;
  return generate_access_code();
}

int run_http_mode(const mcp::McpOptions& options, const std::filesystem::path& data_dir) {
  records::AppSettingsState settings = records::load_settings_or_default(data_dir);
  std::string address = options.http.value_or("");
  if (address.empty())
    address = "127.0.0.1:" +
              std::to_string(settings.remote_mcp_port == 0 ? 8787 : settings.remote_mcp_port);
  std::string public_url = options.public_url.value_or(settings.remote_mcp_public_url);
  std::string code = choose_access_code(options, settings.remote_mcp_access_code);
  return fail(run_http_server_blocking(data_dir, address, public_url, code));
}

int run_tunnel_mode(const mcp::McpOptions& options, const std::filesystem::path& data_dir) {
  records::AppSettingsState settings = records::load_settings_or_default(data_dir);
  std::string slug = options.tunnel.value_or("");
  if (slug.empty()) slug = settings.remote_mcp_tunnel_slug;
  std::string relay = relay_base_url();
  auto claimed = claim_tunnel(relay, slug, settings.remote_mcp_tunnel_secret);
  if (!claimed) return fail(claimed.error());
  std::string code = choose_access_code(options, settings.remote_mcp_access_code);
  auto server = RemoteMcpServerHandle::start(data_dir, "127.0.0.1:0", claimed->url, code);
  if (!server) return fail(server.error());
  TunnelHandle tunnel =
      TunnelHandle::start(relay, claimed->slug, claimed->tunnel_secret, server->state());
  std::string lines = "orvanel-mcp tunnel connected!\nMCP endpoint: " + claimed->mcp_url +
                      "\nOAuth Access Code: " + code + "\n";
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
  for (;;)
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

}  // namespace orvanel::remote
