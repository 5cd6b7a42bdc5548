#pragma once
// The resource and mutation state that plan code reads: one column per field,
// indexed by resource or by mutation state. The resources part of the runner
// keeps and changes them; the virtual machine only reads them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runner {

struct HeldValue;

enum class FailureKind : std::uint8_t { Offline, Timeout, Refused, Shape, Storage, Error };

struct FailureRecord {
  FailureKind kind = FailureKind::Error;
  std::string message;
  std::optional<std::string> detail;

  bool operator==(const FailureRecord&) const = default;
};

struct ResourceColumns {
  std::vector<std::shared_ptr<HeldValue>> value;  // empty while never settled
  std::vector<std::uint8_t> pending;
  std::vector<std::uint8_t> current;
  std::vector<std::uint8_t> failed;  // the failed mark
  std::vector<std::optional<FailureRecord>> failure;
  std::vector<std::uint8_t> mark;
};

struct MutationColumns {
  std::vector<std::uint8_t> pending;
  std::vector<std::optional<FailureRecord>> failure;
};

// The failure of an index with a failed mark: the recorded one, or "it
// failed" of kind Error when none was recorded. None without the mark.
std::optional<FailureRecord> failure_record_at(
    const std::vector<std::uint8_t>& failed,
    const std::vector<std::optional<FailureRecord>>& records, std::size_t index);

}  // namespace runner
