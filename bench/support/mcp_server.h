#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/common/mcp_session.h"

namespace bench {

// The real `velmora mcp` on pipes, with its database at `database`; the end of its input ends it. A
// server that cannot be started or stops answering stops the program with a message.
class McpServer {
 public:
  explicit McpServer(const std::filesystem::path& database);

  // Sends one request line (ending in a newline) and waits for its reply line, returned without it.
  const std::string& request(std::string_view line);
  // The handshake every session starts with; the initialize reply.
  const std::string& initialize();

 private:
  testing_support::McpSession session_;
};

}  // namespace bench
