#pragma once
// The style side of instances.
//
// Instance work hands bound style values, the two theme-dependent props and
// the end of each binding pass to the style side (theme resolution, pending
// style blocks, media rows, looks, surfaces) through the narrow `StyleSide`
// interface; the records it keeps per instance, and the static style cache
// shared by nodes whose style bindings are all constant, are declared here.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plan/plan.h"
#include "plan/value.h"
#include "runner/instance/props.h"
#include "runner/instance/instance_error.h"
#include "runner/plan_index/plan_index.h"
#include "runner/vm/scope.h"

namespace runner {

struct Instance;
struct InstanceRunner;

// A node's style under construction. Instance work reads only its declared
// set; the declarations themselves are the style side's to add.
struct PendingStyleBlock {
  plan_index::PropertySet declared{};
};

// What the style side kept of one instance's decorationStyles prop.
struct DecorationResolution {
  std::string css;
  std::uint8_t colour_kind = 0;
  std::array<std::uint8_t, 8> colour{};
  float extra = 0;
};
struct DecorationStylesRecord {
  std::optional<std::uint32_t> wide_colour_reader{};  // released when the record goes
  PropValue value;                                    // the prop value to send
  std::uint64_t token_mask = 0;
  std::map<std::uint64_t, DecorationResolution> resolutions{};
};

// What the style side kept of one instance's atomFaces prop.
struct FacesRecord {
  std::vector<std::string> invalid_colours{};
  PropValue value{PropText("")};
  std::uint64_t token_mask = 0;
  std::uint32_t variant = 0;
};

struct LookStyle {
  std::uint8_t kind = 0;
  std::shared_ptr<const PendingStyleBlock> block;
};
struct LooksRecord {
  std::vector<LookStyle> looks;
  std::uint64_t token_mask = 0;
};

struct StyleApplyOutcome {
  bool appended = false;  // view operations or warnings were appended
  // The binding's flags as the resolution left them; none when it did not
  // touch them.
  std::optional<bool> token_dependent{};
  bool applied = false;
};

// The end of a binding pass: ambient colours, media rows, SetStyle of the
// pending block, looks and surface arguments.
struct PassEnd {
  bool first = false;
  std::uint32_t variant_at_start = 0;  // the instance's theme variant as the pass began
  bool binds_scheme = false;           // the node binds `mode` or `color_scheme` (themed plans)
  std::span<const ScopeEntry> scopes;
};

class StyleSide {
 public:
  virtual ~StyleSide() = default;
  // Resolves a style binding's value into the pending block (made on first
  // need); `track` keeps the live-binding records and the binding's flags.
  virtual std::expected<StyleApplyOutcome, InstanceError> apply_style_binding(
      InstanceRunner& runner, Instance& instance, std::uint32_t position,
      const plan::BindingRow& binding, const plan::Value& value, bool track,
      std::shared_ptr<PendingStyleBlock>& block) = 0;
  // Withdraws a style binding whose value is gone (ClearStyle and forget).
  virtual void retract_binding(InstanceRunner& runner, Instance& instance, std::uint32_t position,
                               const plan::BindingRow& binding) = 0;
  // Drops the registrations of one style binding.
  virtual void forget_style_binding(InstanceRunner& runner, Instance& instance,
                                    std::uint32_t position, std::uint16_t property) = 0;
  // The theme variant a `mode` value selects, else `fallback`.
  virtual std::uint32_t mode_variant(const plan::Plan& plan,
                                     const std::optional<plan::Value>& value,
                                     std::uint32_t fallback) = 0;
  // A plain offset text (one or two plain lengths), which the pass may keep
  // without applying.
  virtual bool is_plain_offset_text(std::string_view text) = 0;
  // Whether a run-time font family registry exists (static style sets are
  // then not shared).
  virtual bool has_runtime_families() const = 0;
  // The theme-resolved decorationStyles record of a new value, under the
  // instance's theme variant; `previous` is the record of an equal value.
  virtual DecorationStylesRecord resolve_decoration_styles(
      InstanceRunner& runner, const Instance& instance, const PropValue& value,
      const DecorationStylesRecord* previous) = 0;
  // Releases a decorationStyles record's hold on the wide colours.
  virtual void release_wide_colour_reader(std::uint32_t reader) = 0;
  // The atomFaces value with its colours resolved and the token mask read;
  // colours it could not resolve are appended to `invalid`.
  virtual std::pair<PropValue, std::uint64_t> resolve_face_colours(
      InstanceRunner& runner, const PropValue& value, std::vector<std::string>& invalid) = 0;
  // The rest of the pass after the bindings; takes the pending block.
  virtual std::expected<void, InstanceError> finish_pass(
      InstanceRunner& runner, Instance& instance, const PassEnd& end,
      std::shared_ptr<PendingStyleBlock> block) = 0;
};

// Records every call as a line of text and resolves nothing: its replies are
// the ones a test scripts (by default nothing was appended and no flag was
// touched), a `mode` text gives the variant scripted for it, and only the
// scripted offset texts are plain.
class RecordingStyleSide : public StyleSide {
 public:
  std::expected<StyleApplyOutcome, InstanceError> apply_style_binding(
      InstanceRunner& runner, Instance& instance, std::uint32_t position,
      const plan::BindingRow& binding, const plan::Value& value, bool track,
      std::shared_ptr<PendingStyleBlock>& block) override;
  void retract_binding(InstanceRunner& runner, Instance& instance, std::uint32_t position,
                       const plan::BindingRow& binding) override;
  void forget_style_binding(InstanceRunner& runner, Instance& instance, std::uint32_t position,
                            std::uint16_t property) override;
  std::uint32_t mode_variant(const plan::Plan& plan, const std::optional<plan::Value>& value,
                             std::uint32_t fallback) override;
  bool is_plain_offset_text(std::string_view text) override;
  bool has_runtime_families() const override { return runtime_families; }
  DecorationStylesRecord resolve_decoration_styles(InstanceRunner& runner, const Instance& instance,
                                                   const PropValue& value,
                                                   const DecorationStylesRecord* previous) override;
  void release_wide_colour_reader(std::uint32_t reader) override;
  std::pair<PropValue, std::uint64_t> resolve_face_colours(
      InstanceRunner& runner, const PropValue& value, std::vector<std::string>& invalid) override;
  std::expected<void, InstanceError> finish_pass(InstanceRunner& runner, Instance& instance,
                                               const PassEnd& end,
                                               std::shared_ptr<PendingStyleBlock> block) override;

  std::vector<std::string> log;
  // Scripted replies of apply_style_binding by property; a reply with
  // `declares` set also marks the property declared in the block.
  struct Reply {
    StyleApplyOutcome outcome;
    bool declares = false;
    std::optional<InstanceError> fault{};
  };
  std::map<std::uint16_t, Reply> replies;
  std::map<std::string, std::uint32_t, std::less<>> mode_variants;
  std::vector<std::string> plain_offsets;
  std::uint64_t decoration_mask = 0;              // the mask decorationStyles reads
  std::uint64_t face_mask = 0;                    // the mask atomFaces reads
  std::vector<std::string> invalid_face_colours;  // reported by every face resolution
  bool runtime_families = false;
};

// ---- The static style cache ----
//
// Nodes whose style bindings are all constant resolve to the same values and
// block for every instance; the first instance's result is kept under the
// bindings' descriptors and handed to the next.

struct StyleDescriptor {
  std::uint32_t code_start = 0, code_length = 0;
  std::uint16_t key = 0;
  std::uint8_t written = 0;
  bool operator==(const StyleDescriptor&) const = default;
};

// Hashes descriptor lists with keys drawn at random once per process.
struct StyleDescriptorHash {
  std::size_t operator()(const std::vector<StyleDescriptor>& key) const;
};

struct StaticStyleEntry {
  std::vector<std::optional<plan::Value>> values;  // one per style binding, in binding order
  std::shared_ptr<const PendingStyleBlock> block;
};

using StaticStyleCache =
    std::unordered_map<std::vector<StyleDescriptor>, StaticStyleEntry, StyleDescriptorHash>;

}  // namespace runner
