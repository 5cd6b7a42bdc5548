#pragma once
// The 49 tables of a plan: their rows in memory and, once and only here, the
// description of every wire field (its kind, width, label and target table).
// The reader, the writer and the reference checks all walk these descriptions,
// so a table's layout is never written out a second time.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "plan/error.h"
#include "plan/event_kind.h"

namespace plan {

using StrId = std::uint32_t;                    // an index into the string table
using OptIndex = std::optional<std::uint32_t>;  // 0xFFFFFFFF on the wire for none

inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;

// Rows (first, first + count) of another table.
struct RowRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool operator==(const RowRange&) const = default;
};

// Bytes (start, start + length) of the code blob.
struct CodeRange {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  bool operator==(const CodeRange&) const = default;
};

// Bytes (start, start + length) of the data blob: one encoded value, or none
// when empty.
struct DataRange {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  bool operator==(const DataRange&) const = default;
};

// The tables in image order: name, row record, wire row size.
#define ORV_PLAN_TABLES(X)                     \
  X(types, TypeRow, 17)                        \
  X(fields, FieldRow, 8)                       \
  X(faces, FaceRow, 13)                        \
  X(families, FamilyRow, 12)                   \
  X(stacks, StackRow, 8)                       \
  X(stack_members, StackMemberRow, 5)          \
  X(slots, SlotRow, 22)                        \
  X(derives, DeriveRow, 22)                    \
  X(resources, ResourceRow, 74)                \
  X(mutations, MutationRow, 38)                \
  X(mutation_refreshes, MutationRefreshRow, 4) \
  X(args, ArgRow, 8)                           \
  X(sources, SourceRow, 16)                    \
  X(modules, ModuleRow, 30)                    \
  X(fetch_parts, FetchPartRow, 8)              \
  X(fetches, FetchRow, 44)                     \
  X(module_events, ModuleEventRow, 28)         \
  X(tools, ToolRow, 35)                        \
  X(source_params, SourceParamRow, 4)          \
  X(actions, ActionRow, 28)                    \
  X(params, ParamRow, 8)                       \
  X(writes, WriteRow, 4)                       \
  X(timers, TimerRow, 63)                      \
  X(sequences, SequenceRow, 74)                \
  X(place_steps, PlaceStepRow, 14)             \
  X(regions, RegionRow, 41)                    \
  X(arms, ArmRow, 4)                           \
  X(surface_args, SurfaceArgRow, 20)           \
  X(surfaces, SurfaceRow, 13)                  \
  X(nodes, NodeRow, 37)                        \
  X(activity_slots, ActivitySlotRow, 8)        \
  X(bindings, BindingRow, 12)                  \
  X(looks, LookRow, 13)                        \
  X(media, MediaRow, 29)                       \
  X(handlers, HandlerRow, 13)                  \
  X(routes, RouteRow, 34)                      \
  X(keyframes, KeyframeRow, 8)                 \
  X(sounds, SoundRow, 17)                      \
  X(profiles, ProfileRow, 12)                  \
  X(theme, ThemeRow, 21)                       \
  X(theme_slices, ThemeSliceRow, 4)            \
  X(axes, AxisRow, 8)                          \
  X(icons, IconRow, 20)                        \
  X(hatches, HatchRow, 6)                      \
  X(controls, ControlRow, 20)                  \
  X(views, ViewRow, 21)                        \
  X(texts, TextRow, 8)                         \
  X(locales, LocaleRow, 17)                    \
  X(fns, FnRow, 11)

enum class TableId : std::uint8_t {
#define ORV_X(name, Row, wire_bytes) name,
  ORV_PLAN_TABLES(ORV_X)
#undef ORV_X
};

inline constexpr std::size_t kTableCount = 0
#define ORV_X(name, Row, wire_bytes) +1
    ORV_PLAN_TABLES(ORV_X)
#undef ORV_X
    ;

inline constexpr std::string_view kTableNames[] = {
#define ORV_X(name, Row, wire_bytes) #name,
    ORV_PLAN_TABLES(ORV_X)
#undef ORV_X
};

constexpr std::string_view table_name(TableId t) {
  return kTableNames[static_cast<int>(t)];
}

// ---------------------------------------------------------------------------
// Enumerations stored in rows.

enum class TypeKind : std::uint8_t {
  Number = 0,  // 64-bit float
  Bool = 1,
  Text = 2,
  Unit = 3,
  Option = 4,
  List = 5,
  Record = 6,
};

// A member of a font stack: a named family, or one of the generic families.
enum class StackMemberKind : std::uint8_t {
  Family = 0,
  SystemUi = 1,     // "system-ui"
  UiSansSerif = 2,  // "ui-sans-serif"
  SansSerif = 3,    // "sans-serif"
  UiSerif = 4,      // "ui-serif"
  Serif = 5,        // "serif"
  UiMonospace = 6,  // "ui-monospace"
  Monospace = 7,    // "monospace"
  UiRounded = 8,    // "ui-rounded"
  AppleSystem = 9,  // "-apple-system"
};

// ---------------------------------------------------------------------------
// Rows, in wire field order. Enumerations whose values the plan format does not
// name are kept as bytes below their limit.

struct TypeRow {
  TypeKind kind = TypeKind::Number;
  OptIndex elem{};    // element type of an option or list
  RowRange fields{};  // a record's fields, or a text's literal set
  StrId name = 0;
};
struct FieldRow {
  StrId name = 0;
  std::uint32_t ty = 0;
};
struct FaceRow {
  StrId source = 0;
  std::uint16_t weight_min = 0;
  std::uint16_t weight_max = 0;
  std::uint16_t stretch_min = 0;
  std::uint16_t stretch_max = 0;
  bool italic = false;
};
struct FamilyRow {
  StrId name = 0;
  RowRange faces{};
};
struct StackRow {
  RowRange members{};
};
struct StackMemberRow {
  StackMemberKind kind = StackMemberKind::Family;
  OptIndex family{};
};
struct SlotRow {
  StrId name = 0;
  std::uint32_t ty = 0;
  CodeRange init{};
  OptIndex owner{};  // an arm
  bool late = false;
  std::uint8_t persist = 0;  // below 3
};
struct DeriveRow {
  StrId name = 0;
  std::uint32_t ty = 0;
  CodeRange body{};
  OptIndex owner{};
  bool unsettled = false;
  bool cached = false;
};
struct ResourceRow {
  StrId name = 0;
  StrId source = 0;
  RowRange args{};
  std::uint16_t context = 0;
  std::uint32_t ty = 0;
  DataRange initial{};
  DataRange initial_args{};
  bool reader = false;
  OptIndex placeholder{};
  DataRange placeholder_value{};
  RowRange each{};
  bool transient = false;
  bool keep = false;
  RowRange gate{};
  OptIndex owner{};
  bool late = false;
};
struct MutationRow {
  StrId name = 0;
  std::uint32_t slot = 0;
  std::uint32_t ty = 0;
  RowRange refreshes{};
  OptIndex then{};        // an action
  std::uint8_t mode = 0;  // below 3
  OptIndex owner{};
  RowRange then_args{};
  bool then_reply = false;
};
struct MutationRefreshRow {
  std::uint32_t resource = 0;
};
struct ArgRow {
  CodeRange expr{};
};
struct SourceRow {
  StrId name = 0;
  RowRange params{};  // rows of source_params
  std::uint32_t ty = 0;
};
struct ModuleRow {
  std::uint32_t source = 0;
  StrId extension = 0;
  StrId package = 0;
  StrId declared = 0;
  bool send = false;
  bool live = false;
  StrId request = 0;
  StrId sync = 0;
  StrId substitute = 0;
};
struct FetchPartRow {
  StrId name = 0;
  StrId value = 0;
};
struct FetchRow {
  std::uint32_t source = 0;
  StrId method = 0;
  StrId url = 0;
  StrId origin = 0;
  RowRange params{};
  RowRange headers{};
  StrId body = 0;
  StrId document = 0;
  StrId pointer = 0;
};
struct ModuleEventRow {
  StrId extension = 0;
  StrId package = 0;
  StrId declared = 0;
  std::uint32_t action = 0;
  StrId raised = 0;
  std::uint32_t word6 = 0;  // meaning left to the runtime; not a reference
  std::uint32_t word7 = 0;
};
struct ToolRow {
  StrId name = 0;
  StrId consequence = 0;
  bool additive = false;
  bool idempotent = false;
  bool closed = false;
  StrId description = 0;
  std::uint32_t action = 0;
  OptIndex returns{};  // derives
  OptIndex fails{};
  OptIndex available{};
  StrId face = 0;
};
struct SourceParamRow {
  std::uint32_t ty = 0;
};
struct ActionRow {
  StrId name = 0;
  RowRange params{};
  RowRange writes{};
  CodeRange body{};
};
struct ParamRow {
  StrId name = 0;
  std::uint32_t ty = 0;
};
struct WriteRow {
  std::uint32_t slot = 0;
};
struct TimerRow {
  OptIndex owner{};
  RowRange args{};
  bool change = false;
  std::uint8_t wait_kind = 0;  // judged by the semantic checks, not the reader
  std::uint32_t wait_value = 0;
  std::uint32_t wait_alternative = 0;
  std::uint32_t interval = 0;  // milliseconds; 0 for none
  std::uint32_t action = 0;
  bool once = false;
  bool frame = false;
  StrId name = 0;
  bool gated = false;
  CodeRange gate{};
  bool keyed = false;
  CodeRange key{};
  bool computed_delay = false;
  CodeRange delay{};
};
struct SequenceRow {
  StrId name = 0;
  bool gated = false;
  CodeRange gate{};
  bool keyed = false;
  CodeRange key{};
  CodeRange tracks{};
  CodeRange bpm{};
  CodeRange from{};
  CodeRange count_in{};
  CodeRange clock{};
  CodeRange clock_out{};
  OptIndex ended{};  // an action
};
struct PlaceStepRow {
  OptIndex outer{};
  std::uint8_t kind = 0;  // below 4
  StrId name = 0;
  std::uint32_t occurrence = 0;
  bool shared_id = false;
};
struct RegionRow {
  OptIndex place{};
  RegionKind kind = RegionKind::When;
  OptIndex parent{};  // a node
  OptIndex arm{};
  std::uint32_t position = 0;
  CodeRange subject{};
  CodeRange key{};
  RowRange arms{};
};
struct ArmRow {
  std::uint32_t region = 0;
};
struct SurfaceArgRow {
  StrId name = 0;
  CodeRange expr{};
  OptIndex ty{};
  OptIndex color{};  // a theme token
};
struct SurfaceRow {
  std::uint8_t mode = 0;  // below 2
  StrId name = 0;
  RowRange args{};
};
struct NodeRow {
  OptIndex place{};
  std::uint8_t kind = 0;  // the node arena's numbering (plan/node_kind.h), not judged
  OptIndex parent{};
  OptIndex arm{};
  std::uint32_t position = 0;
  RowRange bindings{};
  RowRange handlers{};
  OptIndex surface{};
};
struct ActivitySlotRow {
  StrId name = 0;
  std::uint32_t root = 0;  // a node
};
struct BindingRow {
  std::uint8_t kind = 0;  // below 2
  std::uint16_t property = 0;
  CodeRange expr{};
  bool written = false;
};
struct LookRow {
  std::uint32_t node = 0;
  std::uint8_t state = 0;  // 1 or 2, judged by the semantic checks
  RowRange bindings{};
};
struct MediaRow {
  std::uint32_t node = 0;
  std::uint8_t flags = 0;
  double min_px = 0;
  double max_px = 0;
  RowRange bindings{};
};
struct HandlerRow {
  EventKind event{};
  std::uint32_t action = 0;
  RowRange args{};
};
struct RouteRow {
  StrId name = 0;
  StrId pattern = 0;
  OptIndex parent{};
  bool tab = false;
  bool notfound = false;
  std::uint8_t render = 0;    // below 4
  std::uint8_t activate = 0;  // below 4
  bool paint = false;
  StrId pages = 0;
  DataRange pages_args{};
  bool external = false;
  OptIndex external_fallback{};
};
struct KeyframeRow {
  StrId name = 0;
  StrId css = 0;
};
struct SoundRow {
  StrId src = 0;
  std::uint32_t word2 = 0;  // meaning left to the runtime; not references
  std::uint32_t word3 = 0;
  std::uint8_t byte4 = 0;
  StrId digest = 0;
};
struct ProfileRow {
  StrId name = 0;
  StrId src = 0;
  StrId intent = 0;
};
struct ThemeRow {
  StrId name = 0;
  StrId role = 0;
  StrId value = 0;
  std::uint8_t byte4 = 0;  // not judged by the reader
  RowRange slices{};
};
struct ThemeSliceRow {
  StrId value = 0;
};
struct AxisRow {
  StrId name = 0;
  StrId values = 0;
};
struct IconRow {
  StrId name = 0;
  StrId sf = 0;
  StrId view_box = 0;
  StrId path = 0;
  StrId svg = 0;
};
struct HatchRow {
  StrId word = 0;
  std::uint16_t word2 = 0;  // not a reference
};
struct ControlRow {
  StrId kind = 0;
  OptIndex tool{};
  StrId url = 0;
  StrId effects = 0;
  StrId digest = 0;
};
struct ViewRow {
  StrId tag = 0;
  StrId extension = 0;
  StrId package = 0;
  bool displayed = false;
  StrId binds = 0;
  StrId agent = 0;
};
struct TextRow {
  StrId key = 0;
  StrId text = 0;
};
struct LocaleRow {
  StrId name = 0;
  bool rtl = false;
  StrId format = 0;
  RowRange texts{};
};
struct FnRow {
  std::uint16_t arity = 0;
  bool value = false;
  CodeRange body{};
};

// ---------------------------------------------------------------------------
// Field descriptions. Each kind fixes the wire width, how the reader judges the
// bytes and what the reference checks test.

namespace field {

template <typename R>
struct Str {  // u32 string index: below the string count
  static constexpr std::size_t width = 4;
  StrId R::*member;
  std::string_view label;
};
template <typename R>
struct Index {  // u32 row of `target`
  static constexpr std::size_t width = 4;
  std::uint32_t R::*member;
  std::string_view label;
  TableId target;
};
template <typename R>
struct Opt {  // optional row of `target`
  static constexpr std::size_t width = 4;
  OptIndex R::*member;
  std::string_view label;
  TableId target;
};
template <typename R>
struct Range {  // rows of `target`
  static constexpr std::size_t width = 8;
  RowRange R::*member;
  std::string_view label;
  TableId target;
};
template <typename R>
struct Code {  // bytes of the code blob, checked by the code checks
  static constexpr std::size_t width = 8;
  CodeRange R::*member;
  std::string_view label;
};
template <typename R>
struct Data {  // bytes of the data blob
  static constexpr std::size_t width = 8;
  DataRange R::*member;
  std::string_view label;
};
template <typename R>
struct Flag {  // byte 0 or 1
  static constexpr std::size_t width = 1;
  bool R::*member;
  std::string_view label;
};
template <typename R, typename E>
struct Enum {  // byte below `limit`
  static constexpr std::size_t width = 1;
  E R::*member;
  std::string_view label;
  std::uint8_t limit;
};
template <typename R, typename T>
struct Plain {  // an unsigned number the reader does not judge
  static constexpr std::size_t width = sizeof(T);
  T R::*member;
  std::string_view label;
};
template <typename R>
struct Finite {  // a double that must be neither NaN nor infinite
  static constexpr std::size_t width = 8;
  double R::*member;
  std::string_view label;
};

}  // namespace field

// Shorthands for the schema block below.
struct Describe {
  using T = TableId;
  template <typename R>
  static constexpr field::Str<R> str(StrId R::*m, std::string_view label) {
    return {m, label};
  }
  template <typename R>
  static constexpr field::Index<R> index(std::uint32_t R::*m, std::string_view label, TableId t) {
    return {m, label, t};
  }
  template <typename R>
  static constexpr field::Opt<R> opt(OptIndex R::*m, std::string_view label, TableId t) {
    return {m, label, t};
  }
  template <typename R>
  static constexpr field::Range<R> range(RowRange R::*m, std::string_view label, TableId t) {
    return {m, label, t};
  }
  template <typename R>
  static constexpr field::Code<R> code(CodeRange R::*m, std::string_view label) {
    return {m, label};
  }
  template <typename R>
  static constexpr field::Data<R> data(DataRange R::*m, std::string_view label) {
    return {m, label};
  }
  template <typename R>
  static constexpr field::Flag<R> flag(bool R::*m, std::string_view label) {
    return {m, label};
  }
  template <typename R, typename E>
  static constexpr field::Enum<R, E> enumeration(E R::*m, std::string_view label,
                                                 std::uint8_t limit) {
    return {m, label, limit};
  }
  template <typename R, typename V>
  static constexpr field::Plain<R, V> plain(V R::*m, std::string_view label) {
    return {m, label};
  }
  template <typename R>
  static constexpr field::Finite<R> finite(double R::*m, std::string_view label) {
    return {m, label};
  }
};

// RowSchema<Row>::fields: the row's wire fields, in order.
template <typename Row>
struct RowSchema;

#define ORV_SCHEMA(Row, ...)                                     \
  template <>                                                    \
  struct RowSchema<Row> : Describe {                             \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  };

// clang-format off
ORV_SCHEMA(TypeRow, enumeration(&TypeRow::kind, "kind", 7), opt(&TypeRow::elem, "elem", T::types),
           range(&TypeRow::fields, "fields", T::fields), str(&TypeRow::name, "name"))
ORV_SCHEMA(FieldRow, str(&FieldRow::name, "name"), index(&FieldRow::ty, "ty", T::types))
ORV_SCHEMA(FaceRow, str(&FaceRow::source, "source"), plain(&FaceRow::weight_min, "weight_min"),
           plain(&FaceRow::weight_max, "weight_max"), plain(&FaceRow::stretch_min, "stretch_min"),
           plain(&FaceRow::stretch_max, "stretch_max"), flag(&FaceRow::italic, "italic"))
ORV_SCHEMA(FamilyRow, str(&FamilyRow::name, "name"), range(&FamilyRow::faces, "faces", T::faces))
ORV_SCHEMA(StackRow, range(&StackRow::members, "members", T::stack_members))
ORV_SCHEMA(StackMemberRow, enumeration(&StackMemberRow::kind, "kind", 10),
           opt(&StackMemberRow::family, "family", T::families))
ORV_SCHEMA(SlotRow, str(&SlotRow::name, "name"), index(&SlotRow::ty, "ty", T::types),
           code(&SlotRow::init, "init"), opt(&SlotRow::owner, "owner", T::arms),
           flag(&SlotRow::late, "late"), enumeration(&SlotRow::persist, "persist", 3))
ORV_SCHEMA(DeriveRow, str(&DeriveRow::name, "name"), index(&DeriveRow::ty, "ty", T::types),
           code(&DeriveRow::body, "body"), opt(&DeriveRow::owner, "owner", T::arms),
           flag(&DeriveRow::unsettled, "unsettled"), flag(&DeriveRow::cached, "cached"))
ORV_SCHEMA(ResourceRow, str(&ResourceRow::name, "name"), str(&ResourceRow::source, "source"),
           range(&ResourceRow::args, "args", T::args), plain(&ResourceRow::context, "context"),
           index(&ResourceRow::ty, "ty", T::types), data(&ResourceRow::initial, "initial"),
           data(&ResourceRow::initial_args, "initial_args"), flag(&ResourceRow::reader, "reader"),
           opt(&ResourceRow::placeholder, "placeholder", T::resources),
           data(&ResourceRow::placeholder_value, "placeholder_value"),
           range(&ResourceRow::each, "each", T::args), flag(&ResourceRow::transient, "transient"),
           flag(&ResourceRow::keep, "keep"), range(&ResourceRow::gate, "gate", T::args),
           opt(&ResourceRow::owner, "owner", T::arms), flag(&ResourceRow::late, "late"))
ORV_SCHEMA(MutationRow, str(&MutationRow::name, "name"), index(&MutationRow::slot, "slot", T::slots),
           index(&MutationRow::ty, "ty", T::types),
           range(&MutationRow::refreshes, "refreshes", T::mutation_refreshes),
           opt(&MutationRow::then, "then", T::actions), enumeration(&MutationRow::mode, "mode", 3),
           opt(&MutationRow::owner, "owner", T::arms),
           range(&MutationRow::then_args, "then_args", T::args),
           flag(&MutationRow::then_reply, "then_reply"))
ORV_SCHEMA(MutationRefreshRow, index(&MutationRefreshRow::resource, "resource", T::resources))
ORV_SCHEMA(ArgRow, code(&ArgRow::expr, "expr"))
ORV_SCHEMA(SourceRow, str(&SourceRow::name, "name"),
           range(&SourceRow::params, "params", T::source_params),
           index(&SourceRow::ty, "ty", T::types))
ORV_SCHEMA(ModuleRow, index(&ModuleRow::source, "source", T::sources),
           str(&ModuleRow::extension, "extension"), str(&ModuleRow::package, "package"),
           str(&ModuleRow::declared, "declared"), flag(&ModuleRow::send, "send"),
           flag(&ModuleRow::live, "live"), str(&ModuleRow::request, "request"),
           str(&ModuleRow::sync, "sync"), str(&ModuleRow::substitute, "substitute"))
ORV_SCHEMA(FetchPartRow, str(&FetchPartRow::name, "name"), str(&FetchPartRow::value, "value"))
ORV_SCHEMA(FetchRow, index(&FetchRow::source, "source", T::sources),
           str(&FetchRow::method, "method"), str(&FetchRow::url, "url"),
           str(&FetchRow::origin, "origin"), range(&FetchRow::params, "params", T::fetch_parts),
           range(&FetchRow::headers, "headers", T::fetch_parts), str(&FetchRow::body, "body"),
           str(&FetchRow::document, "document"), str(&FetchRow::pointer, "pointer"))
ORV_SCHEMA(ModuleEventRow, str(&ModuleEventRow::extension, "extension"),
           str(&ModuleEventRow::package, "package"), str(&ModuleEventRow::declared, "declared"),
           index(&ModuleEventRow::action, "action", T::actions),
           str(&ModuleEventRow::raised, "raised"), plain(&ModuleEventRow::word6, "word6"),
           plain(&ModuleEventRow::word7, "word7"))
ORV_SCHEMA(ToolRow, str(&ToolRow::name, "name"), str(&ToolRow::consequence, "consequence"),
           flag(&ToolRow::additive, "additive"), flag(&ToolRow::idempotent, "idempotent"),
           flag(&ToolRow::closed, "closed"), str(&ToolRow::description, "description"),
           index(&ToolRow::action, "action", T::actions),
           opt(&ToolRow::returns, "returns", T::derives), opt(&ToolRow::fails, "fails", T::derives),
           opt(&ToolRow::available, "available", T::derives), str(&ToolRow::face, "face"))
ORV_SCHEMA(SourceParamRow, index(&SourceParamRow::ty, "ty", T::types))
ORV_SCHEMA(ActionRow, str(&ActionRow::name, "name"), range(&ActionRow::params, "params", T::params),
           range(&ActionRow::writes, "writes", T::writes), code(&ActionRow::body, "body"))
ORV_SCHEMA(ParamRow, str(&ParamRow::name, "name"), index(&ParamRow::ty, "ty", T::types))
ORV_SCHEMA(WriteRow, index(&WriteRow::slot, "slot", T::slots))
ORV_SCHEMA(TimerRow, opt(&TimerRow::owner, "owner", T::arms), range(&TimerRow::args, "args", T::args),
           flag(&TimerRow::change, "change"), plain(&TimerRow::wait_kind, "wait_kind"),
           plain(&TimerRow::wait_value, "wait_value"),
           plain(&TimerRow::wait_alternative, "wait_alternative"),
           plain(&TimerRow::interval, "interval"), index(&TimerRow::action, "action", T::actions),
           flag(&TimerRow::once, "once"), flag(&TimerRow::frame, "frame"),
           str(&TimerRow::name, "name"), flag(&TimerRow::gated, "gated"),
           code(&TimerRow::gate, "gate"), flag(&TimerRow::keyed, "keyed"),
           code(&TimerRow::key, "key"), flag(&TimerRow::computed_delay, "computed_delay"),
           code(&TimerRow::delay, "delay"))
ORV_SCHEMA(SequenceRow, str(&SequenceRow::name, "name"), flag(&SequenceRow::gated, "gated"),
           code(&SequenceRow::gate, "gate"), flag(&SequenceRow::keyed, "keyed"),
           code(&SequenceRow::key, "key"), code(&SequenceRow::tracks, "tracks"),
           code(&SequenceRow::bpm, "bpm"), code(&SequenceRow::from, "from"),
           code(&SequenceRow::count_in, "count_in"), code(&SequenceRow::clock, "clock"),
           code(&SequenceRow::clock_out, "clock_out"),
           opt(&SequenceRow::ended, "ended", T::actions))
ORV_SCHEMA(PlaceStepRow, opt(&PlaceStepRow::outer, "outer", T::place_steps),
           enumeration(&PlaceStepRow::kind, "kind", 4), str(&PlaceStepRow::name, "name"),
           plain(&PlaceStepRow::occurrence, "occurrence"),
           flag(&PlaceStepRow::shared_id, "shared_id"))
ORV_SCHEMA(RegionRow, opt(&RegionRow::place, "place", T::place_steps),
           enumeration(&RegionRow::kind, "kind", 3), opt(&RegionRow::parent, "parent", T::nodes),
           opt(&RegionRow::arm, "arm", T::arms), plain(&RegionRow::position, "position"),
           code(&RegionRow::subject, "subject"), code(&RegionRow::key, "key"),
           range(&RegionRow::arms, "arms", T::arms))
ORV_SCHEMA(ArmRow, index(&ArmRow::region, "region", T::regions))
ORV_SCHEMA(SurfaceArgRow, str(&SurfaceArgRow::name, "name"), code(&SurfaceArgRow::expr, "expr"),
           opt(&SurfaceArgRow::ty, "ty", T::types), opt(&SurfaceArgRow::color, "color", T::theme))
ORV_SCHEMA(SurfaceRow, enumeration(&SurfaceRow::mode, "mode", 2), str(&SurfaceRow::name, "name"),
           range(&SurfaceRow::args, "args", T::surface_args))
ORV_SCHEMA(NodeRow, opt(&NodeRow::place, "place", T::place_steps), plain(&NodeRow::kind, "kind"),
           opt(&NodeRow::parent, "parent", T::nodes), opt(&NodeRow::arm, "arm", T::arms),
           plain(&NodeRow::position, "position"),
           range(&NodeRow::bindings, "bindings", T::bindings),
           range(&NodeRow::handlers, "handlers", T::handlers),
           opt(&NodeRow::surface, "surface", T::surfaces))
ORV_SCHEMA(ActivitySlotRow, str(&ActivitySlotRow::name, "name"),
           index(&ActivitySlotRow::root, "root", T::nodes))
ORV_SCHEMA(BindingRow, enumeration(&BindingRow::kind, "kind", 2),
           plain(&BindingRow::property, "property"), code(&BindingRow::expr, "expr"),
           flag(&BindingRow::written, "written"))
ORV_SCHEMA(LookRow, index(&LookRow::node, "node", T::nodes), plain(&LookRow::state, "state"),
           range(&LookRow::bindings, "bindings", T::bindings))
ORV_SCHEMA(MediaRow, index(&MediaRow::node, "node", T::nodes), plain(&MediaRow::flags, "flags"),
           finite(&MediaRow::min_px, "min_px"), finite(&MediaRow::max_px, "max_px"),
           range(&MediaRow::bindings, "bindings", T::bindings))
ORV_SCHEMA(HandlerRow, enumeration(&HandlerRow::event, "event", kEventKindCount),
           index(&HandlerRow::action, "action", T::actions),
           range(&HandlerRow::args, "args", T::args))
ORV_SCHEMA(RouteRow, str(&RouteRow::name, "name"), str(&RouteRow::pattern, "pattern"),
           opt(&RouteRow::parent, "parent", T::routes), flag(&RouteRow::tab, "tab"),
           flag(&RouteRow::notfound, "notfound"), enumeration(&RouteRow::render, "render", 4),
           enumeration(&RouteRow::activate, "activate", 4), flag(&RouteRow::paint, "paint"),
           str(&RouteRow::pages, "pages"), data(&RouteRow::pages_args, "pages_args"),
           flag(&RouteRow::external, "external"),
           opt(&RouteRow::external_fallback, "external_fallback", T::routes))
ORV_SCHEMA(KeyframeRow, str(&KeyframeRow::name, "name"), str(&KeyframeRow::css, "css"))
ORV_SCHEMA(SoundRow, str(&SoundRow::src, "src"), plain(&SoundRow::word2, "word2"),
           plain(&SoundRow::word3, "word3"), plain(&SoundRow::byte4, "byte4"),
           str(&SoundRow::digest, "digest"))
ORV_SCHEMA(ProfileRow, str(&ProfileRow::name, "name"), str(&ProfileRow::src, "src"),
           str(&ProfileRow::intent, "intent"))
ORV_SCHEMA(ThemeRow, str(&ThemeRow::name, "name"), str(&ThemeRow::role, "role"),
           str(&ThemeRow::value, "value"), plain(&ThemeRow::byte4, "byte4"),
           range(&ThemeRow::slices, "slices", T::theme_slices))
ORV_SCHEMA(ThemeSliceRow, str(&ThemeSliceRow::value, "value"))
ORV_SCHEMA(AxisRow, str(&AxisRow::name, "name"), str(&AxisRow::values, "values"))
ORV_SCHEMA(IconRow, str(&IconRow::name, "name"), str(&IconRow::sf, "sf"),
           str(&IconRow::view_box, "view_box"), str(&IconRow::path, "path"),
           str(&IconRow::svg, "svg"))
ORV_SCHEMA(HatchRow, str(&HatchRow::word, "word"), plain(&HatchRow::word2, "word2"))
ORV_SCHEMA(ControlRow, str(&ControlRow::kind, "kind"), opt(&ControlRow::tool, "tool", T::tools),
           str(&ControlRow::url, "url"), str(&ControlRow::effects, "effects"),
           str(&ControlRow::digest, "digest"))
ORV_SCHEMA(ViewRow, str(&ViewRow::tag, "tag"), str(&ViewRow::extension, "extension"),
           str(&ViewRow::package, "package"), flag(&ViewRow::displayed, "displayed"),
           str(&ViewRow::binds, "binds"), str(&ViewRow::agent, "agent"))
ORV_SCHEMA(TextRow, str(&TextRow::key, "key"), str(&TextRow::text, "text"))
ORV_SCHEMA(LocaleRow, str(&LocaleRow::name, "name"), flag(&LocaleRow::rtl, "rtl"),
           str(&LocaleRow::format, "format"), range(&LocaleRow::texts, "texts", T::texts))
ORV_SCHEMA(FnRow, plain(&FnRow::arity, "arity"), flag(&FnRow::value, "value"),
           code(&FnRow::body, "body"))
// clang-format on
#undef ORV_SCHEMA

// The wire size of a row: the sum of its fields' widths.
template <typename Row>
inline constexpr std::size_t kWireSize =
    std::apply([](auto... f) { return (decltype(f)::width + ... + 0); }, RowSchema<Row>::fields);

#define ORV_X(name, Row, wire_bytes) \
  static_assert(kWireSize<Row> == (wire_bytes), "wire size of table " #name);
ORV_PLAN_TABLES(ORV_X)
#undef ORV_X

}  // namespace plan
