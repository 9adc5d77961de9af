// Agent servers started at the same moment on a database that does not exist yet: each one creates or
// finds the schema and answers, none fails on the others' locks.
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/process.h"
#include "tests/common/temp_dir.h"

namespace {
using testing_support::ProcessResult;
using testing_support::run_process;
using testing_support::TempDir;
using testing_support::velmora_executable;

// Each round gets a fresh directory, so the race to create the database is run 50 times, with 50 *
// 8 = 400 server processes in total.
constexpr int kRounds = 50;
constexpr int kServers = 8;

TEST(McpFirstStart, ServersStartedTogetherOnANewDatabaseAllAnswer) {
  const std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"create_note","arguments":{"title":"T","markdown":"x"}}})"
      "\n";
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    // The "new" folder is not made here, so the servers also compete to create the database's
    // parent directory.
    const std::string db = (dir / "new" / "notes.sqlite3").string();
    std::vector<ProcessResult> results(kServers);
    // Releases the threads once the eighth arrives, so the process starts overlap instead of
    // following the order of thread creation.
    std::barrier start(kServers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kServers; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // The vector already has its full size and each thread writes its own element, so no lock
        // is needed; i is captured by value because the loop goes on changing it.
        results[i] =
            run_process({velmora_executable(), "mcp"}, {.env = {{"VELMORA_DB", db}}, .input = input});
      });
    for (std::thread& thread : threads) thread.join();
    for (const ProcessResult& result : results) {
      ASSERT_EQ(result.status, 0) << "round " << round << ": " << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_NE(result.out.find(R"("id":2,"result":{"content")"), std::string::npos) << result.out;
      EXPECT_EQ(result.out.find(R"("isError":true)"), std::string::npos) << result.out;
    }
  }
}

}  // namespace
