#pragma once
// Taking finished or abandoned work out of the runner's tables: a request
// that leaves its resource while it may still be in flight, and a finished
// background write or send.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {

inline constexpr std::string_view kUploadCutOffMessage =
    "the upload was cut off before its reply; it is not sent again at these arguments";

// The registration facts of a request, by its key-cell handle.
struct RegistrationFacts {
  std::uint8_t kind = 0;
  std::uint32_t flags = 0;
  std::vector<std::string> keys;
};

struct RetiredRequest {
  bool upload = false;
  bool cut_off = false;
  bool may_change_server = false;
  bool has_result = false;
  bool has_outcome = false;
  bool error = false;
  bool body_in_progress = false;
  std::uint64_t cells = 0;  // the key cells that wait for it
  std::shared_ptr<void> cancellation = {};
  std::shared_ptr<void> progress = {};
};

struct KeptRequest {
  RetiredRequest request;
  RegistrationFacts facts;
};

class PlaceholderCells {
 public:
  virtual ~PlaceholderCells() = default;
  virtual void fill(std::uint64_t cells, std::string_view name, std::string_view message) = 0;
  virtual void drop(std::uint64_t cells) = 0;
};

struct RetireTables {
  std::vector<std::uint64_t> waiting_handles;
  std::vector<KeptRequest> kept;
  std::map<std::uint64_t, RegistrationFacts> registrations;
  bool abandon_changing_requests = false;
};

void retire_request(RetireTables& tables, PlaceholderCells& cells, RetiredRequest request);

struct BackgroundTables {
  std::map<std::uint64_t, std::pair<std::shared_ptr<void>, std::shared_ptr<void>>> cells;
  std::map<std::string, std::uint64_t> keys;
  std::vector<std::pair<std::uint64_t, std::string>> waits;
};

void forget_background_cell(BackgroundTables& tables, std::uint64_t cell);

}  // namespace runner
