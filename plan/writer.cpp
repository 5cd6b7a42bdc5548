#include "plan/writer.h"

#include <string>
#include <unordered_map>

namespace plan {
namespace {

using Out = std::vector<std::uint8_t>;

void put_text(Out& out, std::string_view s) {
  append_le(out, static_cast<std::uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}
void put_optional(Out& out, const OptIndex& v) {
  append_le(out, v.value_or(kNoIndex));
}
void put_blob(Out& out, Bytes b) {
  append_le(out, static_cast<std::uint32_t>(b.size()));
  out.insert(out.end(), b.begin(), b.end());
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Writes the string table, pooling texts of the form `name#<64 lowercase hex>`:
// each member name and each digest once, in order of first appearance.
class StringWriter {
 public:
  explicit StringWriter(Out& out) : out_(out) {}

  void write(std::string_view t) {
    const std::size_t n = t.size();
    if (!is_candidate(t)) {
      put_text(out_, t);
      return;
    }
    const std::string_view name = t.substr(0, n - 65);
    const std::string_view hex = t.substr(n - 64);
    auto [member, new_member] = names_.try_emplace(std::string(name), names_.size());
    auto [digest, new_digest] = digests_.try_emplace(std::string(hex), digests_.size());
    pooled_ += n;
    append_le(out_, static_cast<std::uint32_t>(0x80000000u | digest->second));
    append_le(out_, static_cast<std::uint32_t>(member->second));
    if (new_member) put_text(out_, name);
    if (new_digest) {
      for (std::size_t i = 0; i < 64; i += 2) {
        const int hi = hex_value(hex[i]);
        const int lo = hex_value(hex[i + 1]);
        base::check(hi >= 0 && lo >= 0, "validated hex digest");
        out_.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
      }
    }
  }

 private:
  bool is_candidate(std::string_view t) const {
    const std::size_t n = t.size();
    if (n < 65 || t[n - 65] != '#') return false;
    for (char c : t.substr(n - 64)) {
      if (hex_value(c) < 0) return false;
    }
    return n <= kMaxLength - pooled_;
  }

  Out& out_;
  std::unordered_map<std::string, std::size_t> names_;
  std::unordered_map<std::string, std::size_t> digests_;
  std::size_t pooled_ = 0;
};

}  // namespace

std::vector<std::uint8_t> write_plan(const Plan& plan) {
  Out out;
  // A rough size: blobs, the texts and the rows.
  out.reserve(plan.code.size() + plan.data.size() + 64 * 1024);
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  append_le(out, has_extended_event_records(plan) ? (kFormatVersion | kExtendedEventRecordsBit)
                                                  : kFormatVersion);
  append_le(out, kFormatDigest);
  append_le(out, plan.kernel_schema);
  append_le(out, plan.plan_stamp);
  put_text(out, plan.app_id);
  put_optional(out, plan.router);
  put_optional(out, plan.locale);
  put_optional(out, plan.format);
  put_text(out, plan.snapshot_entry);
  put_text(out, plan.surface);
  put_optional(out, plan.snapshot_refresh);
  put_text(out, plan.routes_external);
  put_optional(out, plan.routes_external_fallback);
  put_text(out, plan.lang);

  const std::size_t strings = plan.strings.size();
  append_le(out, static_cast<std::uint32_t>(strings));
  StringWriter writer(out);
  for (std::size_t i = 0; i < strings; ++i) {
    auto t = plan_string(plan.strings, i);
    if (!t) string_index_panic(i, strings);
    writer.write(*t);
  }
  put_blob(out, plan.code.bytes());
  put_blob(out, plan.data.bytes());

  for_each_table(plan, [&](TableId, const auto& table) {
    append_le(out, static_cast<std::uint32_t>(table.size()));
    if constexpr (requires { table.raw_bytes(); }) {
      // Raw rows were checked when read, so they are their own encoding.
      if (table.is_raw()) {
        const Bytes raw = table.raw_bytes();
        out.insert(out.end(), raw.begin(), raw.begin() + table.size() * table.kRowSize);
        return;
      }
    }
    for (const auto& row : table)
      wire::write_row(out, row);
  });
  return out;
}

}  // namespace plan
