/*
 * Starts the server as a child with a pipe to its input and one from its output, then exchanges
 * newline-ended lines with it. Any failed read or write clears `alive_`, after which later calls
 * return false at once. `finish` closes the pipes and reaps the child.
 */
#include "tests/common/mcp_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace testing_support {
namespace {

constexpr std::string_view PROTOCOL_VERSION = "2025-11-25";

}  // namespace

McpSession::McpSession(const std::string& executable, const std::filesystem::path& database) {
  // A server that ends early shows as a failed write, not as a SIGPIPE of the program.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // Close-on-exec keeps the server from inheriting the parent's pipe ends; its own input would
  // otherwise never reach end of file. `dup2` copies lack the flag, so 0 and 1 survive.
  if (pipe2(in, O_CLOEXEC)) return;
  if (pipe2(out, O_CLOEXEC)) {
    close(in[0]);
    close(in[1]);
    return;
  }
  const std::string db = "VELMORA_DB=" + database.string();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    char* argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>("mcp"), nullptr};
    // This is the server's whole environment; nothing is inherited from the test.
    char* envp[] = {const_cast<char*>(db.c_str()), nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
  // Only a failed fork shows here. A failed `execve` exits with 127 and surfaces at a later write
  // or read.
  alive_ = pid_ > 0;
}

McpSession::~McpSession() {
  finish();
}

bool McpSession::send(std::string_view line) {
  for (size_t sent = 0; alive_ && sent < line.size();) {
    // A pipe may take only part of the line, so the rest is sent from `sent` on.
    const ssize_t n = write(to_, line.data() + sent, line.size() - sent);
    if (n <= 0) alive_ = false;
    if (n > 0) sent += static_cast<size_t>(n);
  }
  return alive_;
}

bool McpSession::read_line() {
  while (alive_) {
    const size_t newline = pending_.find('\n', scanned_);
    if (newline != std::string::npos) {
      // One read can bring more than a line: from "a\nb", `reply_` gets "a" and "b" stays for the
      // next call.
      reply_.assign(pending_, 0, newline);
      pending_.erase(0, newline + 1);
      scanned_ = 0;
      return true;
    }
    scanned_ = pending_.size();
    char buffer[65536];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n <= 0) alive_ = false;
    if (n > 0) pending_.append(buffer, static_cast<size_t>(n));
  }
  return false;
}

bool McpSession::request(std::string_view line) {
  reply_.clear();
  return send(line) && read_line();
}

bool McpSession::handshake(std::string_view client) {
  using Json = nlohmann::ordered_json;
  const Json initialize = {{"jsonrpc", "2.0"},
                           {"id", 0},
                           {"method", "initialize"},
                           {"params",
                            {{"protocolVersion", PROTOCOL_VERSION},
                             {"capabilities", Json::object()},
                             {"clientInfo", {{"name", client}, {"version", "1"}}}}}};
  if (!request(initialize.dump() + "\n")) return false;
  // With exceptions off, malformed JSON yields a discarded value, so a bad reply makes the
  // handshake return false.
  const Json answer = Json::parse(reply_, nullptr, false);
  if (answer.is_discarded() || !answer.contains("result")) return false;
  return send(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}.dump() + "\n");
}

int McpSession::finish() {
  alive_ = false;
  // Closing comes before the wait, because the server ends on end of input. A second call, such as
  // the destructor's, finds no process and returns the kept status.
  for (int* fd : {&to_, &from_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (pid_ <= 0) return status_;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

}  // namespace testing_support
