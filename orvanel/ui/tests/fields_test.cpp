// The records the data object writes and the record types of the plan are one
// field description: every view record of the store has a plan type of the
// same name with the same fields in the same order, each field written as the
// kind of value its plan type reads, and the plan declares no
// record the store does not write. The snapshot is positional, so a field
// added, removed or moved on one side only fails here.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "orvanel/data/json/json.h"
#include "orvanel/data/store/views.h"
#include "plan/plan.h"

namespace {

constexpr std::string_view kAppIdentity = "studio.tallowmarrick.orvanel";

std::vector<std::uint8_t> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The kind of value a field is written as, read back from what its writer
// writes for a default record; none for null (an absent option or record).
using Kind = std::optional<plan::TypeKind>;

struct StoreRecord {
  std::string_view name;
  std::vector<std::string_view> fields;
  std::vector<Kind> kinds;
};

Kind kind_of(const orvanel::json::Value& v) {
  if (v.is_string()) return plan::TypeKind::Text;
  if (v.is_bool()) return plan::TypeKind::Bool;
  if (v.is_number()) return plan::TypeKind::Number;
  if (v.is_array()) return plan::TypeKind::List;
  if (v.is_object()) return plan::TypeKind::Record;
  return std::nullopt;
}

std::string_view kind_name(plan::TypeKind k) {
  switch (k) {
    case plan::TypeKind::Number: return "number";
    case plan::TypeKind::Bool: return "bool";
    case plan::TypeKind::Text: return "text";
    case plan::TypeKind::Unit: return "unit";
    case plan::TypeKind::Option: return "option";
    case plan::TypeKind::List: return "list";
    case plan::TypeKind::Record: return "record";
  }
  return "?";
}

template <typename T>
StoreRecord record(std::string_view name) {
  StoreRecord r{name, {}, {}};
  const T blank{};
  for (const auto& f : T::kFields) {
    r.fields.push_back(f.name);
    std::string text;
    orvanel::json::Writer w(text);
    f.write(w, blank);
    auto value = orvanel::json::parse(text);
    if (!value) ADD_FAILURE() << name << "." << f.name << " writes no JSON value: " << text;
    r.kinds.push_back(value ? kind_of(*value) : std::nullopt);
  }
  return r;
}

#define ORV_RECORD(T) record<orvanel::store::T>(#T)

std::vector<StoreRecord> store_records() {
  return {ORV_RECORD(LocaleOptionView),     ORV_RECORD(OverlayStateView),     ORV_RECORD(PillStateView),
          ORV_RECORD(MeetingRowView),       ORV_RECORD(ActionItemView),       ORV_RECORD(ActionItemGroupView),
          ORV_RECORD(PhraseItemView),       ORV_RECORD(StepItemView),         ORV_RECORD(VoiceCommandView),
          ORV_RECORD(FolderRowView),        ORV_RECORD(DeletedBannerView),    ORV_RECORD(HistoryItemView),
          ORV_RECORD(SuggestionView),       ORV_RECORD(VoiceCommandGroupView), ORV_RECORD(InvalidActionFileView),
          ORV_RECORD(InstalledAppView),     ORV_RECORD(AgentRowView),         ORV_RECORD(SummaryModelView),
          ORV_RECORD(SummaryProviderView),  ORV_RECORD(RemoteClientView),     ORV_RECORD(AppSnapshot),
          ORV_RECORD(ParticipantChipView),  ORV_RECORD(CombineCandidateView), ORV_RECORD(NotesEntryView),
          ORV_RECORD(NotesSectionView),     ORV_RECORD(TranscriptLineView),   ORV_RECORD(LivePendingLineView),
          ORV_RECORD(MeetingDetailView)};
}

#undef ORV_RECORD

// The action reply is answered through the action path, not written from a
// field list, so it has no store record to match.
constexpr std::string_view kRepliesOnly[] = {"ActionReply"};
// The router's records: the runtime writes them, not the store.
constexpr std::string_view kRouterRecords[] = {"Router", "Tab", "Entry", "Params"};

std::string text_of(const plan::Plan& p, plan::StrId id) { return std::string(p.strings.get(id).value_or("?")); }

TEST(OrvanelFields, PlanRecordsMatchTheStoresFieldLists) {
  const auto bytes = read_bytes(ORV_UI_IMAGE);
  auto p = plan::read_plan(plan::Bytes(bytes), kAppIdentity);
  ASSERT_TRUE(p.has_value()) << plan::error_text(p.error());

  std::set<std::string> matched;
  for (const StoreRecord& want : store_records()) {
    SCOPED_TRACE(std::string(want.name));
    const plan::TypeRow* type = nullptr;
    for (const plan::TypeRow& t : p->types)
      if (t.kind == plan::TypeKind::Record && text_of(*p, t.name) == want.name) type = &t;
    ASSERT_NE(type, nullptr) << "the plan declares no record " << want.name;
    std::vector<std::string> got;
    for (std::uint32_t i = 0; i < type->fields.count; ++i)
      got.push_back(text_of(*p, p->fields[type->fields.first + i].name));
    EXPECT_EQ(got, std::vector<std::string>(want.fields.begin(), want.fields.end()));
    // Each field is written as the kind of value its plan type reads.
    for (std::size_t i = 0; i < got.size() && i < want.kinds.size(); ++i) {
      const plan::TypeKind kind = p->types[p->fields[type->fields.first + i].ty].kind;
      if (want.kinds[i])
        EXPECT_EQ(kind_name(kind), kind_name(*want.kinds[i])) << "field " << got[i];
      else
        EXPECT_TRUE(kind == plan::TypeKind::Option || kind == plan::TypeKind::Record)
            << "field " << got[i] << " is written as null but read as " << kind_name(kind);
    }
    matched.insert(std::string(want.name));
  }
  EXPECT_EQ(matched.size(), store_records().size()) << "a record is listed twice";

  for (const plan::TypeRow& t : p->types) {
    if (t.kind != plan::TypeKind::Record) continue;
    const std::string name = text_of(*p, t.name);
    if (std::find(std::begin(kRepliesOnly), std::end(kRepliesOnly), name) != std::end(kRepliesOnly)) continue;
    if (std::find(std::begin(kRouterRecords), std::end(kRouterRecords), name) != std::end(kRouterRecords)) continue;
    EXPECT_TRUE(matched.contains(name)) << "the plan declares a record the store does not write: " << name;
  }
}

}  // namespace
