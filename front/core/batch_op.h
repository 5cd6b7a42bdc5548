#pragma once
// One change to the native view tree, and the 47 operation kinds with their
// wire names, described once in a table.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "front/core/batch_reader.h"
#include "front/core/batch_value.h"
#include "front/core/collection_snapshot.h"
#include "front/core/inline_text.h"

namespace front::core {

using Bytes = std::vector<std::uint8_t>;

enum class OpKind : std::uint8_t {
  create, props, style, children, paragraph, frame, content, present, roots, destroy, renew, roles,
  fieldContent, flow, surface, surfaceWork, command, hold, collections, region, router, title,
  language, activity, auth, presence, shareAck, svg, animations, canvas2d, heightDrag,
  transformDrag, retireMotion, reorder, exit, flight, land, rank, layoutHits, layoutHitsWithdrawn,
  layoutPromote, sticky, fragments, table, sound, midi, unknown,
};
inline constexpr std::size_t kOpKindCount = 47;

// How the op reader takes an operation object whose "op" member comes first.
enum class OpRoute : std::uint8_t {
  streamed,           // members streamed into fields; null members ignored
  streamedNullAware,  // as streamed, and null members reach the field reader
  surface,            // raw "values" kept as bytes
  payload,            // every member kept in the payload
};

struct OpKindInfo {
  OpKind kind;
  std::string_view name;  // the case name
  std::string_view wire;  // the "op" text
  OpRoute route;
};
const std::array<OpKindInfo, kOpKindCount>& op_kinds();
const OpKindInfo& op_kind_info(OpKind kind);
// By wire name, byte for byte; none for a name of no kind.
std::optional<OpKind> op_kind_named(std::string_view wire);

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct LayoutBoxRecord {
  std::optional<std::uint32_t> before;
  Rect frame;
  std::uint32_t id = 0;
  std::optional<std::uint32_t> end;
  bool operator==(const LayoutBoxRecord&) const = default;
  // From a decoded value; never fails (absent or dropped elements).
  static std::optional<std::vector<LayoutBoxRecord>> list(const BatchValue& v);
};

struct LayoutChildRecord {
  std::uint32_t id = 0;
  Rect frame;
  bool operator==(const LayoutChildRecord&) const = default;
  static std::optional<std::vector<LayoutChildRecord>> list(const BatchValue& v);
};

// The fields only a few operation kinds carry. They live in a box of their
// own so the common record (frames, presentation values, creations, props,
// children) stays small: the box is made on first write and a record without
// one reads as all-absent.
struct BatchOpMore {
  std::optional<double> fitHeight;
  std::optional<Rect> contentRect;
  std::optional<std::vector<std::optional<double>>> contentPadding;
  std::optional<bool> fieldCell;
  std::optional<std::vector<CollectionSnapshot>> collections;
  std::optional<std::vector<BatchValue>> sectionTables;
  std::optional<std::string> title;
  std::optional<bool> edited;
  std::optional<std::int64_t> rank;
  std::optional<std::vector<LayoutBoxRecord>> layoutBoxes;
  std::optional<std::vector<std::uint32_t>> withdrawnIDs;
  std::optional<std::uint32_t> layoutParent;
  std::optional<Rect> layoutFrame;
  std::optional<std::vector<LayoutChildRecord>> layoutChildren;
  std::optional<std::vector<std::uint32_t>> layoutKeep;
  // The whole object of the kinds without named fields, as plain values
  // (calculations in their object form). A surface op's raw "values" and a
  // canvas2d op's "lists" are byte buffers and are kept beside it.
  ValueMap payload;
  std::optional<Bytes> surfaceValues;
  std::vector<Bytes> canvasLists;
  // A simple vector scene (binary frames only), kept under "simple".
  std::shared_ptr<const struct SimpleSvgScene> simpleSvg;
};

struct BatchOp {
  BatchOp() = default;
  BatchOp(OpKind op, std::optional<std::uint32_t> node) : op(op), nodeID(node) {}
  BatchOp(const BatchOp& other);
  BatchOp(BatchOp&&) noexcept = default;
  BatchOp& operator=(const BatchOp& other);
  BatchOp& operator=(BatchOp&&) noexcept = default;
  ~BatchOp() = default;

  OpKind op = OpKind::unknown;
  std::optional<std::uint32_t> nodeID;
  std::string kind = "view";
  std::map<std::string, std::string> props;
  SharedMap style;
  std::set<std::string> handlers;
  std::vector<std::string> clear;
  std::vector<std::uint32_t> ids;
  std::vector<InlineText> runs;
  double x = 0, y = 0, w = 0, h = 0;
  std::string property;

  // The rarer fields: writing makes the box, reading never does.
  BatchOpMore& more() {
    if (!more_) more_ = std::make_unique<BatchOpMore>();
    return *more_;
  }
  const BatchOpMore& more() const { return more_ ? *more_ : kNoMore; }
  bool has_more() const { return more_ != nullptr; }

  std::uint32_t targetID() const { return nodeID.value_or(0); }

  // Reads the member `key` of an operation object whose kind is known.
  void read_key(std::string_view key, BatchReader& reader);
  // Builds an operation from a whole decoded object.
  static BatchOp from_object(const ValueMap& object, const ColorChannels* colors);

 private:
  static const BatchOpMore kNoMore;
  std::unique_ptr<BatchOpMore> more_;
};

// The plain form of a value: calculations become their object form.
BatchValue plain_value(const BatchValue& v);

}  // namespace front::core
