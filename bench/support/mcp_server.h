#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace bench {

// The real `velmora mcp` on pipes, with its database at `database`; the end of its input ends it.
class McpServer {
 public:
  explicit McpServer(const std::filesystem::path& database);
  ~McpServer();
  McpServer(const McpServer&) = delete;
  McpServer& operator=(const McpServer&) = delete;

  // Sends one request line (ending in a newline) and waits for its reply line, returned without it.
  const std::string& request(const std::string& line);
  // The initialize request every session starts with.
  const std::string& initialize();

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
  // How much of `pending_` is known to hold no newline, so that a long reply is scanned once.
  size_t scanned_ = 0;
  std::string reply_;
};

}  // namespace bench
