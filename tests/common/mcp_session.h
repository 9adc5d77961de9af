#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// The real `velmora mcp` on pipes, with its database at `database`, as an agent talks to it: one
// request line out, its reply line back. Closing its input ends it. Tests and benchmarks share it.
class McpSession {
 public:
  McpSession(const std::string& executable, const std::filesystem::path& database);
  ~McpSession();
  McpSession(const McpSession&) = delete;
  McpSession& operator=(const McpSession&) = delete;

  // False when the server could not be started, or once a line could not be written or read.
  bool alive() const { return alive_; }
  // Sends one line that ends in a newline, with no reply awaited (a notification).
  bool send(std::string_view line);
  // Sends one request line and waits for the next line back, then held by `reply`.
  bool request(std::string_view line);
  // The last reply line, without its newline.
  const std::string& reply() const { return reply_; }
  // The handshake every session starts with: the initialize request (id 0) as `client`, then, once
  // it is answered, the initialized notification. `reply` holds the initialize reply.
  bool handshake(std::string_view client);
  // Closes the server's input and waits for it: its exit status, or 128 + signal.
  int finish();

 private:
  bool read_line();

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool alive_ = false;
  int status_ = -1;
  std::string pending_;
  // How much of `pending_` is known to hold no newline, so that a long reply is scanned once.
  size_t scanned_ = 0;
  std::string reply_;
};

}  // namespace testing_support
