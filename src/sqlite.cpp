/*
 * Wraps SQLite calls so that failures come back as Result values and handles are released by
 * destructors. A Connection hands out Statements, either owned ones from prepare or borrowed ones
 * from its cache, and a Statement is bound, stepped and then read column by column. A Transaction
 * sends BEGIN, COMMIT and ROLLBACK through the same connection and keeps a pointer to it, so the
 * connection must neither move nor go away while the transaction is open. Error texts are taken
 * from the connection right after the failing call, before another call can replace them.
 */
#include "src/sqlite.h"

#include <string_view>
#include <utility>

#include "base/try.h"

namespace sqlite {
namespace {

// A null handle means SQLite could not even allocate the connection, so there is no message to ask
// for.
Error error_of(sqlite3* db) {
  return Error(db ? sqlite3_errmsg(db) : "out of memory");
}

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

// Works on the text because that is what the error is matched by here. The locked message is
// compared by its start, as SQLite may append the name of the table to it.
bool is_busy(const Error& error) {
  const std::string_view message = error.message;
  return message == sqlite3_errstr(SQLITE_BUSY) || message.starts_with(sqlite3_errstr(SQLITE_LOCKED));
}

// The source is left with a null stmt_, which makes its destructor do nothing.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_), owned_(other.owned_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    this->~Statement();
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
    owned_ = other.owned_;
  }
  return *this;
}

Statement::~Statement() {
  if (!stmt_) return;
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    // A borrowed statement goes back to the cache ready for its next user: the reset ends its read
    // and releases its locks, and clearing stops old values from showing up in parameters the next
    // user leaves unbound.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Error Statement::last_error() const {
  return error_of(db_);
}

Result<void> Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return fail(last_error());
  return {};
}

Result<void> Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) return fail(last_error());
  return {};
}

Result<void> Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
  // statement is stepped.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return fail(last_error());
  return {};
}

Result<void> Statement::bind(int index, std::nullopt_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return fail(last_error());
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is captured before the reset, and the reset leaves the statement ready to be bound
  // and run again.
  Error error = last_error();
  sqlite3_reset(stmt_);
  return fail(std::move(error));
}

Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    TRY(row);
    if (!*row) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
}

int Statement::column_count() const {
  return sqlite3_column_count(stmt_);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Error Statement::column_type_error(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return Error(std::string("Invalid column type ") + type_name(sqlite3_column_type(stmt_, column)) +
               " at index: " + std::to_string(column) + ", name: " + (name ? name : ""));
}

Result<int64_t> Statement::int64(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return fail(column_type_error(column));
  return sqlite3_column_int64(stmt_, column);
}

Result<double> Statement::real(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  // Integers are accepted too, since a whole number may be stored as one; text, blobs and nulls
  // still fail.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return fail(column_type_error(column));
  return sqlite3_column_double(stmt_, column);
}

Result<std::string> Statement::text(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return fail(column_type_error(column));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The length comes from SQLite rather than from a terminator, so text with embedded zero bytes
  // is kept whole. It is asked for after sqlite3_column_text, which settles the UTF-8 form being
  // measured.
  return std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<std::optional<std::string>> Statement::optional_text(int column) const {
  if (is_null(column)) return std::optional<std::string>();
  auto value = text(column);
  TRY(value);
  return std::optional<std::string>(std::move(*value));
}

Result<std::optional<int64_t>> Statement::optional_int64(int column) const {
  if (is_null(column)) return std::optional<int64_t>();
  auto value = int64(column);
  TRY(value);
  return std::optional<int64_t>(*value);
}

Result<Connection> Connection::open(const std::string& path) {
  // This SQLite is built to accept URI file names everywhere; a relative name that starts like one
  // is made explicit so that it stays an ordinary file name.
  std::string name = path;
  if (name.starts_with("file:")) name = "./" + name;
  sqlite3* db = nullptr;
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
  // the same time.
  const int rc = sqlite3_open_v2(name.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Error error = db ? error_of(db) : Error(sqlite3_errstr(rc));
    // A failed open usually still yields a handle that has to be closed; closing a null one does
    // nothing.
    sqlite3_close_v2(db);
    return fail(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection::~Connection() = default;

Result<void> Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminated string; the batch texts are short.
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    Error error(message ? message : sqlite3_errmsg(db_.get()));
    sqlite3_free(message);
    return fail(std::move(error));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return fail(last_error());
  return Statement(stmt, db_.get(), true);
}

// The SQL text is the key, so two handles for the same text share one statement. Let the first go
// before asking again, or the second will disturb its bindings and position.
Result<Statement> Connection::cached(std::string_view sql) {
  auto found = cache_.find(std::string(sql));
  if (found == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK)
      return fail(last_error());
    found = cache_.emplace(std::string(sql), std::unique_ptr<sqlite3_stmt, Finalizer>(stmt)).first;
  }
  return Statement(found->second.get(), db_.get(), false);
}

Result<void> Connection::set_busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(db_.get(), milliseconds) != SQLITE_OK) return fail(last_error());
  return {};
}

// Counts the rows of the latest INSERT, UPDATE or DELETE, without those removed by foreign key
// actions; a SELECT leaves the number as it was.
int64_t Connection::changes() const {
  return sqlite3_changes64(db_.get());
}

Error Connection::last_error() const {
  return error_of(db_.get());
}

Result<Transaction> Transaction::begin(Connection& conn, Kind kind) {
  auto begun = conn.execute_batch(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  TRY(begun);
  return Transaction(&conn);
}

Transaction::~Transaction() {
  if (conn_) (void)conn_->execute_batch("ROLLBACK");
}

Result<void> Transaction::commit() {
  // Taking the pointer out first keeps the destructor from rolling back again. It also means
  // commit may be called once per transaction. A COMMIT that fails, for example on a busy
  // database, can leave the transaction open, hence the explicit rollback.
  Connection* conn = std::exchange(conn_, nullptr);
  auto committed = conn->execute_batch("COMMIT");
  if (!committed) {
    (void)conn->execute_batch("ROLLBACK");
    return fail(committed.error());
  }
  return {};
}

}  // namespace sqlite
