// get_note_blocks answered in-process on large pages of one block kind each, from 250 KB to 2 MB, with
// the reply's size and the most heap memory held while answering it, as a multiple of the reply.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "src/mcp.h"
#include "src/store.h"
#include "tests/common/temp_dir.h"

namespace {

// Live and peak bytes of the C++ heap, counted by the replaced global allocation functions below.
std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};

void note_allocation(void* block) {
  if (!block) return;
  const size_t now = live_bytes += malloc_usable_size(block);
  size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
}

void* allocate(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  note_allocation(block);
  return block;
}

void release(void* block) {
  if (!block) return;
  live_bytes -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(size_t size) {
  return allocate(size);
}
void* operator new[](size_t size) {
  return allocate(size);
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, size_t) noexcept {
  release(block);
}
void operator delete[](void* block, size_t) noexcept {
  release(block);
}

namespace {

// One paragraph of each kind, repeated up to the page size.
const std::map<std::string, std::string>& units() {
  static const std::map<std::string, std::string> table = {
      {"paragraphs", "Uma frase com **negrito**, _itálico_ e `código` numa linha de texto corrido.\n\n"},
      {"bullets", "- Item de lista com **ênfase** e um [link](https://example.com)\n"},
      {"quotes", "> Uma citação com _itálico_ e texto suficiente para uma linha inteira.\n\n"},
      {"headings", "## Um título de secção com `código`\n\n"},
      {"code", "```cpp\nint main() { return 0; }  // comentário\n```\n\n"},
  };
  return table;
}

// As many whole units as fit in `size` bytes (a page may hold at most 2 MB).
std::string page_of(const std::string& unit, size_t size) {
  std::string out;
  out.reserve(size);
  while (out.size() + unit.size() <= size) out += unit;
  return out;
}

struct Fixture {
  testing_support::TempDir folder;
  std::optional<store::Store> store;
  std::map<std::pair<std::string, size_t>, std::string> ids;  // (kind, size) to note id

  Fixture() {
    auto opened = store::Store::open(folder.path() / "notes.sqlite3");
    if (!opened) std::abort();
    store.emplace(std::move(*opened));
  }

  const std::string& note(const std::string& kind, size_t size) {
    auto& id = ids[{kind, size}];
    if (id.empty()) {
      auto made = store->create(kind, page_of(units().at(kind), size));
      if (!made) std::abort();
      id = made->id;
    }
    return id;
  }
};

Fixture& fixture() {
  static Fixture instance = [] {
    mcp::keep_heap_for_reuse();  // as `velmora mcp` runs
    return Fixture();
  }();
  return instance;
}

void BM_GetNoteBlocks(benchmark::State& state, const std::string& kind) {
  const size_t size = static_cast<size_t>(state.range(0)) * 1000;
  Fixture& f = fixture();
  mcp::Json message = mcp::Json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = 1;
  message["method"] = "tools/call";
  message["params"] = {{"name", "get_note_blocks"}, {"arguments", {{"id", f.note(kind, size)}}}};
  const std::string line = message.dump();
  // The reply buffer is kept from call to call, as the server's loop keeps it.
  mcp::Server server(*f.store);
  std::string reply;
  size_t peak = 0;
  for (auto _ : state) {
    reply.clear();
    const size_t before = live_bytes.load();
    peak_bytes = before;
    auto answered = server.respond(line, reply);
    peak = std::max(peak, peak_bytes.load() - before);
    if (!answered || !*answered || reply.find(R"("isError":false)") == std::string::npos) {
      state.SkipWithError("get_note_blocks failed");
      break;
    }
  }
  // The first call fills the kept buffers from nothing, so the peak counts them too.
  const size_t reply_bytes = reply.size();
  state.counters["reply_MB"] = static_cast<double>(reply_bytes) / 1e6;
  state.counters["peak_per_reply"] =
      reply_bytes ? static_cast<double>(peak) / static_cast<double>(reply_bytes) : 0;
}

void register_all() {
  for (const auto& [kind, unit] : units()) {
    benchmark::RegisterBenchmark(("BM_GetNoteBlocks/" + kind).c_str(),
                                 [kind](benchmark::State& state) { BM_GetNoteBlocks(state, kind); })
        ->Arg(250)
        ->Arg(500)
        ->Arg(1000)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond);
  }
}

const bool registered = (register_all(), true);

}  // namespace
