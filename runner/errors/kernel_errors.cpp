#include "runner/errors/kernel_errors.h"

#include <array>

#include "base/fault.h"
#include "kernel/arena/node.h"

namespace runner {
namespace {

// What a field of a variant shows.
enum class F : std::uint8_t {
  None, OpIndex, Id, Parent, Child, Style, Prop, Expected, Actual, NodeType, Requested, Existing, State, Count,
  Depth, What, Timing, Motion,
  // Frame decoding: its three numbers and its opcode.
  A, B, C, Opcode,
  // Host reports.
  Text, Node, Key,
};

struct Field {
  std::string_view name;  // empty in a tuple variant
  F shows = F::None;
};

// One variant: its name, whether its values are unnamed, and its fields.
struct Row {
  std::string_view name;
  bool tuple = false;
  std::array<Field, 4> fields{};
};

constexpr Row S(std::string_view name, std::array<Field, 4> fields) { return {name, false, fields}; }
constexpr Row T(std::string_view name, F shows) { return {name, true, {Field{{}, shows}}}; }
constexpr Row U(std::string_view name) { return {name, false, {}}; }

constexpr Field kOp{"op_index", F::OpIndex};
constexpr Field kId{"id", F::Id};
constexpr Field kParent{"parent", F::Parent};
constexpr Field kChild{"child", F::Child};
constexpr Field kStyle{"style", F::Style};

constexpr std::array<Row, 27> kViewOpRows{{
    S("SpatialSvgAnimation", {kOp, kId, kStyle}),
    S("InvalidLineHeight", {kOp}),
    S("UnknownView", {kOp, kId}),
    S("TypeMismatch", {kOp, kId, Field{"requested", F::Requested}, Field{"existing", F::Existing}}),
    S("DestroyedInBatch", {kOp, kId}),
    S("DuplicateChild", {kOp, kParent, kChild}),
    S("SelfChild", {kOp, kId}),
    S("Cycle", {kOp, kParent, kChild}),
    S("RootAsChild", {kOp, kParent, kChild}),
    S("RootHasParent", {kOp, kId}),
    S("PropKindMismatch", {kOp, Field{"prop", F::Prop}, Field{"expected", F::Expected}, Field{"actual", F::Actual}}),
    S("LeafCannotHoldChildren", {kOp, kId, Field{"node_type", F::NodeType}}),
    S("InlineRunNotText", {kOp, kParent, kChild, Field{"node_type", F::NodeType}}),
    S("NonFiniteStyle", {kOp, kStyle}),
    S("LookRow", {kOp, Field{"state", F::State}}),
    S("AutoNotAdmitted", {kOp, kStyle}),
    S("PercentNotAdmitted", {kOp, kStyle}),
    S("KeywordNotAdmitted", {kOp, kStyle}),
    S("TooManyTracks", {kOp, kStyle, Field{"count", F::Count}}),
    S("InvalidGridTrack", {kOp, kStyle}),
    S("InvalidGridSpan", {kOp, kStyle}),
    S("InvalidTransition", {kOp, Field{"error", F::Timing}}),
    S("InvalidAnimation", {kOp, Field{"error", F::Motion}}),
    S("SvgContent", {kOp, kParent, kChild}),
    S("TooDeep", {kOp, kId, Field{"depth", F::Depth}}),
    U("SlotSpaceExhausted"),
    S("Internal", {kOp, Field{"what", F::What}}),
}};

constexpr Field kA(std::string_view n) { return {n, F::A}; }
constexpr Field kB(std::string_view n) { return {n, F::B}; }

constexpr std::array<Row, kFrameDecodeKindCount> kFrameRows{{
    U("InvalidRelativeLength"), U("InvalidLineHeight"), S("Truncated", {kA("needed"), kB("available")}),
    T("BadColorValue", F::A), T("BadAutoI32", F::A), U("BadMagic"), U("BadClipPath"), U("BadLiftShape"),
    U("BadShapeOutside"), U("BadAspectRatio"), U("BadAspectFit"), U("BadBackgroundImage"), U("BadBoxShadow"),
    U("BadBackdropFilter"), U("BadRotateAxis"), U("BadSymbolPalette"), U("BadTextShadow"),
    U("BadTextDecorationThickness"), U("BadFontVariations"), U("BadFontFeatures"), U("BadMaskImage"),
    U("BadCornerShape"), U("BadDragTimeline"), U("BadAnimationTimeline"), U("BadAnimationRange"),
    U("BadTimelineScope"), U("BadSafeAreaProperties"), U("BadTimelineName"), U("BadViewTimelineInset"),
    U("BadPositionTryFallbacks"), U("BadAnchorInset"), U("BadPaint"), U("BadDashArray"), U("BadTransform"),
    U("BadTransformOrigin"), U("BadObjectPosition"), U("BadPaintOrder"), U("BadMarker"), U("BadFilter"),
    U("BadAnimation"), T("InvalidAnimation", F::Motion), T("UnsupportedRevision", F::A),
    S("SchemaDigestMismatch", {kA("expected"), kB("actual")}), T("BadHeaderLength", F::A),
    S("FrameLengthMismatch", {kA("declared"), kB("actual")}), T("FrameNotAligned", F::A), U("ReservedFlags"),
    S("NonZeroPadding", {kA("offset")}), T("UnknownOpcode", F::A), T("UnknownNodeType", F::A),
    T("UnknownProp", F::A), T("UnknownPropKind", F::A),
    S("PropKindMismatch", {Field{"prop", F::Prop}, Field{"expected", F::Expected}, Field{"actual", F::Actual}}),
    S("UnknownEnumValue", {kStyle, kA("value")}), S("AutoNotAdmitted", {kStyle}), S("PercentNotAdmitted", {kStyle}),
    S("KeywordNotAdmitted", {kStyle}), T("UnknownDimensionKind", F::A), U("InvalidComparison"),
    T("UnknownTrackKind", F::A), T("TooManyTracks", F::A), U("InvalidGridTrack"), T("UnknownPlacementKind", F::A),
    U("InvalidGridSpan"), T("TooManyTransitions", F::A), T("UnknownTransitionProperty", F::A),
    T("UnknownEasing", F::A), T("UnknownStepPosition", F::A), T("TooManyEasingStops", F::A),
    T("InvalidTransition", F::Timing), U("ReservedMaskBits"), T("TooManyChildren", F::A), T("TooManyLooks", F::A),
    T("LookState", F::A), U("InvalidUtf8"), T("StringTooLong", F::A),
    S("TrailingPayload", {Field{"opcode", F::Opcode}, kA("remaining")}),
    S("PayloadOverrun", {Field{"opcode", F::Opcode}, kA("declared")}), T("NonFinite", F::Style),
    S("SectionOverrun", {kA("declared")}), S("ChecksumMismatch", {kA("section")}),
    S("MissingSection", {kA("section")}), T("UnexpectedSectionCount", F::A),
    S("UnexpectedSection", {kA("index"), kB("expected"), Field{"actual", F::C}}),
    S("InvalidSectionLayout", {kA("section")}), S("TrailingSection", {kA("section"), kB("remaining")}),
    S("UnknownRowFlags", {kA("row"), kB("flags")}), S("DuplicateNode", {kA("row"), kB("id")}),
    S("NonFiniteFrame", {kA("row")}), S("InvalidTopology", {kA("row")}), T("NonCanonicalBool", F::A),
    S("DuplicateProp", {kA("row"), Field{"prop", F::Prop}}), S("NonFiniteProp", {kA("row"), Field{"prop", F::Prop}}),
}};

constexpr std::array<Row, 28> kHostReportRows{{
    T("ContentRegion", F::Text), T("HostBlock", F::Text), T("NativeTarget", F::Text), T("OwnerSegments", F::Text),
    T("Contribution", F::Text), T("Keyboard", F::Text), T("Margins", F::Text), T("BarRegion", F::Text),
    U("InvalidOffer"), T("UnknownView", F::Node), T("NotARoot", F::Node), T("NotAnImage", F::Node),
    T("InvalidIntrinsicSize", F::Node), U("InvalidEnv"), U("InvalidSegments"), U("InvalidRootFontSize"),
    U("InvalidDisplayScale"), T("InvalidTextMetrics", F::Node), T("InvalidFieldChrome", F::Node),
    T("InvalidButtonMeasure", F::Node), U("InvalidPresentedHeight"), T("DuplicatePresentedHeight", F::Key),
    S("StalePresentedHeight", {Field{"expected", F::Expected}, Field{"actual", F::Actual}}),
    T("UnknownPresentedNode", F::Key), T("PresentedHeightOutsideRoot", F::Key),
    T("UnsupportedPresentedHeight", F::Key), T("UnsupportedHeightMeasurement", F::Key), T("Engine", F::Text),
}};

constexpr std::array<std::string_view, 4> kPropValueKindNames{"Str", "Bool", "Int", "Float"};
constexpr std::array<std::string_view, 9> kOpcodeNames{"CreateView", "DestroyView", "SetProp", "ClearProp", "SetStyle",
                                                       "ClearStyle", "SetChildren", "AttachRoot", "SetLooks"};

template <typename Shows>
void write_row(base::DebugWriter& w, const Row& row, Shows&& shows) {
  std::size_t n = 0;
  while (n < row.fields.size() && row.fields[n].shows != F::None)
    ++n;
  if (n == 0) {
    w.raw(row.name);
    return;
  }
  if (row.tuple) {
    w.begin_tuple(row.name);
    for (std::size_t i = 0; i < n; ++i)
      shows(row.fields[i].shows);
    w.end_tuple();
    return;
  }
  w.begin_struct(row.name);
  for (std::size_t i = 0; i < n; ++i) {
    w.field(row.fields[i].name);
    shows(row.fields[i].shows);
  }
  w.end_struct();
}

template <std::size_t N>
const Row& row_at(const std::array<Row, N>& rows, std::size_t i) {
  base::check(i < N, "an error kind outside its table");
  return rows[i];
}

}  // namespace

std::string_view node_kind_text(std::uint8_t kind) {
  std::string_view name = kernel::arena::node_kind_name(kind);
  base::check(!name.empty(), "a node kind outside the kind table");
  return name;
}

std::string_view prop_value_kind_name(PropValueKind kind) {
  return kPropValueKindNames.at(static_cast<std::size_t>(kind));
}

std::string_view frame_opcode_name(std::uint8_t opcode) {
  return opcode < kOpcodeNames.size() ? kOpcodeNames[opcode] : std::string_view("UnknownOpcode");
}

void write_debug(base::DebugWriter& w, const NodeKey& key) {
  w.begin_struct("NodeKey").field("index").u64(key.index).field("generation").u64(key.generation).end_struct();
}

void write_debug(base::DebugWriter& w, const ViewOpError& e) {
  write_row(w, row_at(kViewOpRows, static_cast<std::size_t>(e.kind)), [&](F shows) {
    switch (shows) {
      case F::OpIndex: w.u64(e.op_index); break;
      case F::Id: w.u64(e.id); break;
      case F::Parent: w.u64(e.parent); break;
      case F::Child: w.u64(e.child); break;
      case F::Style: w.raw(style_prop_name(e.style)); break;
      case F::Prop: w.raw(view_prop_name(e.prop)); break;
      case F::Expected: w.raw(prop_value_kind_name(e.expected)); break;
      case F::Actual: w.raw(prop_value_kind_name(e.actual)); break;
      case F::NodeType: w.raw(node_kind_text(e.node_type)); break;
      case F::Requested: w.raw(node_kind_text(e.requested)); break;
      case F::Existing: w.raw(node_kind_text(e.existing)); break;
      case F::State: w.u64(e.state); break;
      case F::Count: w.u64(e.count); break;
      case F::Depth: w.u64(e.depth); break;
      case F::What: w.text(e.what); break;
      case F::Timing:
        base::check(e.timing.has_value(), "a refused transition without its timing error");
        write_debug(w, *e.timing);
        break;
      case F::Motion:
        base::check(e.motion.has_value(), "a refused animation without its motion error");
        write_debug(w, *e.motion);
        break;
      default: base::internal_fault("a view operation error field of another table");
    }
  });
}

void write_debug(base::DebugWriter& w, const FrameDecodeError& e) {
  write_row(w, row_at(kFrameRows, static_cast<std::size_t>(e.kind)), [&](F shows) {
    switch (shows) {
      case F::A: w.u64(e.a); break;
      case F::B: w.u64(e.b); break;
      case F::C: w.u64(e.c); break;
      case F::Style: w.raw(style_prop_name(e.style)); break;
      case F::Prop: w.raw(view_prop_name(e.prop)); break;
      case F::Opcode: w.raw(frame_opcode_name(e.opcode)); break;
      case F::Expected: w.raw(prop_value_kind_name(e.expected)); break;
      case F::Actual: w.raw(prop_value_kind_name(e.actual)); break;
      case F::Timing:
        base::check(e.timing.has_value(), "a refused transition without its timing error");
        write_debug(w, *e.timing);
        break;
      case F::Motion:
        base::check(e.motion.has_value(), "a refused animation without its motion error");
        write_debug(w, *e.motion);
        break;
      default: base::internal_fault("a frame decoding error field of another table");
    }
  });
}

void write_debug(base::DebugWriter& w, const HostReportError& e) {
  write_row(w, row_at(kHostReportRows, static_cast<std::size_t>(e.kind)), [&](F shows) {
    switch (shows) {
      case F::Text: w.text(e.text); break;
      case F::Node: w.u64(e.node); break;
      case F::Key: write_debug(w, e.key); break;
      case F::Expected: w.u64(e.expected); break;
      case F::Actual: w.u64(e.actual); break;
      default: base::internal_fault("a host report error field of another table");
    }
  });
}

void write_debug(base::DebugWriter& w, const KernelError& e) {
  switch (e.kind) {
    case KernelError::Kind::DocumentCommit: w.begin_tuple("DocumentCommit").text(e.text).end_tuple(); return;
    case KernelError::Kind::Decode: w.begin_tuple("Decode"); write_debug(w, e.decode); w.end_tuple(); return;
    case KernelError::Kind::Apply: w.begin_tuple("Apply"); write_debug(w, e.apply); w.end_tuple(); return;
    case KernelError::Kind::Layout: w.begin_tuple("Layout"); write_debug(w, e.layout); w.end_tuple(); return;
  }
}

}  // namespace runner
