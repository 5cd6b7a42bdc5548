#pragma once
// The layout kernel's errors as the runtime sees them (`KernelError` with the
// refused view operation, the frame decoding error and the host report
// error), the small values they carry, and their debug texts. Each error's
// variants and the fields each variant shows are written once, as tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/debug_text.h"
#include "runner/errors/style_errors.h"

namespace runner {

struct NodeKey {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
};

enum class PropValueKind : std::uint8_t { Str, Bool, Int, Float };

std::string_view node_kind_text(std::uint8_t kind);
std::string_view prop_value_kind_name(PropValueKind kind);

enum class ViewOpErrorKind : std::uint8_t {
  SpatialSvgAnimation, InvalidLineHeight, UnknownView, TypeMismatch, DestroyedInBatch, DuplicateChild, SelfChild,
  Cycle, RootAsChild, RootHasParent, PropKindMismatch, LeafCannotHoldChildren, InlineRunNotText, NonFiniteStyle,
  LookRow, AutoNotAdmitted, PercentNotAdmitted, KeywordNotAdmitted, TooManyTracks, InvalidGridTrack,
  InvalidGridSpan, InvalidTransition, InvalidAnimation, SvgContent, TooDeep, SlotSpaceExhausted, Internal,
};

// An operation of a view batch that the kernel refused. Only the fields the
// kind's row names are shown.
struct ViewOpError {
  ViewOpErrorKind kind = ViewOpErrorKind::Internal;
  std::uint64_t op_index = 0;
  std::uint32_t id = 0, parent = 0, child = 0;
  kernel::style::PropertyId style = 0;
  std::uint16_t prop = 0;
  PropValueKind expected = PropValueKind::Str, actual = PropValueKind::Str;
  std::uint8_t node_type = 0, requested = 0, existing = 0;  // node kinds
  std::uint8_t state = 0;
  std::uint64_t count = 0;
  std::uint32_t depth = 0;
  std::string what;
  std::optional<TimingError> timing;
  std::optional<MotionError> motion;
};

// The errors of decoding a binary view frame, in tag order.
enum class FrameDecodeKind : std::uint8_t {
  InvalidRelativeLength, InvalidLineHeight, Truncated, BadColorValue, BadAutoI32, BadMagic, BadClipPath,
  BadLiftShape, BadShapeOutside, BadAspectRatio, BadAspectFit, BadBackgroundImage, BadBoxShadow,
  BadBackdropFilter, BadRotateAxis, BadSymbolPalette, BadTextShadow, BadTextDecorationThickness,
  BadFontVariations, BadFontFeatures, BadMaskImage, BadCornerShape, BadDragTimeline, BadAnimationTimeline,
  BadAnimationRange, BadTimelineScope, BadSafeAreaProperties, BadTimelineName, BadViewTimelineInset,
  BadPositionTryFallbacks, BadAnchorInset, BadPaint, BadDashArray, BadTransform, BadTransformOrigin,
  BadObjectPosition, BadPaintOrder, BadMarker, BadFilter, BadAnimation, InvalidAnimation, UnsupportedRevision,
  SchemaDigestMismatch, BadHeaderLength, FrameLengthMismatch, FrameNotAligned, ReservedFlags, NonZeroPadding,
  UnknownOpcode, UnknownNodeType, UnknownProp, UnknownPropKind, PropKindMismatch, UnknownEnumValue,
  AutoNotAdmitted, PercentNotAdmitted, KeywordNotAdmitted, UnknownDimensionKind, InvalidComparison,
  UnknownTrackKind, TooManyTracks, InvalidGridTrack, UnknownPlacementKind, InvalidGridSpan, TooManyTransitions,
  UnknownTransitionProperty, UnknownEasing, UnknownStepPosition, TooManyEasingStops, InvalidTransition,
  ReservedMaskBits, TooManyChildren, TooManyLooks, LookState, InvalidUtf8, StringTooLong, TrailingPayload,
  PayloadOverrun, NonFinite, SectionOverrun, ChecksumMismatch, MissingSection, UnexpectedSectionCount,
  UnexpectedSection, InvalidSectionLayout, TrailingSection, UnknownRowFlags, DuplicateNode, NonFiniteFrame,
  InvalidTopology, NonCanonicalBool, DuplicateProp, NonFiniteProp,
};
inline constexpr std::size_t kFrameDecodeKindCount = 93;

// The operations of a frame, by opcode.
std::string_view frame_opcode_name(std::uint8_t opcode);

struct FrameDecodeError {
  FrameDecodeKind kind = FrameDecodeKind::Truncated;
  // Up to three numbers, in the order the kind's row shows them.
  std::uint64_t a = 0, b = 0, c = 0;
  kernel::style::PropertyId style = 0;  // a style property shown by name
  std::uint16_t prop = 0;               // a view property shown by name
  std::uint8_t opcode = 0;
  PropValueKind expected = PropValueKind::Str, actual = PropValueKind::Str;
  std::optional<TimingError> timing;
  std::optional<MotionError> motion;
};

enum class HostReportKind : std::uint8_t {
  ContentRegion, HostBlock, NativeTarget, OwnerSegments, Contribution, Keyboard, Margins, BarRegion,
  InvalidOffer, UnknownView, NotARoot, NotAnImage, InvalidIntrinsicSize, InvalidEnv, InvalidSegments,
  InvalidRootFontSize, InvalidDisplayScale, InvalidTextMetrics, InvalidFieldChrome, InvalidButtonMeasure,
  InvalidPresentedHeight, DuplicatePresentedHeight, StalePresentedHeight, UnknownPresentedNode,
  PresentedHeightOutsideRoot, UnsupportedPresentedHeight, UnsupportedHeightMeasurement, Engine,
};

struct HostReportError {
  HostReportKind kind = HostReportKind::Engine;
  std::string text;
  std::uint32_t node = 0;
  NodeKey key;
  std::uint64_t expected = 0, actual = 0;
};

struct KernelError {
  enum class Kind : std::uint8_t { DocumentCommit, Decode, Apply, Layout };
  Kind kind = Kind::DocumentCommit;
  std::string text;
  FrameDecodeError decode;
  ViewOpError apply;
  HostReportError layout;
};

void write_debug(base::DebugWriter& w, const NodeKey& key);
void write_debug(base::DebugWriter& w, const ViewOpError& e);
void write_debug(base::DebugWriter& w, const FrameDecodeError& e);
void write_debug(base::DebugWriter& w, const HostReportError& e);
void write_debug(base::DebugWriter& w, const KernelError& e);

}  // namespace runner
