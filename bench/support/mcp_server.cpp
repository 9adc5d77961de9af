/*
 * Passes requests to one server session and ends the program through fatal when the server is not
 * alive or a request fails, so callers need no checks.
 */
#include "bench/support/mcp_server.h"

#include "bench/support/fatal.h"

namespace bench {

McpServer::McpServer(const std::filesystem::path& database) : session_(VELMORA_EXECUTABLE, database) {
  if (!session_.alive()) fatal("start velmora mcp");
}

const std::string& McpServer::request(std::string_view line) {
  if (!session_.request(line)) fatal("the server ended");
  return session_.reply();
}

const std::string& McpServer::initialize() {
  if (!session_.handshake("bench")) fatal("initialize: " + session_.reply());
  return session_.reply();
}

}  // namespace bench
