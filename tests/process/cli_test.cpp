// The real executable over real pipes: modes, environment precedence, exit statuses and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/common/process.h"
#include "tests/common/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using testing_support::ProcessOptions;
using testing_support::run_process;
using testing_support::TempDir;
using testing_support::velmora_executable;

// Runs the built executable as a child process and compares its exit status, output and error text
// with what a user should see. The table covers the choice of command and database path; the
// single tests after it mostly check what a run finds or leaves on disk, which a table row can't
// express. Together they pin an order of work: --help is answered first, then the storage path is
// resolved, then the store is opened, and only then is an unknown command rejected.
constexpr const char* kUsage =
    "Velmora\n"
    "  velmora            Minimal native macOS notes\n"
    "  velmora mcp        MCP server over stdio\n"
    "  velmora db-path    Print SQLite location\n"
    "\n"
    "Override storage with VELMORA_DB (TIDEWELL_DB is also supported).\n";

struct CliCase {
  // Doubles as the gtest name of the case, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;
  // Variables: "{dir}" in a value stands for the case's temporary folder.
  std::map<std::string, std::string> env;
  int status;
  std::string out;  // "{dir}" is replaced as above
  std::string err;
};

// gtest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const CliCase& c, std::ostream* os) {
  *os << c.name;
}

// Replaces every "{dir}", five characters long, with the folder: for /tmp/x, "{dir}/t.db" becomes
// "/tmp/x/t.db". The search restarts at the beginning each time, so it would not end if the
// folder's own path contained "{dir}".
std::string expand(std::string text, const fs::path& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
  return text;
}

class CliTable : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliTable, ModesAndMessages) {
  const CliCase& c = GetParam();
  TempDir dir;
  ProcessOptions options;
  // Rows without HOME expect the "HOME is missing" error, so they hold only if the HOME of the
  // test run does not reach the child.
  for (const auto& [key, value] : c.env) options.env[key] = expand(value, dir.path());
  options.working_dir = dir.path().string();
  std::vector<std::string> argv{velmora_executable()};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const auto result = run_process(argv, options);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, expand(c.out, dir.path()));
  EXPECT_EQ(result.err, expand(c.err, dir.path()));
}

const std::string kHomeMissing = "Error: HOME is missing\n";
const std::string kCurrent = "{dir}/Library/Application Support/Velmora/notes.sqlite3\n";

// The rows without HOME fix the order of the checks: "frobnicate" reports the missing HOME, and
// only with a usable path does it report the unknown command. For the path, VELMORA_DB wins over
// TIDEWELL_DB, which wins over HOME, and an empty variable is passed over as if unset.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliTable,
    ::testing::Values(
        CliCase{"help_without_home", {"--help"}, {}, 0, kUsage, ""},
        CliCase{"help_ignores_later_arguments", {"--help", "mcp"}, {}, 0, kUsage, ""},
        CliCase{"short_help_is_unknown",
                {"-h"},
                {{"VELMORA_DB", "{dir}/db"}},
                1,
                "",
                "Error: Unknown command: -h\n"},
        CliCase{"db_path_prefers_velmora_db",
                {"db-path"},
                {{"VELMORA_DB", "{dir}/v/notes.db"}, {"TIDEWELL_DB", "{dir}/t.db"}, {"HOME", "{dir}"}},
                0,
                "{dir}/v/notes.db\n",
                ""},
        CliCase{
            "db_path_legacy_variable", {"db-path"}, {{"TIDEWELL_DB", "{dir}/t.db"}}, 0, "{dir}/t.db\n", ""},
        CliCase{"empty_velmora_db_counts_as_unset",
                {"db-path"},
                {{"VELMORA_DB", ""}, {"TIDEWELL_DB", "{dir}/t.db"}},
                0,
                "{dir}/t.db\n",
                ""},
        CliCase{"empty_variables_fall_back_to_home",
                {"db-path"},
                {{"VELMORA_DB", ""}, {"TIDEWELL_DB", ""}, {"HOME", "{dir}"}},
                0,
                kCurrent,
                ""},
        CliCase{"db_path_default_under_home", {"db-path"}, {{"HOME", "{dir}"}}, 0, kCurrent, ""},
        CliCase{"db_path_without_home", {"db-path"}, {}, 1, "", kHomeMissing},
        CliCase{"mcp_without_home", {"mcp"}, {}, 1, "", kHomeMissing},
        CliCase{"window_without_home", {}, {}, 1, "", kHomeMissing},
        CliCase{"unknown_without_home", {"frobnicate"}, {}, 1, "", kHomeMissing},
        CliCase{"unknown_command",
                {"frobnicate"},
                {{"VELMORA_DB", "{dir}/a/b/notes.sqlite3"}},
                1,
                "",
                "Error: Unknown command: frobnicate\n"},
        CliCase{"empty_argument_is_unknown",
                {""},
                {{"VELMORA_DB", "{dir}/n.db"}},
                1,
                "",
                "Error: Unknown command: \n"},
        CliCase{
            "case_matters", {"MCP"}, {{"VELMORA_DB", "{dir}/n.db"}}, 1, "", "Error: Unknown command: MCP\n"},
        CliCase{"mcp_ignores_extra_arguments", {"mcp", "extra"}, {{"VELMORA_DB", "{dir}/n.db"}}, 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Even the parent folder must stay absent: db-path prints the location without preparing it.
TEST(Cli, DbPathCreatesNothing) {
  TempDir dir;
  const auto result = run_process({velmora_executable(), "db-path"},
                                  {.env = {{"VELMORA_DB", (dir / "missing/notes.sqlite3").string()}}});
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The store is opened before the command is looked at, so a run that fails with status 1 still
// leaves the file behind, along with both missing parent folders, a and b.
TEST(Cli, UnknownCommandStillCreatesTheDatabase) {
  TempDir dir;
  const fs::path db = dir / "a/b/notes.sqlite3";
  const auto result =
      run_process({velmora_executable(), "frobnicate"}, {.env = {{"VELMORA_DB", db.string()}}});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(fs::is_regular_file(db));
}

TEST(Cli, LegacyLocationOnlyWhileTheCurrentOneIsMissing) {
  TempDir home;
  const fs::path legacy = home / "Library/Application Support/Tidewell/notes.sqlite3";
  const fs::path current = home / "Library/Application Support/Velmora/notes.sqlite3";
  fs::create_directories(legacy.parent_path());
  // One byte is enough, though it is no database: db-path goes by the file's existence. The
  // temporary stream closes at the end of the statement, so the file is on disk before the child
  // starts.
  std::ofstream(legacy).put('x');
  const ProcessOptions options{.env = {{"HOME", home.path().string()}}};

  auto result = run_process({velmora_executable(), "db-path"}, options);
  EXPECT_EQ(result.out, legacy.string() + "\n");

  // The legacy file stays in place, so this run sees both and shows that the current location
  // wins.
  fs::create_directories(current.parent_path());
  std::ofstream(current).put('x');
  result = run_process({velmora_executable(), "db-path"}, options);
  EXPECT_EQ(result.out, current.string() + "\n");
}

// With SQLite's URI filenames in effect, this name would open an in-memory database and leave
// nothing on disk. Finding a file with the literal name, question mark included, shows it was
// taken as a plain path. The name is relative, hence the working directory.
TEST(Cli, UriLikeNameIsAnOrdinaryFile) {
  TempDir dir;
  const auto result =
      run_process({velmora_executable(), "frobnicate"},
                  {.env = {{"VELMORA_DB", "file:x?mode=memory"}}, .working_dir = dir.path().string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(fs::is_regular_file(dir / "file:x?mode=memory"));
}

// The byte 0xFF can't occur in UTF-8, so the output carries U+FFFD in its place, encoded as EF BF
// BD. Just the printed form is checked here; db-path opens nothing.
TEST(Cli, InvalidUtf8PathIsShownWithReplacementCharacters) {
  const auto result =
      run_process({velmora_executable(), "db-path"}, {.env = {{"VELMORA_DB", "/tmp/a\xff.db"}}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "/tmp/a\xEF\xBF\xBD.db\n");
}

TEST(Cli, StoreFailureIsReported) {
  TempDir dir;
  // A regular file stands where the database's parent folder should be, so the store can't be
  // created there. The test compares only the "Error: " prefix, leaving the wording of the cause
  // open.
  std::ofstream(dir / "file").put('x');
  const auto result = run_process({velmora_executable(), "mcp"},
                                  {.env = {{"VELMORA_DB", (dir / "file/notes.sqlite3").string()}}});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.starts_with("Error: ")) << result.err;
}

}  // namespace
