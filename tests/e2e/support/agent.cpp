/*
 * Speaks JSON-RPC to the server one request at a time, reading each reply before the next request
 * can go out. The first failed send, unreadable reply or mismatched id clears `alive_`, and from
 * then on requests return null without touching the session. The tool helpers build on that path,
 * so they give null as well.
 */
#include "tests/e2e/support/agent.h"

#include "tests/common/process.h"

namespace e2e {

Agent::Agent(const std::filesystem::path& database)
    : session_(testing_support::velmora_executable(), database) {
  alive_ = session_.handshake("e2e");
}

Json Agent::request(const std::string& method, const Json& params) {
  if (!alive_) return nullptr;
  const int id = ++next_id_;
  if (!session_.request(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() +
                        "\n")) {
    alive_ = false;
    return nullptr;
  }
  Json reply = Json::parse(session_.reply(), nullptr, false);
  if (reply.is_discarded() || reply.value("id", -1) != id) {
    alive_ = false;
    return nullptr;
  }
  return reply;
}

Json Agent::call(const std::string& tool, const Json& arguments) {
  const Json reply = request("tools/call", {{"name", tool}, {"arguments", arguments}});
  if (reply.is_null() || !reply.contains("result")) return nullptr;
  return reply["result"];
}

Json Agent::answer(const std::string& tool, const Json& arguments) {
  const Json result = call(tool, arguments);
  // A result without `isError` counts as failed, because the default is true.
  if (result.is_null() || result.value("isError", true)) return nullptr;
  return result.value("structuredContent", Json::object());
}

int Agent::finish() {
  alive_ = false;
  return session_.finish();
}

}  // namespace e2e
