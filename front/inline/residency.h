#pragma once
// The text engine's store of prepared text: shapes, paragraphs and scalar
// answers under their keys, with the identity intern table.
//
// Every entry keeps a weak reference to its object, so that text still held
// elsewhere is found again, and, while the residency chooses, a strong "cold"
// reference. Cold values are charged an estimate of the memory they keep
// alive; the least recently used are released when the estimate passes the
// soft byte target or a count limit. Releasing is not forgetting: a released
// object stays findable while anything else holds it, and its entry is swept
// away once it is gone. One residency belongs to one engine and one thread.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "front/inline/text_values.h"

namespace front::inline_text {

struct TextResidencyStats {
  std::int64_t metadataEntries = 0;
  std::int64_t identityEntries = 0;
  std::int64_t geometryEntries = 0;
  std::uint64_t maintenanceVisits = 0;
  std::int64_t coldAdmissionBytes = 0;
  std::int64_t coldEntries = 0;
  std::int64_t liveParagraphs = 0;
  std::int64_t liveShapes = 0;
  std::int64_t scalarEntries = 0;
  std::int64_t identities = 0;
  std::int64_t coldOwnedPayloadBytes = 0;
  std::int64_t coldCoreTextEstimateBytes = 0;
  std::int64_t softTargetBytes = 0;
};

class TextResidency {
 public:
  static constexpr std::int64_t kColdLimit = 4096;
  static constexpr std::size_t kEntryLimit = 8192;
  static constexpr std::size_t kIdentityLimit = 4096;
  // The keys themselves (their paints) are bounded too: past this many bytes,
  // or the soft target when larger, the least recently used entries go.
  static constexpr std::int64_t kKeyBytesFloor = 4 << 20;

  explicit TextResidency(std::int64_t soft_target_bytes);

  std::int64_t soft_target_bytes() const { return soft_target_; }
  bool keeps_answers = true;
  std::int64_t shaped_limit = 4096;
  const std::shared_ptr<const TextCatalogIdentity>& catalog() const { return catalog_; }

  // ---- Entries ----
  // The live or cold value of a key, touching it; none when absent or gone.
  std::optional<TextValue> lookup(const TextEntryKey& key);
  // Stores `value` under `key` as a cold value, replacing any entry of the
  // key, and charges it. Does not trim.
  void admit(const TextEntryKey& key, TextValue value);
  // Releases cold values until the budget and limits hold (leaving
  // `reserving` bytes free below the target, never releasing `protecting`),
  // then caps the entries.
  void trim(std::int64_t reserving, const TextEntryKey* protecting = nullptr);
  // Removes least recently used entries while more than the limit are held.
  void cap_entries(const TextEntryKey* protecting = nullptr);
  void remove(std::int32_t slot);
  void drop_cold(std::int32_t slot);
  void demote(std::int32_t slot);
  // Brings a grown shape's charge up to date, then trims.
  void recharge(const TextShape& shape);
  void recharge_shapes();
  void shed();
  void maintain();
  void maintenance_step();
  std::optional<std::int32_t> slot_of(const TextEntryKey& key) const;

  // ---- Identities and per-identity answers ----
  std::shared_ptr<const TextIdentity> identity(const Spec& spec);
  // The interned identity a measurement request (464 bytes) would produce;
  // none when none is interned, or when the request carries markup or asks
  // for automatic hyphenation. Never interns and never sweeps.
  std::shared_ptr<const TextIdentity> identity_matching(const std::uint8_t* request);
  void touch_identity(const TextIdentityToken* token);
  void drop_identity(const TextIdentityToken* token);
  std::shared_ptr<TextParagraph> paragraph(const TextIdentity& identity, double width);
  std::optional<TextScalarLines> scalar_lines(const TextIdentity& identity, double width);
  void keep_only(const TextParagraphKey& key);
  void admit_minimum_width(const std::shared_ptr<const TextIdentity>& identity, double minimum);
  void admit_scalar(const std::shared_ptr<const TextIdentity>& identity, TextScalarKind kind, LoramMetrics metrics);

  // ---- Observation ----
  std::int64_t owned_budget() const { return owned_budget_; }
  std::int64_t opaque_budget() const { return opaque_budget_; }
  std::int64_t cold_count() const { return cold_count_; }
  std::int64_t shaped_count() const { return shaped_count_; }
  std::int64_t key_bytes() const { return key_bytes_; }
  std::size_t entry_count() const { return entries_.size(); }
  std::size_t slot_count() const { return slab_.size(); }
  std::size_t identity_count() const { return identity_entries_.size(); }
  std::uint64_t maintenance_visits() const { return visits_; }
  std::int32_t first() const { return first_; }
  std::int32_t last() const { return last_; }
  std::int32_t cold_first() const { return cold_first_; }
  std::int32_t cold_last() const { return cold_last_; }
  std::int32_t answer_first() const { return answer_first_; }
  std::int32_t answer_last() const { return answer_last_; }
  std::uint64_t stamp(std::int32_t slot) const { return links_.at(static_cast<std::size_t>(slot)).stamp; }
  bool is_cold(std::int32_t slot) const;
  // The charge count and amounts kept for an identity or a shape.
  struct Charge {
    std::int64_t count = 0, owned = 0, opaque = 0;
  };
  std::optional<Charge> identity_charge(const TextIdentityToken* token) const;
  std::optional<Charge> shape_charge(const TextShape* shape) const;
  TextResidencyStats stats() const;
  // Checks that the lists, tables and counts agree; a fault when not.
  void check_consistency() const;

 private:
  using Weak = std::variant<std::weak_ptr<TextParagraph>, std::weak_ptr<TextShape>, std::weak_ptr<TextScalar>>;
  struct Entry {
    TextEntryKey key;
    Weak object;
    std::optional<TextValue> cold;
    std::int64_t key_bytes = 0;
    // What the cold value was charged directly (scalar or paragraph part).
    std::int64_t direct_owned = 0, direct_opaque = 0;
  };
  struct Links {
    std::int32_t previous = -1, next = -1, colder = -1, warmer = -1;
    std::uint64_t stamp = 0;
  };
  struct IdentityBucket {
    const TextIdentityToken* first = nullptr;
    std::optional<std::vector<const TextIdentityToken*>> rest;
  };
  struct IdentityEntry {
    std::size_t hash = 0;
    std::weak_ptr<const TextIdentity> weak;
    TokenRef token;  // keeps the token's address unique while listed
    const TextIdentityToken* previous = nullptr;
    const TextIdentityToken* next = nullptr;
  };
  using KeySet = std::unordered_set<TextEntryKey, TextEntryKeyHash>;

  std::optional<TextValue> value_of(const Entry& e) const;
  void touch(std::int32_t slot);
  void unlink_recency(std::int32_t slot);
  void append_cold(std::int32_t slot, bool answer);
  void unlink_cold(std::int32_t slot);
  bool protected_slot(std::int32_t slot, const TextEntryKey* protecting) const;
  void charge(Entry& e, const TextValue& v);
  void discharge(Entry& e, const TextValue& v);
  void charge_identity(const TextIdentity& identity, int sign);
  void charge_shape(const TextShape& shape, int sign);
  void recharge_amounts(const TextShape& shape);
  void compact();
  void drop_dead_identities();
  void shrink_tables();

  std::int64_t soft_target_;
  std::shared_ptr<const TextCatalogIdentity> catalog_;
  std::unordered_map<TextEntryKey, std::int32_t, TextEntryKeyHash> entries_;
  std::vector<std::optional<Entry>> slab_;
  std::vector<Links> links_;
  std::vector<std::int32_t> vacant_;
  std::int32_t first_ = -1, last_ = -1, sweep_entry_ = -1;
  std::int32_t cold_first_ = -1, cold_last_ = -1, answer_first_ = -1, answer_last_ = -1;
  std::int64_t cold_count_ = 0, shaped_count_ = 0;
  std::uint64_t clock_ = 0;
  std::unordered_map<const TextIdentityToken*, KeySet> cold_layouts_;
  std::unordered_map<TextGeometryKey, KeySet, TextGeometryKeyHash> geometry_index_;
  std::unordered_map<std::size_t, IdentityBucket> identities_;
  std::unordered_map<const TextIdentityToken*, IdentityEntry> identity_entries_;
  const TextIdentityToken* first_identity_ = nullptr;
  const TextIdentityToken* last_identity_ = nullptr;
  const TextIdentityToken* sweep_identity_ = nullptr;
  std::unordered_map<const TextIdentityToken*, Charge> cold_sources_;
  std::unordered_map<const TextShape*, Charge> cold_shapes_;
  std::int64_t owned_budget_ = 0, opaque_budget_ = 0, key_bytes_ = 0;
  std::uint64_t visits_ = 0;
};

}  // namespace front::inline_text
