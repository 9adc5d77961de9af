#include "bench/support/mcp_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/support/fatal.h"

namespace bench {
namespace {

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
    "\n";

}  // namespace

McpServer::McpServer(const std::filesystem::path& database) {
  // A server that ends early then stops the program with a message, not with a silent SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) fatal("pipe");
  const std::string executable = VELMORA_EXECUTABLE;
  const std::string db = "VELMORA_DB=" + database.string();
  pid_ = fork();
  if (pid_ < 0) fatal("fork");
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
}

McpServer::~McpServer() {
  close(to_);
  close(from_);
  int status;
  waitpid(pid_, &status, 0);
}

const std::string& McpServer::request(const std::string& line) {
  for (size_t sent = 0; sent < line.size();) {
    const ssize_t n = write(to_, line.data() + sent, line.size() - sent);
    if (n <= 0) fatal("write to the server");
    sent += static_cast<size_t>(n);
  }
  reply_.clear();
  for (;;) {
    const size_t newline = pending_.find('\n', scanned_);
    if (newline != std::string::npos) {
      reply_.assign(pending_, 0, newline);
      pending_.erase(0, newline + 1);
      scanned_ = 0;
      return reply_;
    }
    scanned_ = pending_.size();
    char buffer[65536];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n <= 0) fatal("the server ended");
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

const std::string& McpServer::initialize() {
  return request(kInitialize);
}

}  // namespace bench
