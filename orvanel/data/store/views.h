#pragma once
// The records of the UI snapshot and of the meeting detail. Member names are
// the interface's field names and the field lists below are the declared
// order of each record; both documents are written from these lists alone.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvanel/data/store/fields.h"

namespace orvanel::store {

// NOLINTBEGIN(readability-identifier-naming): members carry the wire names.

struct LocaleOptionView {
  std::string id, label;
  static constexpr Field<LocaleOptionView> kFields[] = {ORV_FIELD(LocaleOptionView, id),
                                                        ORV_FIELD(LocaleOptionView, label)};
};

struct SummaryModelView {
  std::string id, label;
  static constexpr Field<SummaryModelView> kFields[] = {ORV_FIELD(SummaryModelView, id),
                                                        ORV_FIELD(SummaryModelView, label)};
};

struct SummaryProviderView {
  std::string id;
  bool installed = false;
  std::vector<SummaryModelView> models;
  std::string detail;
  bool loading = false;
  using V = SummaryProviderView;
  static constexpr Field<V> kFields[] = {ORV_FIELD(V, id), ORV_FIELD(V, installed), ORV_FIELD(V, models),
                                         ORV_FIELD(V, detail), ORV_FIELD(V, loading)};
};

struct FolderRowView {
  std::string name;
  double count = 0;
  static constexpr Field<FolderRowView> kFields[] = {ORV_FIELD(FolderRowView, name),
                                                     ORV_FIELD(FolderRowView, count)};
};

struct DeletedBannerView {
  std::string id, title;
  static constexpr Field<DeletedBannerView> kFields[] = {ORV_FIELD(DeletedBannerView, id),
                                                         ORV_FIELD(DeletedBannerView, title)};
};

struct HistoryItemView {
  std::string id, raw, cleaned, display;
  bool hasDistinctRaw = false;
  std::string relativeTime, app;
  bool notInserted = false;
  std::string error, searchBlob;
  using V = HistoryItemView;
  static constexpr Field<V> kFields[] = {
      ORV_FIELD(V, id),          ORV_FIELD(V, raw),   ORV_FIELD(V, cleaned),     ORV_FIELD(V, display),
      ORV_FIELD(V, hasDistinctRaw), ORV_FIELD(V, relativeTime), ORV_FIELD(V, app),
      ORV_FIELD(V, notInserted), ORV_FIELD(V, error), ORV_FIELD(V, searchBlob)};
};

struct SuggestionView {
  std::string id, word;
  double count = 0;
  static constexpr Field<SuggestionView> kFields[] = {
      ORV_FIELD(SuggestionView, id), ORV_FIELD(SuggestionView, word), ORV_FIELD(SuggestionView, count)};
};

struct MeetingRowView {
  std::string id, title, platform, folder;
  bool isStarred = false, isRecording = false, isSummarizing = false, needsNotes = false;
  std::string flag, meta, durationText;
  double startedMs = 0;
  std::string searchBlob, summaryLine;
  bool hasLines = false, isEnded = false;
  using V = MeetingRowView;
  static constexpr Field<V> kFields[] = {
      ORV_FIELD(V, id),         ORV_FIELD(V, title),       ORV_FIELD(V, platform),
      ORV_FIELD(V, folder),     ORV_FIELD(V, isStarred),   ORV_FIELD(V, isRecording),
      ORV_FIELD(V, isSummarizing), ORV_FIELD(V, needsNotes), ORV_FIELD(V, flag),
      ORV_FIELD(V, meta),       ORV_FIELD(V, durationText), ORV_FIELD(V, startedMs),
      ORV_FIELD(V, searchBlob), ORV_FIELD(V, summaryLine), ORV_FIELD(V, hasLines),
      ORV_FIELD(V, isEnded)};
};

struct ActionItemView {
  std::string id, meetingId, meetingTitle, meetingDateShort, meetingDateRelative;
  double line = 0;
  std::string owner, ownerLabel, ownerColorSlot, text;
  bool done = false, isMine = false;
  std::vector<std::string> assignees;
  using V = ActionItemView;
  static constexpr Field<V> kFields[] = {
      ORV_FIELD(V, id),         ORV_FIELD(V, meetingId),  ORV_FIELD(V, meetingTitle),
      ORV_FIELD(V, meetingDateShort), ORV_FIELD(V, meetingDateRelative), ORV_FIELD(V, line),
      ORV_FIELD(V, owner),      ORV_FIELD(V, ownerLabel), ORV_FIELD(V, ownerColorSlot),
      ORV_FIELD(V, text),       ORV_FIELD(V, done),       ORV_FIELD(V, isMine),
      ORV_FIELD(V, assignees)};
};

struct ActionItemGroupView {
  std::string id, title, dateLabel, meetingId, colorSlot;
  std::vector<std::shared_ptr<const ActionItemView>> items;
  using V = ActionItemGroupView;
  static constexpr Field<V> kFields[] = {ORV_FIELD(V, id),        ORV_FIELD(V, title),
                                         ORV_FIELD(V, dateLabel), ORV_FIELD(V, meetingId),
                                         ORV_FIELD(V, colorSlot), ORV_FIELD(V, items)};
};

struct PhraseItemView {
  std::string text;
  bool learned = false;
  static constexpr Field<PhraseItemView> kFields[] = {ORV_FIELD(PhraseItemView, text),
                                                      ORV_FIELD(PhraseItemView, learned)};
};

struct StepItemView {
  std::string kind, value, displayValue;
  static constexpr Field<StepItemView> kFields[] = {
      ORV_FIELD(StepItemView, kind), ORV_FIELD(StepItemView, value), ORV_FIELD(StepItemView, displayValue)};
};

struct VoiceCommandView {
  std::string file, fileName, name, appBundleId, appName, urlGlob;
  std::vector<std::string> phrasesYours, phrasesLearned;
  std::string phrasesSummary, stepsSummary;
  std::vector<std::string> collisions;
  std::string caption;
  bool isProposal = false;
  std::string builtInPhrase;
  std::vector<PhraseItemView> phrases;
  std::vector<StepItemView> steps;
  std::string searchBlob;
  using V = VoiceCommandView;
  static constexpr Field<V> kFields[] = {
      ORV_FIELD(V, file),          ORV_FIELD(V, fileName),     ORV_FIELD(V, name),
      ORV_FIELD(V, appBundleId),   ORV_FIELD(V, appName),      ORV_FIELD(V, urlGlob),
      ORV_FIELD(V, phrasesYours),  ORV_FIELD(V, phrasesLearned), ORV_FIELD(V, phrasesSummary),
      ORV_FIELD(V, stepsSummary),  ORV_FIELD(V, collisions),   ORV_FIELD(V, caption),
      ORV_FIELD(V, isProposal),    ORV_FIELD(V, builtInPhrase), ORV_FIELD(V, phrases),
      ORV_FIELD(V, steps),         ORV_FIELD(V, searchBlob)};
};

struct VoiceCommandGroupView {
  std::string appBundleId, appName;
  bool isEverywhere = false;
  std::vector<VoiceCommandView> entries;
  using V = VoiceCommandGroupView;
  static constexpr Field<V> kFields[] = {ORV_FIELD(V, appBundleId), ORV_FIELD(V, appName),
                                         ORV_FIELD(V, isEverywhere), ORV_FIELD(V, entries)};
};

struct InvalidActionFileView {
  std::string fileName, problem;
  static constexpr Field<InvalidActionFileView> kFields[] = {ORV_FIELD(InvalidActionFileView, fileName),
                                                             ORV_FIELD(InvalidActionFileView, problem)};
};

struct InstalledAppView {
  std::string bundleId, name;
  static constexpr Field<InstalledAppView> kFields[] = {ORV_FIELD(InstalledAppView, bundleId),
                                                        ORV_FIELD(InstalledAppView, name)};
};

struct AgentRowView {
  std::string id, name, status, statusLabel;
  bool canRemove = false, canInstall = false;
  std::string installLabel;
  using V = AgentRowView;
  static constexpr Field<V> kFields[] = {ORV_FIELD(V, id),        ORV_FIELD(V, name),
                                         ORV_FIELD(V, status),    ORV_FIELD(V, statusLabel),
                                         ORV_FIELD(V, canRemove), ORV_FIELD(V, canInstall),
                                         ORV_FIELD(V, installLabel)};
};

struct RemoteClientView {
  std::string id, name;
  bool claudeWeb = false;
  static constexpr Field<RemoteClientView> kFields[] = {ORV_FIELD(RemoteClientView, id),
                                                        ORV_FIELD(RemoteClientView, name),
                                                        ORV_FIELD(RemoteClientView, claudeWeb)};
};

struct OverlayStateView {
  bool visible = false, interactive = false, isGreeting = false;
  std::string phase;
  bool isCommand = false, askingClaude = false;
  double bar0 = 4, bar1 = 4, bar2 = 4, bar3 = 4, bar4 = 4;
  std::string partial, hotkeyShort, noticeKind, noticeText, offerPhrase;
  bool hasEdit = false, hasLearnedUndo = false;
  std::vector<std::string> options;
  using V = OverlayStateView;
  static constexpr Field<V> kFields[] = {
      ORV_FIELD(V, visible),    ORV_FIELD(V, interactive), ORV_FIELD(V, isGreeting),
      ORV_FIELD(V, phase),      ORV_FIELD(V, isCommand),   ORV_FIELD(V, askingClaude),
      ORV_FIELD(V, bar0),       ORV_FIELD(V, bar1),        ORV_FIELD(V, bar2),
      ORV_FIELD(V, bar3),       ORV_FIELD(V, bar4),        ORV_FIELD(V, partial),
      ORV_FIELD(V, hotkeyShort), ORV_FIELD(V, noticeKind), ORV_FIELD(V, noticeText),
      ORV_FIELD(V, offerPhrase), ORV_FIELD(V, hasEdit),    ORV_FIELD(V, hasLearnedUndo),
      ORV_FIELD(V, options)};
};

struct PillStateView {
  bool visible = false;
  std::string meetingId, dock;
  bool isHorizontal = false;
  std::string mode, callPlatform, title, elapsed, detailText;
  bool isNote = false;
  double bar0 = 4, bar1 = 4, bar2 = 4, bar3 = 4, bar4 = 4;
  std::string previewDock;
  using V = PillStateView;
  static constexpr Field<V> kFields[] = {
      ORV_FIELD(V, visible),   ORV_FIELD(V, meetingId),    ORV_FIELD(V, dock),
      ORV_FIELD(V, isHorizontal), ORV_FIELD(V, mode),      ORV_FIELD(V, callPlatform),
      ORV_FIELD(V, title),     ORV_FIELD(V, elapsed),      ORV_FIELD(V, detailText),
      ORV_FIELD(V, isNote),    ORV_FIELD(V, bar0),         ORV_FIELD(V, bar1),
      ORV_FIELD(V, bar2),      ORV_FIELD(V, bar3),         ORV_FIELD(V, bar4),
      ORV_FIELD(V, previewDock)};
};

struct AppSnapshot {
  std::string menuBarIcon, trayStatusLabel, trayStatusKind, greeting, todayLabel;
  bool speechReady = false;
  std::string speechStatusText;
  bool summaryCliFound = false;
  std::string summaryStatusText, summaryCli, summaryModel, summaryArgs, summaryPrompt;
  std::vector<SummaryProviderView> summaryProviders;
  bool micGranted = false, axGranted = false, inputGranted = false, allPermissionsGranted = false;
  bool isFirstRun = false;
  std::string pendingUpdateVersion, hotkey, fnEmojiPicker, hotkeyShort, hotkeyLabel, localeIdentifier;
  std::vector<LocaleOptionView> locales;
  bool playSounds = false;
  std::string meetingMode;
  bool noteIncludesComputerAudio = false, autoCaptions = false;
  std::string pillDock, version;
  bool updaterEnabled = false;
  double unseenLearnedCount = 0;
  std::string dictionaryText;
  std::vector<std::string> dictionaryTerms;
  std::string recorderState, currentRecordingId, recorderLastError, dotKind, recordCardTitle,
      recordCardSubtitle, recordButtonTitle, recordButtonSymbol;
  bool showComputerAudioToggle = false;
  std::string recordingElapsed;
  double meetingsCount = 0, openActionsCount = 0;
  std::vector<FolderRowView> folders;
  std::optional<DeletedBannerView> deletedBanner;
  std::string wordsDictatedToday, typingSavedDetail, meetingsTodayValue, meetingsTodayDetail,
      openActionItemsValue, myOpenActionItemsDetail;
  std::vector<ActionItemView> homeActionItems;
  std::vector<MeetingRowView> homeRecentMeetings;
  std::string needsNotesId, needsNotesTitle, needsNotesError;
  std::optional<HistoryItemView> lastDictation;
  std::vector<SuggestionView> suggestions;
  std::vector<MeetingRowView> meetings, starredMeetings;
  std::vector<HistoryItemView> history;
  std::vector<ActionItemGroupView> groupsMineByMeeting, groupsMineByOwner, groupsEveryoneByMeeting,
      groupsEveryoneByOwner, groupsDoneByMeeting, groupsDoneByOwner;
  std::vector<VoiceCommandView> proposals;
  std::vector<VoiceCommandGroupView> commandGroups;
  std::vector<InvalidActionFileView> invalidActionFiles;
  std::vector<InstalledAppView> installedApps;
  std::vector<std::string> shortcuts;
  std::string editRequestFile, agentPlacement;
  std::vector<AgentRowView> agents;
  std::string agentJsonConfig, agentCliCommand, agentError, agentFeedback;
  bool agentBusy = false;
  std::string cloudSetup;
  std::vector<RemoteClientView> remoteClients;
  bool remoteMcpEnabled = false, remoteMcpRunning = false;
  std::string remoteMcpPort, remoteMcpPublicUrl, remoteMcpEndpointUrl, remoteMcpAccessCode,
      remoteMcpTunnelSlug, remoteMcpTunnelState;
  bool remoteMcpUseCustomUrl = false;
  double remoteMcpConnectedCount = 0;
  std::string remoteMcpError;
  OverlayStateView overlay;
  PillStateView pill;
  double trayDismissNonce = 0;

  using V = AppSnapshot;
  static constexpr Field<V> kFields[] = {
      ORV_FIELD(V, menuBarIcon), ORV_FIELD(V, trayStatusLabel), ORV_FIELD(V, trayStatusKind),
      ORV_FIELD(V, greeting), ORV_FIELD(V, todayLabel), ORV_FIELD(V, speechReady),
      ORV_FIELD(V, speechStatusText), ORV_FIELD(V, summaryCliFound), ORV_FIELD(V, summaryStatusText),
      ORV_FIELD(V, summaryCli), ORV_FIELD(V, summaryModel), ORV_FIELD(V, summaryArgs),
      ORV_FIELD(V, summaryPrompt), ORV_FIELD(V, summaryProviders), ORV_FIELD(V, micGranted),
      ORV_FIELD(V, axGranted), ORV_FIELD(V, inputGranted), ORV_FIELD(V, allPermissionsGranted),
      ORV_FIELD(V, isFirstRun), ORV_FIELD(V, pendingUpdateVersion), ORV_FIELD(V, hotkey),
      ORV_FIELD(V, fnEmojiPicker), ORV_FIELD(V, hotkeyShort), ORV_FIELD(V, hotkeyLabel),
      ORV_FIELD(V, localeIdentifier), ORV_FIELD(V, locales), ORV_FIELD(V, playSounds),
      ORV_FIELD(V, meetingMode), ORV_FIELD(V, noteIncludesComputerAudio), ORV_FIELD(V, autoCaptions),
      ORV_FIELD(V, pillDock), ORV_FIELD(V, version), ORV_FIELD(V, updaterEnabled),
      ORV_FIELD(V, unseenLearnedCount), ORV_FIELD(V, dictionaryText), ORV_FIELD(V, dictionaryTerms),
      ORV_FIELD(V, recorderState), ORV_FIELD(V, currentRecordingId), ORV_FIELD(V, recorderLastError),
      ORV_FIELD(V, dotKind), ORV_FIELD(V, recordCardTitle), ORV_FIELD(V, recordCardSubtitle),
      ORV_FIELD(V, recordButtonTitle), ORV_FIELD(V, recordButtonSymbol), ORV_FIELD(V, showComputerAudioToggle),
      ORV_FIELD(V, recordingElapsed), ORV_FIELD(V, meetingsCount), ORV_FIELD(V, openActionsCount),
      ORV_FIELD(V, folders), ORV_FIELD(V, deletedBanner), ORV_FIELD(V, wordsDictatedToday),
      ORV_FIELD(V, typingSavedDetail), ORV_FIELD(V, meetingsTodayValue), ORV_FIELD(V, meetingsTodayDetail),
      ORV_FIELD(V, openActionItemsValue), ORV_FIELD(V, myOpenActionItemsDetail), ORV_FIELD(V, homeActionItems),
      ORV_FIELD(V, homeRecentMeetings), ORV_FIELD(V, needsNotesId), ORV_FIELD(V, needsNotesTitle),
      ORV_FIELD(V, needsNotesError), ORV_FIELD(V, lastDictation), ORV_FIELD(V, suggestions),
      ORV_FIELD(V, meetings), ORV_FIELD(V, starredMeetings), ORV_FIELD(V, history),
      ORV_FIELD(V, groupsMineByMeeting), ORV_FIELD(V, groupsMineByOwner), ORV_FIELD(V, groupsEveryoneByMeeting),
      ORV_FIELD(V, groupsEveryoneByOwner), ORV_FIELD(V, groupsDoneByMeeting), ORV_FIELD(V, groupsDoneByOwner),
      ORV_FIELD(V, proposals), ORV_FIELD(V, commandGroups), ORV_FIELD(V, invalidActionFiles),
      ORV_FIELD(V, installedApps), ORV_FIELD(V, shortcuts), ORV_FIELD(V, editRequestFile),
      ORV_FIELD(V, agentPlacement), ORV_FIELD(V, agents), ORV_FIELD(V, agentJsonConfig),
      ORV_FIELD(V, agentCliCommand), ORV_FIELD(V, agentError), ORV_FIELD(V, agentFeedback),
      ORV_FIELD(V, agentBusy), ORV_FIELD(V, cloudSetup), ORV_FIELD(V, remoteClients),
      ORV_FIELD(V, remoteMcpEnabled), ORV_FIELD(V, remoteMcpRunning), ORV_FIELD(V, remoteMcpPort),
      ORV_FIELD(V, remoteMcpPublicUrl), ORV_FIELD(V, remoteMcpEndpointUrl), ORV_FIELD(V, remoteMcpAccessCode),
      ORV_FIELD(V, remoteMcpTunnelSlug), ORV_FIELD(V, remoteMcpTunnelState), ORV_FIELD(V, remoteMcpUseCustomUrl),
      ORV_FIELD(V, remoteMcpConnectedCount), ORV_FIELD(V, remoteMcpError), ORV_FIELD(V, overlay),
      ORV_FIELD(V, pill), ORV_FIELD(V, trayDismissNonce)};
};
static_assert(std::size(AppSnapshot::kFields) == 101);
static_assert(std::size(MeetingRowView::kFields) == 16);
static_assert(std::size(ActionItemView::kFields) == 13);
static_assert(std::size(ActionItemGroupView::kFields) == 6);
static_assert(std::size(VoiceCommandView::kFields) == 17);

// ---------------------------------------------------------------- meeting detail

struct ParticipantChipView {
  std::string name, initials, colorSlot;
  bool speaking = false;
  using V = ParticipantChipView;
  static constexpr Field<V> kFields[] = {ORV_FIELD(V, name), ORV_FIELD(V, initials),
                                         ORV_FIELD(V, colorSlot), ORV_FIELD(V, speaking)};
};

struct CombineCandidateView {
  std::string id, label;
  static constexpr Field<CombineCandidateView> kFields[] = {ORV_FIELD(CombineCandidateView, id),
                                                            ORV_FIELD(CombineCandidateView, label)};
};

struct NotesEntryView {
  std::string id;
  double line = 0;
  std::string entryKind;
  double level = 0;
  std::string text;
  bool done = false;
  std::string owner, ownerLabel, ownerColorSlot;
  using V = NotesEntryView;
  static constexpr Field<V> kFields[] = {ORV_FIELD(V, id),    ORV_FIELD(V, line),  ORV_FIELD(V, entryKind),
                                         ORV_FIELD(V, level), ORV_FIELD(V, text),  ORV_FIELD(V, done),
                                         ORV_FIELD(V, owner), ORV_FIELD(V, ownerLabel),
                                         ORV_FIELD(V, ownerColorSlot)};
};

struct NotesSectionView {
  std::string id, title, kind;
  double doneCount = 0, totalTasks = 0;
  std::vector<NotesEntryView> entries;
  using V = NotesSectionView;
  static constexpr Field<V> kFields[] = {ORV_FIELD(V, id),        ORV_FIELD(V, title),
                                         ORV_FIELD(V, kind),      ORV_FIELD(V, doneCount),
                                         ORV_FIELD(V, totalTasks), ORV_FIELD(V, entries)};
};

struct TranscriptLineView {
  double index = 0;
  std::string speaker, label;
  bool isUnknown = false;
  std::string colorSlot, timestamp, text;
  using V = TranscriptLineView;
  static constexpr Field<V> kFields[] = {ORV_FIELD(V, index),     ORV_FIELD(V, speaker),
                                         ORV_FIELD(V, label),     ORV_FIELD(V, isUnknown),
                                         ORV_FIELD(V, colorSlot), ORV_FIELD(V, timestamp),
                                         ORV_FIELD(V, text)};
};

struct LivePendingLineView {
  std::string name, colorSlot, text;
  static constexpr Field<LivePendingLineView> kFields[] = {ORV_FIELD(LivePendingLineView, name),
                                                           ORV_FIELD(LivePendingLineView, colorSlot),
                                                           ORV_FIELD(LivePendingLineView, text)};
};

struct MeetingDetailView {
  std::string id;
  bool found = false;
  std::string title, platform, whenLabel, folder;
  bool isStarred = false, isNote = false, isBusy = false, isRecording = false, isSummarizing = false;
  std::string recordingElapsed, summaryError, markdown, exportFileName;
  bool hasNotes = false;
  std::vector<ParticipantChipView> participants;
  std::vector<std::string> assignees;
  std::vector<CombineCandidateView> combineCandidates;
  std::vector<NotesSectionView> sections;
  std::vector<TranscriptLineView> transcriptLines;
  std::string liveSubtitle;
  std::vector<LivePendingLineView> pendingLines;
  using V = MeetingDetailView;
  static constexpr Field<V> kFields[] = {
      ORV_FIELD(V, id),            ORV_FIELD(V, found),          ORV_FIELD(V, title),
      ORV_FIELD(V, platform),      ORV_FIELD(V, whenLabel),      ORV_FIELD(V, folder),
      ORV_FIELD(V, isStarred),     ORV_FIELD(V, isNote),         ORV_FIELD(V, isBusy),
      ORV_FIELD(V, isRecording),   ORV_FIELD(V, isSummarizing),  ORV_FIELD(V, recordingElapsed),
      ORV_FIELD(V, summaryError),  ORV_FIELD(V, markdown),       ORV_FIELD(V, exportFileName),
      ORV_FIELD(V, hasNotes),      ORV_FIELD(V, participants),   ORV_FIELD(V, assignees),
      ORV_FIELD(V, combineCandidates), ORV_FIELD(V, sections),   ORV_FIELD(V, transcriptLines),
      ORV_FIELD(V, liveSubtitle),  ORV_FIELD(V, pendingLines)};
};
static_assert(std::size(MeetingDetailView::kFields) == 23);

// NOLINTEND(readability-identifier-naming)

}  // namespace orvanel::store
