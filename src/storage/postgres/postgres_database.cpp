// The register on a PostgreSQL server, for a team. libpq is loaded when such a register is
// opened, so that the program's start never maps it (and its TLS and Kerberos libraries).
// Writers take turns through an advisory lock.
#include "storage/postgres/postgres_database.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <unordered_map>

namespace corvane {

namespace {

// The advisory lock that lets one writer at a time into a register ("Corv"). It is the
// session's, taken before the transaction begins, so that the transaction sees all that the
// writer before it committed, the tables it made included.
constexpr const char* kWriterLock = "SELECT pg_advisory_lock(1131377270)";
constexpr const char* kWriterUnlock = "SELECT pg_advisory_unlock(1131377270)";
constexpr int kAttempts = 5;

// The calls of libpq used here, found in the library when it is loaded.
struct Libpq {
  decltype(&PQconnectdb) connectdb;
  decltype(&PQstatus) status;
  decltype(&PQerrorMessage) error_message;
  decltype(&PQfinish) finish;
  decltype(&PQexec) exec;
  decltype(&PQprepare) prepare;
  decltype(&PQexecPrepared) exec_prepared;
  decltype(&PQresultStatus) result_status;
  decltype(&PQresultErrorField) result_error_field;
  decltype(&PQresultErrorMessage) result_error_message;
  decltype(&PQclear) clear;
  decltype(&PQntuples) ntuples;
  decltype(&PQgetvalue) getvalue;
  decltype(&PQgetisnull) getisnull;
  decltype(&PQgetlength) getlength;
  decltype(&PQsetNoticeProcessor) set_notice_processor;
};

const Libpq& LoadLibpq() {
  static Libpq pq{};
  static std::string failure;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    void* handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      failure = ::dlerror();
    } else {
      const auto find = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
        if (!fn && failure.empty()) failure = std::string("libpq.so.5 has no ") + name;
      };
      find(pq.connectdb, "PQconnectdb");
      find(pq.status, "PQstatus");
      find(pq.error_message, "PQerrorMessage");
      find(pq.finish, "PQfinish");
      find(pq.exec, "PQexec");
      find(pq.prepare, "PQprepare");
      find(pq.exec_prepared, "PQexecPrepared");
      find(pq.result_status, "PQresultStatus");
      find(pq.result_error_field, "PQresultErrorField");
      find(pq.result_error_message, "PQresultErrorMessage");
      find(pq.clear, "PQclear");
      find(pq.ntuples, "PQntuples");
      find(pq.getvalue, "PQgetvalue");
      find(pq.getisnull, "PQgetisnull");
      find(pq.getlength, "PQgetlength");
      find(pq.set_notice_processor, "PQsetNoticeProcessor");
    }
  }
  if (!failure.empty()) {
    throw RegisterError(
        "a register on a PostgreSQL server needs the client library libpq "
        "(Debian's libpq5): " +
        failure);
  }
  return pq;
}

// Failures the server settles by aborting one transaction, which may simply run again.
bool Retryable(const std::string& state) {
  return state == "40001" || state == "40P01" || state == "23505";
}

class Retry : public RegisterError {
 public:
  using RegisterError::RegisterError;
};

class PgRow : public SqlRow {
 public:
  PgRow(const Libpq& pq, PGresult* r) : pq_(pq), r_(r) {}
  void At(int row) { row_ = row; }
  bool IsNull(int c) const override { return pq_.getisnull(r_, row_, c) != 0; }
  int64_t Int(int c) const override { return std::strtoll(pq_.getvalue(r_, row_, c), nullptr, 10); }
  std::string Text(int c) const override {
    return std::string(pq_.getvalue(r_, row_, c), static_cast<size_t>(pq_.getlength(r_, row_, c)));
  }

 private:
  const Libpq& pq_;
  PGresult* r_;
  int row_ = 0;
};

// "?" becomes $1, $2, ...; the register's SQL holds no "?" inside a literal.
std::string Numbered(const std::string& sql) {
  std::string out;
  int n = 0;
  for (char c : sql) {
    if (c == '?') {
      out += "$" + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

void IgnoreNotice(void*, const char*) {}

class PostgresDatabase : public RegisterDatabase {
 public:
  PostgresDatabase(const Libpq& pq, PGconn* conn, std::string name)
      : pq_(pq), conn_(conn), name_(std::move(name)) {
    pq_.set_notice_processor(conn_, &IgnoreNotice, nullptr);
  }
  ~PostgresDatabase() override { pq_.finish(conn_); }

  std::string Name() const override { return name_; }
  SqlDialect dialect() const override { return SqlDialect::kPostgres; }

  void Run(const std::string& sql, const std::vector<SqlValue>& parameters,
           const std::function<void(const SqlRow&)>& row) override {
    std::string& statement = statements_[sql];
    if (statement.empty()) {
      const std::string name = "s" + std::to_string(statements_.size());
      Check(pq_.prepare(conn_, name.c_str(), Numbered(sql).c_str(), 0, nullptr));
      statement = name;
    }
    std::vector<std::string> texts(parameters.size());
    std::vector<const char*> values(parameters.size(), nullptr);
    for (size_t i = 0; i < parameters.size(); ++i) {
      if (const auto* v = std::get_if<int64_t>(&parameters[i])) {
        texts[i] = std::to_string(*v);
        values[i] = texts[i].c_str();
      } else if (const auto* s = std::get_if<std::string>(&parameters[i])) {
        values[i] = s->c_str();
      }
    }
    PGresult* result = pq_.exec_prepared(conn_, statement.c_str(), static_cast<int>(values.size()),
                                         values.data(), nullptr, nullptr, 0);
    Check(result, /*keep=*/true);
    PgRow r(pq_, result);
    const int rows = pq_.ntuples(result);
    for (int i = 0; i < rows && row; ++i) {
      r.At(i);
      row(r);
    }
    pq_.clear(result);
  }

  void Write(const std::function<void()>& work) override {
    Check(pq_.exec(conn_, kWriterLock));
    try {
      for (int attempt = 1;; ++attempt) {
        try {
          Transaction("BEGIN ISOLATION LEVEL READ COMMITTED", work);
          break;
        } catch (const Retry& e) {
          if (attempt == kAttempts) throw RegisterError(e.what());
        }
      }
    } catch (...) {
      if (pq_.status(conn_) == CONNECTION_OK) pq_.clear(pq_.exec(conn_, kWriterUnlock));
      throw;
    }
    Check(pq_.exec(conn_, kWriterUnlock));
  }

  void Read(const std::function<void()>& work) override {
    Transaction("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", work);
  }

  int SchemaVersion() override {
    if (!Exists("register_schema")) return 0;
    int version = 0;
    Run("SELECT version FROM register_schema", {},
        [&](const SqlRow& r) { version = static_cast<int>(r.Int(0)); });
    return version;
  }

  void SetSchemaVersion(int version) override {
    Run("CREATE TABLE IF NOT EXISTS register_schema (version INTEGER NOT NULL)", {}, nullptr);
    Run("DELETE FROM register_schema", {}, nullptr);
    Run("INSERT INTO register_schema (version) VALUES (?)", {int64_t{version}}, nullptr);
  }

  bool Foreign() override {
    // One statement, so that a register another writer is making shows whole or not at all.
    bool foreign = false;
    Run("SELECT to_regclass('register_schema') IS NULL AND (to_regclass('reports') IS NOT NULL "
        "OR to_regclass('machines') IS NOT NULL OR to_regclass('inputs') IS NOT NULL)",
        {}, [&](const SqlRow& r) { foreign = r.Text(0) == "t"; });
    return foreign;
  }

 private:
  bool Exists(const char* table) {
    bool found = false;
    Run("SELECT to_regclass(?) IS NOT NULL", {std::string(table)},
        [&](const SqlRow& r) { found = r.Text(0) == "t"; });
    return found;
  }

  void Transaction(const char* begin, const std::function<void()>& work) {
    Check(pq_.exec(conn_, begin));
    try {
      work();
      Check(pq_.exec(conn_, "COMMIT"));
    } catch (...) {
      if (pq_.status(conn_) == CONNECTION_OK) pq_.clear(pq_.exec(conn_, "ROLLBACK"));
      throw;
    }
  }

  // Raises the result's failure; clears it unless `keep`.
  void Check(PGresult* result, bool keep = false) {
    const ExecStatusType status = result ? pq_.result_status(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      if (!keep) pq_.clear(result);
      return;
    }
    std::string why;
    std::string state;
    if (result) {
      why = pq_.result_error_message(result);
      const char* s = pq_.result_error_field(result, PG_DIAG_SQLSTATE);
      if (s) state = s;
      pq_.clear(result);
    }
    if (pq_.status(conn_) != CONNECTION_OK) {
      why = "the connection to the server was lost: " + std::string(pq_.error_message(conn_));
    }
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    if (why.empty()) why = pq_.error_message(conn_);
    const std::string message = name_ + ": " + why;
    if (Retryable(state)) throw Retry(message);
    throw RegisterError(message);
  }

  const Libpq& pq_;
  PGconn* conn_;
  std::string name_;
  std::unordered_map<std::string, std::string> statements_;
};

}  // namespace

std::string WithoutPassword(const std::string& conninfo) {
  std::string s = conninfo;
  // postgresql://user:password@host/...: the userinfo's password.
  const size_t scheme = s.find("://");
  if (scheme != std::string::npos) {
    const size_t start = scheme + 3;
    const size_t at = s.find('@', start);
    const size_t end = s.find_first_of("/?", start);
    if (at != std::string::npos && (end == std::string::npos || at < end)) {
      const size_t colon = s.find(':', start);
      if (colon != std::string::npos && colon < at) s.erase(colon, at - colon);
    }
  }
  // ...?password=...&...: the parameter.
  for (size_t at = s.find("password="); at != std::string::npos; at = s.find("password=", at)) {
    const bool starts = at == 0 || s[at - 1] == '?' || s[at - 1] == '&' || s[at - 1] == ' ';
    if (!starts) {
      ++at;
      continue;
    }
    size_t end = s.find_first_of("& ", at);
    if (end == std::string::npos) end = s.size();
    s.erase(at + 9, end - at - 9);
    s.insert(at + 9, "***");
    at += 12;
  }
  return s;
}

std::unique_ptr<RegisterDatabase> OpenPostgresDatabase(const std::string& conninfo,
                                                       RegisterAccess) {
  const std::string name = WithoutPassword(conninfo);
  const Libpq& pq = LoadLibpq();
  PGconn* conn = pq.connectdb(conninfo.c_str());
  if (!conn || pq.status(conn) != CONNECTION_OK) {
    std::string why = conn ? pq.error_message(conn) : "out of memory";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    if (conn) pq.finish(conn);
    throw RegisterError(name + ": cannot connect to the register's server: " + why);
  }
  return std::make_unique<PostgresDatabase>(pq, conn, name);
}

}  // namespace corvane
