// One agent: a live `velmora mcp` session on pipes that has done the protocol's handshake, so that its
// session lock marks an agent as connected for as long as it runs.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/common/mcp_session.h"

namespace e2e {

using Json = nlohmann::ordered_json;

class Agent {
 public:
  explicit Agent(const std::filesystem::path& database);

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
  testing_support::McpSession session_;
  int next_id_ = 0;
  bool alive_ = false;
};

}  // namespace e2e
