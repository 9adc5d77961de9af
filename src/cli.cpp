/*
 * Maps the first command-line argument to a mode and returns 0 on success or 1 after printing an
 * error to stderr. The help text needs nothing from storage, and printing the database path needs
 * only the path. Past those two, the store is opened and then moved into the window or the MCP
 * server, which owns it from there on.
 */
#include "src/cli.h"

#include <optional>
#include <string>

#include "base/utf8.h"
#include "src/mcp.h"

namespace cli {

const char* const kUsage =
    "Velmora\n"
    "  velmora            Minimal native macOS notes\n"
    "  velmora mcp        MCP server over stdio\n"
    "  velmora db-path    Print SQLite location\n"
    "\n"
    "Override storage with VELMORA_DB (TIDEWELL_DB is also supported).\n";

namespace {

int report(const Error& error) {
  std::fprintf(stderr, "Error: %s\n", error.report().c_str());
  return 1;
}

}  // namespace

int run(int argc, char** argv, WindowRunner run_window) {
  std::optional<std::string> command;
  if (argc > 1) command = argv[1];

  if (command == "--help") {
    std::fputs(kUsage, stdout);
    // Output is buffered, so a failed write may only show up at the flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  auto path = store::default_path();
  if (!path) return report(path.error());

  if (command == "db-path") {
    const std::string shown = utf8::repair(path->native()) + "\n";
    std::fputs(shown.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  // An unknown command also gets here, so a failure to open is reported ahead of it.
  auto opened = store::Store::open(*path);
  if (!opened) return report(opened.error());

  if (!command) {
    auto ran = run_window(std::move(*opened));
    if (!ran) return report(ran.error());
    return 0;
  }
  if (command == "mcp") {
    auto served = mcp::serve(std::move(*opened));
    if (!served) return report(served.error());
    return 0;
  }
  // The store closes before the error is reported.
  { store::Store closing = std::move(*opened); }
  return report(Error("Unknown command: " + utf8::repair(*command)));
}

}  // namespace cli
