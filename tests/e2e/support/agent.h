// One agent: a live `velmora mcp` session on pipes that has done the protocol's handshake, so that its
// session lock marks an agent as connected for as long as it runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace e2e {

using Json = nlohmann::ordered_json;

class Agent {
 public:
  explicit Agent(const std::filesystem::path& database);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // False once the server ended or a reply could not be read.
  bool alive() const { return alive_; }
  // The whole reply to one request, or null when the server is gone.
  Json request(const std::string& method, const Json& params);
  // The `result` of a `tools/call`: `isError`, `content` and, on success, `structuredContent`.
  Json call(const std::string& tool, const Json& arguments);
  // A tool's structured answer, or null when the call failed.
  Json answer(const std::string& tool, const Json& arguments);
  // Closes the server's input and waits for it: its exit status, or 128 + signal.
  int finish();

 private:
  bool send(const std::string& line);
  bool read_line(std::string& line);

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  int next_id_ = 0;
  bool alive_ = false;
  int status_ = -1;
  std::string pending_;
};

}  // namespace e2e
