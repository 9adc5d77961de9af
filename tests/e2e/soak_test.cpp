// The window open on a page while four agents write at once through `velmora mcp`: random creations,
// updates, patches, moves, deletions and icons, each naming the revision it read. Nothing may crash,
// every accepted write must be in the final database unless a later accepted write replaced it, and
// the window must show the final state of its page.
//
// VELMORA_SOAK_OPERATIONS sets the number of operations per agent (default 2,000).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/support/agent.h"
#include "tests/e2e/support/desktop.h"
#include "tests/e2e/support/notes_db.h"

namespace {

using e2e::Agent;
using e2e::Json;

constexpr int AGENTS = 4;
constexpr int DEFAULT_OPERATIONS = 2000;
constexpr const char* OPERATIONS_VARIABLE = "VELMORA_SOAK_OPERATIONS";
constexpr const char* MARKDOWN_MIME = "application/x-app.velmora.markdown";
const std::vector<std::string> ICONS = {"🌊", "🔥", "🌱", "📌", "🧭"};

int operations_per_agent() {
  const char* text = std::getenv(OPERATIONS_VARIABLE);
  if (!text) return DEFAULT_OPERATIONS;
  const int count = std::atoi(text);
  return count > 0 ? count : DEFAULT_OPERATIONS;
}

// What an agent last read of a page; possibly stale, which the revision check then refuses.
struct Known {
  long long revision = 0;
  std::string markdown;
};

// The pages every agent may pick from, with the last state any agent saw.
class Pool {
 public:
  void learn(const Json& note) {
    std::lock_guard lock(mutex_);
    auto& known = pages_[note["id"].get<std::string>()];
    if (note["revision"].get<long long>() < known.revision) return;
    known.revision = note["revision"];
    known.markdown = note["markdown"];
  }
  void forget(const std::string& id) {
    std::lock_guard lock(mutex_);
    pages_.erase(id);
  }
  std::optional<std::pair<std::string, Known>> pick(std::mt19937& random) {
    std::lock_guard lock(mutex_);
    if (pages_.empty()) return std::nullopt;
    auto it = pages_.begin();
    std::advance(it, std::uniform_int_distribution<size_t>(0, pages_.size() - 1)(random));
    return *it;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Known> pages_;
};

// One accepted write: the page as the server answered it, or its deletion.
struct Accepted {
  std::string id;
  bool deleted = false;
  long long revision = 0;
  std::string title;
  std::string markdown;
  std::optional<std::string> parent_id;
};

struct AgentLog {
  std::vector<Accepted> writes;
  // Icons of the pages this agent created (only their creator sets them), in the order accepted.
  std::map<std::string, std::optional<std::string>> icons;
  int refused = 0;
  int exit_status = -1;
};

Accepted accepted(const Json& note) {
  Accepted write{.id = note["id"],
                 .revision = note["revision"],
                 .title = note["title"],
                 .markdown = note["markdown"],
                 .parent_id = std::nullopt};
  if (note["parent_id"].is_string()) write.parent_id = note["parent_id"].get<std::string>();
  return write;
}

// Words unique to an agent and a step, so that a patch always finds exactly one occurrence.
std::string word(int agent, int step, int part) {
  return "a" + std::to_string(agent) + "s" + std::to_string(step) + "p" + std::to_string(part);
}

void run_agent(int index, int operations, const std::filesystem::path& database, const std::string& protect,
               Pool& pool, AgentLog& log) {
  Agent agent(database);
  if (!agent.alive()) return;
  std::mt19937 random(static_cast<unsigned>(index) * 7919u + 17u);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::string> mine;
  // A refused write re-reads the page, as an agent told to "read again on conflict" does.
  const auto refused = [&](const std::string& id) {
    ++log.refused;
    const Json note = agent.answer("get_note", {{"id", id}});
    if (note.is_null()) {
      pool.forget(id);
    } else {
      pool.learn(note);
    }
  };
  const auto keep = [&](const Json& note) {
    pool.learn(note);
    log.writes.push_back(accepted(note));
  };

  for (int step = 0; step < operations; ++step) {
    const int roll = percent(random);
    const auto target = pool.pick(random);
    if (roll < 20 || !target) {
      Json arguments = {{"title", "Página " + word(index, step, 0)},
                        {"markdown", word(index, step, 1) + " " + word(index, step, 2)}};
      if (target && percent(random) < 30) arguments["parent_id"] = target->first;
      const Json note = agent.answer("create_note", arguments);
      if (note.is_null()) {
        ++log.refused;
        continue;
      }
      keep(note);
      mine.push_back(note["id"]);
      continue;
    }
    const auto& [id, known] = *target;
    Json note;
    if (roll < 45) {
      note = agent.answer("update_note", {{"id", id},
                                          {"title", "Atualizada " + word(index, step, 0)},
                                          {"markdown", word(index, step, 1) + "\n\n" + word(index, step, 2)},
                                          {"expected_revision", known.revision}});
    } else if (roll < 60) {
      // The first word of the body is unique to the write that put it there.
      const std::string old_text = known.markdown.substr(0, known.markdown.find_first_of(" \n"));
      note = agent.answer("patch_note", {{"id", id},
                                         {"old_text", old_text},
                                         {"new_text", word(index, step, 3)},
                                         {"expected_revision", known.revision}});
    } else if (roll < 75) {
      Json parent = nullptr;
      if (const auto other = pool.pick(random); other && percent(random) < 60) parent = other->first;
      note = agent.answer("move_note",
                          {{"id", id}, {"parent_id", parent}, {"expected_revision", known.revision}});
    } else if (roll < 85) {
      if (id == protect) continue;
      const Json deleted = agent.answer("delete_note", {{"id", id}, {"expected_revision", known.revision}});
      if (deleted.is_null()) {
        refused(id);
      } else {
        pool.forget(id);
        Accepted gone;
        gone.id = id;
        gone.deleted = true;
        gone.revision = known.revision;
        log.writes.push_back(std::move(gone));
      }
      continue;
    } else {
      if (mine.empty()) continue;
      const std::string& page = mine[std::uniform_int_distribution<size_t>(0, mine.size() - 1)(random)];
      const int choice = std::uniform_int_distribution<int>(0, static_cast<int>(ICONS.size()))(random);
      const Json value = choice == static_cast<int>(ICONS.size()) ? Json(nullptr) : Json(ICONS[choice]);
      const Json set = agent.answer("set_note_icon", {{"id", page}, {"kind", "emoji"}, {"value", value}});
      if (set.is_null()) {
        ++log.refused;
      } else {
        log.icons[page] =
            value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
      }
      continue;
    }
    if (note.is_null()) {
      refused(id);
    } else {
      keep(note);
    }
  }
  log.exit_status = agent.finish();
}

TEST(Soak, FourAgentsWriteWhileTheWindowShowsAPage) {
  if (!e2e::on_desktop()) return e2e::rerun_on_desktop();
  e2e::WindowManager wm;
  e2e::App app;
  ASSERT_FALSE(app.start().empty()) << e2e::read_text(app.stderr_path());
  std::this_thread::sleep_for(e2e::SETTLE);
  const auto notes = e2e::NotesDb(app.database()).notes();
  ASSERT_EQ(notes.size(), 1u);
  const std::string open_page = notes[0].id;

  Pool pool;
  pool.learn({{"id", open_page}, {"revision", notes[0].revision}, {"markdown", notes[0].markdown}});
  const int operations = operations_per_agent();
  std::vector<AgentLog> logs(AGENTS);
  std::vector<std::thread> agents;
  for (int i = 0; i < AGENTS; ++i)
    agents.emplace_back(run_agent, i, operations, app.database(), open_page, std::ref(pool),
                        std::ref(logs[i]));
  for (auto& agent : agents) agent.join();

  ASSERT_TRUE(app.running()) << "the window ended: " << e2e::read_text(app.stderr_path());
  int accepted_writes = 0, refused = 0;
  for (const auto& log : logs) {
    EXPECT_EQ(log.exit_status, 0);
    accepted_writes += static_cast<int>(log.writes.size());
    refused += log.refused;
  }
  std::printf("%d agents, %d operations each: %d writes accepted, %d refused\n", AGENTS, operations,
              accepted_writes, refused);
  EXPECT_GT(accepted_writes, AGENTS * operations / 4) << "the run exercised too little";

  // The last accepted write of every page is what the database holds; a deleted page is gone.
  std::map<std::string, Accepted> last;
  std::set<std::string> deleted;
  for (const auto& log : logs)
    for (const auto& write : log.writes) {
      if (write.deleted) {
        deleted.insert(write.id);
        continue;
      }
      auto [it, fresh] = last.try_emplace(write.id, write);
      if (!fresh && write.revision > it->second.revision) it->second = write;
    }
  e2e::NotesDb db(app.database());
  ASSERT_EQ(db.integrity(), "ok");
  int checked = 0;
  for (const auto& [id, write] : last) {
    const auto stored = db.note(id);
    if (deleted.contains(id)) {
      EXPECT_FALSE(stored) << id << " was deleted but is still stored";
      continue;
    }
    ASSERT_TRUE(stored) << id << " is lost";
    EXPECT_EQ(stored->revision, write.revision) << id;
    EXPECT_EQ(stored->title, write.title) << id;
    EXPECT_EQ(stored->markdown, write.markdown) << id;
    EXPECT_EQ(stored->parent_id, write.parent_id) << id;
    ++checked;
  }
  for (const auto& log : logs)
    for (const auto& [id, icon] : log.icons)
      if (!deleted.contains(id)) {
        EXPECT_EQ(db.note(id)->icon, icon) << id;
      }
  std::printf("%d pages checked, %zu deleted\n", checked, deleted.size());

  // The window followed every change of its page and shows the last one.
  std::this_thread::sleep_for(e2e::SETTLE);
  app.screenshot("soak_final");
  const auto final_page = db.note(open_page);
  ASSERT_TRUE(final_page);
  app.click(e2e::spots::FIRST_BLOCK);
  EXPECT_EQ(app.copied_page(MARKDOWN_MIME), final_page->markdown);
  EXPECT_EQ(db.note(open_page)->revision, final_page->revision) << "the window wrote on its own";
  EXPECT_EQ(app.stop(), 0) << e2e::read_text(app.stderr_path());
}

}  // namespace
