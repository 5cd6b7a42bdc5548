// Notes runs started from the store: the job leaves the pending slot once,
// the tool runs while the store stays usable, and the outcome lands on the
// meeting it was queued for.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>

#include "orvanel/data/store/data_object.h"
#include "orvanel/data/store/library.h"
#include "orvanel/data/store/summarize.h"
#include "orvanel/data/testing/notes_fixture.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;
using records::Meeting;
using testing::line;
using testing::meeting;
using testing::numbered_id;

// A data object over a temporary data directory whose notes writer waits
// until the test lets it answer.
class SummarizeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("LORAM_AGENT");
    ::setenv("ORVANEL_DATA_DIR", (tmp_.path() / "Orvanel").c_str(), 1);
    data_ = std::make_unique<OrvanelData>();
    CallReply ticket = data_->request("loadSnapshot", {});
    ASSERT_EQ(ticket.kind, CallReply::Kind::Deferred);
    (*data_->take_start_task(ticket.ticket))();
    data_->add_change_listener([this] {
      std::lock_guard guard(lock_);
      ++notified_;
      changed_.notify_all();
    });
    data_->set_notes_runner([this](const agents::SummaryJob& job) {
      {
        std::lock_guard guard(lock_);
        ++runs_;
        seen_title_ = job.title;
        started_.notify_all();
      }
      return answer_.get_future().get();
    });
  }
  void TearDown() override { ::unsetenv("ORVANEL_DATA_DIR"); }

  void queue(const Meeting& m) {
    ASSERT_TRUE(data_->with_store([&](OrvanelStore& s) { begin_notes(s, m); }));
  }
  void wait_started() {
    std::unique_lock guard(lock_);
    started_.wait(guard, [this] { return runs_ > 0; });
  }
  // Lets the tool answer and waits for the outcome to be written.
  void answer(agents::NotesOutcome outcome) {
    int before;
    {
      std::lock_guard guard(lock_);
      before = notified_;
    }
    answer_.set_value(std::move(outcome));
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return notified_ > before; });
  }
  OrvanelStore store() {
    OrvanelStore copy = OrvanelStore::make(false);
    EXPECT_TRUE(data_->with_store([&](OrvanelStore& s) { copy = s; }));
    return copy;
  }

  testing::TempDir tmp_;
  std::unique_ptr<OrvanelData> data_;
  std::mutex lock_;
  std::condition_variable started_, changed_;
  int runs_ = 0, notified_ = 0;
  std::string seen_title_;
  std::promise<agents::NotesOutcome> answer_;
};

Meeting talk(std::string title = "Planning") {
  Meeting m = meeting(numbered_id(7), std::move(title), 100);
  m.lines = {line("let's plan")};
  return m;
}

TEST_F(SummarizeFixture, NotesLandOnTheMeetingAndTheJobRunsOnce) {
  data_->drain_summarize_job();  // nothing queued: nothing runs
  queue(talk());
  data_->drain_summarize_job();
  data_->drain_summarize_job();
  wait_started();
  // The store is usable while the tool runs.
  OrvanelStore during = store();
  EXPECT_EQ(during.recording, RecordingState::Summarizing);
  EXPECT_FALSE(during.notes_job);
  answer(std::string("# Roadmap review.\n\n- [ ] Dana: send the deck\n- [ ] Unassigned: book a room"));

  OrvanelStore after = store();
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(seen_title_, "Planning");
  ASSERT_EQ(after.meetings.size(), 1u);
  const Meeting& m = after.meetings[0];
  EXPECT_EQ(m.title, "Roadmap review");
  ASSERT_TRUE(m.summary);
  EXPECT_TRUE(m.summary->starts_with("# Roadmap review."));
  EXPECT_FALSE(m.summary_error);
  EXPECT_EQ(m.participants, std::optional<std::vector<std::string>>({"Dana"}));
  EXPECT_EQ(after.recording, RecordingState::Idle);
  EXPECT_FALSE(after.live_meeting);
  // The meeting's file carries the notes too.
  OrvanelStore reloaded = OrvanelStore::load(tmp_.path() / "Orvanel", false);
  ASSERT_EQ(reloaded.meetings.size(), 1u);
  EXPECT_EQ(reloaded.meetings[0].summary, m.summary);
}

TEST_F(SummarizeFixture, TitleChangedDuringTheRunStays) {
  queue(talk());
  data_->drain_summarize_job();
  wait_started();
  ASSERT_TRUE(data_->with_store([](OrvanelStore& s) { s.meetings[0].title = "Renamed"; }));
  answer(std::string("# From the notes\nbody"));
  OrvanelStore after = store();
  EXPECT_EQ(after.meetings[0].title, "Renamed");
  EXPECT_EQ(after.meetings[0].summary, "# From the notes\nbody");
}

TEST_F(SummarizeFixture, FailureKeepsEarlierNotes) {
  Meeting m = talk();
  m.summary = "earlier notes";
  queue(m);
  data_->drain_summarize_job();
  wait_started();
  answer(std::unexpected(std::string("Claude CLI not found.")));
  OrvanelStore after = store();
  EXPECT_EQ(after.meetings[0].summary, "earlier notes");
  EXPECT_EQ(after.meetings[0].summary_error, "Claude CLI not found.");
  EXPECT_EQ(after.meetings[0].title, "Planning");
  EXPECT_EQ(after.recording, RecordingState::Idle);
}

TEST_F(SummarizeFixture, MeetingDeletedDuringTheRunGetsNothing) {
  queue(talk());
  data_->drain_summarize_job();
  wait_started();
  ASSERT_TRUE(data_->with_store([](OrvanelStore& s) { s.meetings.clear(); }));
  answer(std::string("# Notes\nbody"));
  OrvanelStore after = store();
  EXPECT_TRUE(after.meetings.empty());
  EXPECT_EQ(after.recording, RecordingState::Idle);
  EXPECT_FALSE(after.live_meeting);
}

const SummaryProvider& provider(const OrvanelStore& s, std::string_view name) {
  for (const SummaryProvider& p : s.providers)
    if (p.name == name) return p;
  throw std::runtime_error("no provider");
}

TEST_F(SummarizeFixture, ModelRefreshRunsOncePerToolOutsideTheLock) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::string> asked;
  data_->set_model_lister([&](std::string_view tool) {
    {
      std::lock_guard guard(lock_);
      asked.emplace_back(tool);
      started_.notify_all();
    }
    released.wait();
    agents::ToolModelList r;
    r.found = true;
    r.models = {{"gemini-pro", "Gemini Pro"}};
    r.message = "1 model";
    return r;
  });
  auto action = [&](const char* name, const char* a) {
    CallReply r = data_->call("dispatchAction", {std::string(name), std::string(a)});
    return std::get<ActionReply>(r.value);
  };
  EXPECT_EQ(action("refresh_summary_models", "gemini"), ActionReply::ok());
  {
    std::unique_lock guard(lock_);
    started_.wait(guard, [&] { return !asked.empty(); });
  }
  // While the tool is asked, the store answers and shows the check.
  OrvanelStore during = store();
  EXPECT_EQ(provider(during, "gemini").status, "Checking models…");
  EXPECT_TRUE(provider(during, "gemini").refreshing);
  EXPECT_TRUE(during.model_refreshes.empty());
  // A second request while the first runs starts nothing more.
  EXPECT_EQ(action("refresh_summary_models", "gemini"), ActionReply::ok());
  EXPECT_EQ(action("refresh_summary_models", "nope").error, "Unknown summary provider.");

  int before;
  {
    std::lock_guard guard(lock_);
    before = notified_;
  }
  release.set_value();
  {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return notified_ > before; });
  }
  OrvanelStore after = store();
  const SummaryProvider& g = provider(after, "gemini");
  EXPECT_EQ(g.status, "1 model");
  EXPECT_TRUE(g.available);
  EXPECT_FALSE(g.refreshing);
  EXPECT_EQ(g.models, (std::vector<std::pair<std::string, std::string>>{{"gemini-pro", "Gemini Pro"}}));
  std::lock_guard guard(lock_);
  EXPECT_EQ(asked, std::vector<std::string>{"gemini"});
}

TEST(ModelRefresh, AutomationQueuesNothingAndUnknownNamesAddNothing) {
  OrvanelStore s = OrvanelStore::make(true);
  queue_model_refresh(s, "");
  EXPECT_TRUE(s.model_refreshes.empty());
  EXPECT_EQ(s.providers, initial_providers(true));

  OrvanelStore t = OrvanelStore::make(false);
  queue_model_refresh(t, "");
  EXPECT_EQ(t.model_refreshes, (std::vector<std::string>{"claude", "codex", "gemini", "ollama"}));
  agents::ToolModelList missing;
  missing.message = "CLI not found.";
  apply_model_refresh(t, "ollama", missing);
  apply_model_refresh(t, "llm", missing);
  EXPECT_EQ(t.providers.size(), 4u);
  EXPECT_EQ(t.providers[3].status, "CLI not found.");
  EXPECT_FALSE(t.providers[3].refreshing);
  EXPECT_TRUE(t.providers[3].models.empty());
  EXPECT_TRUE(t.providers[0].refreshing);
}

}  // namespace
}  // namespace orvanel::store
