// Reading a plan image: framing, header, string table, blobs and the 49
// tables, in one forward pass. The order of the checks is part of the
// behaviour: a malformed image is refused with the first failure in this order.

#include <cstring>
#include <type_traits>

#include "plan/plan.h"

#define ORV_TRY(var, expr) \
  auto var = (expr);       \
  if (!var) return std::unexpected(std::move(var.error()))

namespace plan {

std::vector<std::uint8_t>& Blob::owned() {
  base::check(!borrowed_, "a borrowed blob is read-only");
  return owned_;
}

std::size_t row_count(const Plan& plan, TableId table) {
  switch (table) {
#define ORV_X(name, Row, wire_bytes) \
  case TableId::name:                \
    return plan.name.size();
    ORV_PLAN_TABLES(ORV_X)
#undef ORV_X
  }
  base::internal_fault("table id out of range");
}

bool has_extended_event_records(const Plan& plan) {
  for (const TypeRow& t : plan.types) {
    const auto name = plan_string(plan.strings, t.name);
    if (!name) continue;
    if ((t.fields.count > 6 && *name == "MouseEvent") ||
        (t.fields.count > 13 && *name == "PointerEvent")) {
      return true;
    }
  }
  return false;
}

std::string_view expect_plan_string(const Plan& plan, std::uint32_t index) {
  auto s = plan_string(plan.strings, index);
  if (!s) string_index_panic(index, plan.strings.size());
  return *s;
}

namespace {

LoadResult<OptIndex> read_optional(ByteCursor& c) {
  ORV_TRY(v, c.u32());
  return *v == kNoIndex ? OptIndex{} : OptIndex{*v};
}

// Reads one table: its count, then its rows field by field. Borrowed `nodes`
// and `bindings` keep their checked rows as raw bytes.
template <typename Table>
LoadResult<void> read_table(ByteCursor& c, TableId id, Table& table, bool borrowed) {
  using Row = std::remove_cvref_t<decltype(table[0])>;
  constexpr std::size_t kRowSize = kWireSize<Row>;
  ORV_TRY(count, c.count(table_name(id)));
  const Bytes rest = c.rest();
  constexpr bool kWire = !std::is_same_v<Table, std::vector<Row>>;
  const bool keep_raw = kWire && borrowed;
  if (!keep_raw) table.reserve(std::min<std::size_t>(*count, rest.size() / kRowSize));
  wire::RowReader r{rest.data(), rest.size(), id, std::nullopt};
  for (std::uint32_t i = 0; i < *count; ++i) {
    Row row;
    if (!wire::read_row(r, row)) return std::unexpected(std::move(*r.failure));
    if (!keep_raw) table.push_back(row);
  }
  const std::size_t used = rest.size() - r.remaining;
  if constexpr (kWire) {
    if (keep_raw) table.set_raw(rest.first(used));
  }
  (void)c.raw(used);
  return {};
}

LoadResult<Plan> read_image(Bytes image, std::optional<PlanBacking> backing,
                            std::optional<std::string_view> expected_app_id) {
  const bool borrowed = backing.has_value();
  const std::size_t n = image.size();
  // 1. Magic.
  if (n < 4) return std::unexpected(PlanLoadError::Truncated{4, n});
  if (std::memcmp(image.data(), kMagic.data(), 4) != 0) {
    return std::unexpected(PlanLoadError::BadMagic{});
  }
  if (n < 8) return std::unexpected(PlanLoadError::Truncated{4, n - 4});
  // 2. Version word; its high bit is judged once the content is known.
  const auto version = load_le<std::uint32_t>(image.data() + 4);
  if ((version & ~kExtendedEventRecordsBit) != kFormatVersion) {
    return std::unexpected(PlanLoadError::UnsupportedVersion{version});
  }
  if (n < 16) return std::unexpected(PlanLoadError::Truncated{8, n - 8});
  // 3. Format digest.
  const auto digest = load_le<std::uint64_t>(image.data() + 8);
  if (digest != kFormatDigest) {
    return std::unexpected(PlanLoadError::FormatDigestMismatch{kFormatDigest, digest});
  }
  // 4. Header.
  Plan plan;
  ByteCursor c(image, 16);
  ORV_TRY(kernel_schema, c.u64());
  ORV_TRY(plan_stamp, c.u64());
  ORV_TRY(app_id, c.text("header.app_id"));
  ORV_TRY(router, read_optional(c));
  ORV_TRY(locale, read_optional(c));
  ORV_TRY(format, read_optional(c));
  ORV_TRY(snapshot_entry, c.text("header.snapshot_entry"));
  ORV_TRY(surface, c.text("header.surface"));
  ORV_TRY(snapshot_refresh, read_optional(c));
  ORV_TRY(routes_external, c.text("header.routes_external"));
  ORV_TRY(routes_external_fallback, read_optional(c));
  ORV_TRY(lang, c.text("header.lang"));
  // 5. Identity and surface.
  if (*app_id != expected_app_id.value_or("")) {
    return std::unexpected(PlanLoadError::WrongEntry{});
  }
  if (*surface == "terminal") {
    return std::unexpected(PlanLoadError::WrongSurface{"terminal", "gui"});
  }
  plan.kernel_schema = *kernel_schema;
  plan.plan_stamp = *plan_stamp;
  plan.app_id = *app_id;
  plan.router = *router;
  plan.locale = *locale;
  plan.format = *format;
  plan.snapshot_entry = *snapshot_entry;
  plan.surface = *surface;
  plan.snapshot_refresh = *snapshot_refresh;
  plan.routes_external = *routes_external;
  plan.routes_external_fallback = *routes_external_fallback;
  plan.lang = *lang;
  // 6. Strings and blobs.
  ORV_TRY(strings, StringTable::read(c, borrowed));
  plan.strings = std::move(*strings);
  ORV_TRY(code, c.blob("code"));
  ORV_TRY(data, c.blob("data"));
  if (borrowed) {
    plan.code = Blob::borrowed(*code);
    plan.data = Blob::borrowed(*data);
  } else {
    plan.code = Blob(std::vector<std::uint8_t>(code->begin(), code->end()));
    plan.data = Blob(std::vector<std::uint8_t>(data->begin(), data->end()));
  }
  // 7. The 49 tables.
#define ORV_X(name, Row, wire_bytes)                                    \
  if (auto r = read_table(c, TableId::name, plan.name, borrowed); !r) { \
    return std::unexpected(std::move(r.error()));                       \
  }
  ORV_PLAN_TABLES(ORV_X)
#undef ORV_X
  // 8. Nothing may follow the last table.
  if (!c.at_end()) return std::unexpected(PlanLoadError::TrailingBytes{c.remaining()});
  plan.backing = std::move(backing);
  // 9. Sizes, references, code, cross-table rules.
  if (auto v = validate_plan_references(plan); !v) return std::unexpected(std::move(v.error()));
  // 10. The version word's high bit must match the content.
  const std::uint32_t want = has_extended_event_records(plan)
                                 ? (kFormatVersion | kExtendedEventRecordsBit)
                                 : kFormatVersion;
  if (version != want) return std::unexpected(PlanLoadError::EventRecordFieldsVersion{});
  return plan;
}

}  // namespace

LoadResult<Plan> read_plan(Bytes image, std::optional<std::string_view> expected_app_id) {
  return read_image(image, std::nullopt, expected_app_id);
}

LoadResult<Plan> read_plan(const PlanBacking& backing,
                           std::optional<std::string_view> expected_app_id) {
  return read_image(backing.bytes(), backing, expected_app_id);
}

}  // namespace plan
