#include "tests/e2e/support/agent.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/process.h"

namespace e2e {

Agent::Agent(const std::filesystem::path& database) {
  // A server that ends early shows as a failed call, not as a SIGPIPE of the test.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) return;
  const std::string executable = testing_support::velmora_executable();
  const std::string db = "VELMORA_DB=" + database.string();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    char* argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>("mcp"), nullptr};
    char* envp[] = {const_cast<char*>(db.c_str()), nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
  if (pid_ < 0) return;
  alive_ = true;
  const Json hello = request("initialize", {{"protocolVersion", "2025-11-25"},
                                            {"capabilities", Json::object()},
                                            {"clientInfo", {{"name", "e2e"}, {"version", "1"}}}});
  if (!hello.contains("result")) {
    alive_ = false;
    return;
  }
  alive_ = send(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}.dump() + "\n");
}

Agent::~Agent() {
  finish();
}

bool Agent::send(const std::string& line) {
  for (size_t sent = 0; sent < line.size();) {
    const ssize_t n = write(to_, line.data() + sent, line.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool Agent::read_line(std::string& line) {
  for (;;) {
    const size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      line.assign(pending_, 0, newline);
      pending_.erase(0, newline + 1);
      return true;
    }
    char buffer[65536];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

Json Agent::request(const std::string& method, const Json& params) {
  if (!alive_) return nullptr;
  const int id = ++next_id_;
  std::string line;
  if (!send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() + "\n") ||
      !read_line(line)) {
    alive_ = false;
    return nullptr;
  }
  Json reply = Json::parse(line, nullptr, false);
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
  if (result.is_null() || result.value("isError", true)) return nullptr;
  return result.value("structuredContent", Json::object());
}

int Agent::finish() {
  if (pid_ <= 0) return status_;
  close(to_);
  close(from_);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  alive_ = false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

}  // namespace e2e
