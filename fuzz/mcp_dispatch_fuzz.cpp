// Feeds arbitrary lines to the agent server's line handling on a real store: it must never crash, write at
// most one reply line per input line, stay silent on notifications and still answer a ping afterwards.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "src/mcp.h"
#include "src/store.h"

namespace {
namespace fs = std::filesystem;

// Lines this short cannot reach the server's nesting and member bounds, so a notification among them
// is one the server must stay silent on.
constexpr size_t kSurelyWithinBounds = 128;

fs::path temp_folder;

store::Store& fuzz_store() {
  static store::Store* opened = [] {
    char pattern[] = "/tmp/velmora-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    temp_folder = pattern;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(temp_folder, ec);
    });
    auto result = store::Store::open(temp_folder / "notes.sqlite3");
    if (!result) std::abort();
    return new store::Store(std::move(*result));
  }();
  return *opened;
}

bool is_notification(std::string_view line) {
  // A NUL anywhere or a leading byte-order mark makes the line no single JSON value, so it is answered
  // as a parse error (the JSON library alone would stop reading at the NUL and skip the mark).
  if (line.size() > kSurelyWithinBounds || !utf8::is_valid(line) ||
      line.find('\0') != std::string_view::npos || line.starts_with("\xEF\xBB\xBF"))
    return false;
  const mcp::Json message = mcp::Json::parse(line, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return false;
  const auto version = message.find("jsonrpc");
  const auto method = message.find("method");
  return version != message.end() && *version == "2.0" && method != message.end() && method->is_string() &&
         !message.contains("id");
}

void check_reply(const std::string& reply) {
  if (reply.find('\n') != std::string::npos) std::abort();
  const mcp::Json parsed = mcp::Json::parse(reply, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || parsed.value("jsonrpc", "") != "2.0") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mcp::Server server(fuzz_store());
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;

    auto reply = server.handle_line(line);
    if (!reply) std::abort();  // only the presence session can fail, and its folder is ours
    if (*reply) {
      check_reply(**reply);
      if (is_notification(line)) std::abort();
    }
  }
  auto pong = server.handle_line(R"({"jsonrpc":"2.0","id":"last","method":"ping"})");
  if (!pong || !*pong || **pong != R"({"jsonrpc":"2.0","id":"last","result":{}})") std::abort();
  return 0;
}
