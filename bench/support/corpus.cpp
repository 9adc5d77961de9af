/*
 * Builds the benchmark database when a Corpus is constructed: the constructor opens the store,
 * then fill writes groups and pages over that store's own connection in one transaction. Groups go
 * through the store's API, while page rows go through four prepared statements reused for the
 * whole loop. Failed steps end the program through fatal, so a constructed Corpus is fully
 * committed.
 */
#include "bench/support/corpus.h"

#include <cstdint>
#include <utility>

#include "bench/support/fatal.h"
#include "src/uuid.h"

namespace bench {
namespace {

// The reset matters as much as the insert: SQLite refuses new bindings on a statement that has
// been stepped and not reset.
void run(sqlite::Statement& stmt) {
  if (!stmt.run()) fatal("insert");
  stmt.reset();
}

}  // namespace

Corpus::Corpus(std::optional<std::string> cover) {
  auto opened = store::Store::open(path());
  if (!opened) fatal("open: " + opened.error().message);
  store_.emplace(std::move(*opened));
  fill(cover);
}

void Corpus::fill(const std::optional<std::string>& cover) {
  auto& conn = store_->connection();
  // Without this transaction each insert would commit on its own, which makes filling far slower.
  if (!conn.execute_batch("BEGIN IMMEDIATE")) fatal("begin");
  std::vector<std::string> groups;
  for (int g = 0; g < kGroups; ++g) {
    auto made = store_->create_group("Grupo " + std::to_string(g));
    if (!made) fatal("create_group");
    groups.push_back(made->id);
  }
  auto note = conn.prepare("INSERT INTO notes(id,title,markdown,parent_id) VALUES(?1,?2,?3,?4)");
  auto member = conn.prepare("INSERT INTO sidebar_membership(note_id,group_id) VALUES(?1,?2)");
  auto icon = conn.prepare("INSERT INTO note_presentation(note_id,icon,cover) VALUES(?1,?2,?3)");
  auto order = conn.prepare("INSERT INTO sidebar_note_order(note_id,position) VALUES(?1,?2)");
  if (!note || !member || !icon || !order) fatal("prepare");
  const std::string body = "# Título\n\nUm parágrafo de texto com **negrito** e uma lista:\n\n- um\n- dois\n";
  std::vector<int> depth;
  for (int i = 0; i < kPages; ++i) {
    const std::string id = uuid::v4();
    std::optional<std::string> parent;
    int level = 0;
    if (i >= kRootPages) {
      // Each page after the roots hangs under an earlier page that is not yet at the deepest level.
      int candidate = (i * 7919) % i;
      while (depth[candidate] >= kMaxDepth) candidate = (candidate * 31 + 7) % kRootPages;
      parent = ids_[candidate];
      level = depth[candidate] + 1;
    }
    if (!note->bind_all(id, "Página " + std::to_string(i), body, parent)) fatal("bind");
    run(*note);
    // Only even-numbered roots get a membership row: pages 0, 2, up to 998.
    if (!parent && i % 2 == 0) {
      if (!member->bind_all(id, groups[i % kGroups])) fatal("bind");
      run(*member);
    }
    if (i % 5 == 0) {
      if (!icon->bind_all(id, "📝", cover)) fatal("bind");
      run(*icon);
    }
    // Positions repeat, so the listing meets ties: pages 0 and 150 both get 0.
    if (i % 3 == 0) {
      if (!order->bind_all(id, static_cast<int64_t>(i % 50))) fatal("bind");
      run(*order);
    }
    // Both vectors grow once per page, which keeps index i on page i in each.
    ids_.push_back(id);
    depth.push_back(level);
  }
  if (!conn.execute_batch("COMMIT")) fatal("commit");
}

}  // namespace bench
