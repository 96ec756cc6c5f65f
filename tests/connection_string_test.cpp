#include "common/connection_string.h"

#include <gtest/gtest.h>

namespace corvane {
namespace test {
namespace {

// Every way of writing a password that the client library takes, and what is shown of it.
TEST(ConnectionString, ShownWithoutItsPasswords) {
  const struct {
    const char* written;
    const char* shown;
  } kCases[] = {
      {"postgresql://ana:Secret-1@server/register", "postgresql://ana@server/register"},
      {"postgres://ana:Secret-1@/register?host=/run/pg", "postgres://ana@/register?host=/run/pg"},
      {"postgresql://server/register?password=Secret-1&user=ana",
       "postgresql://server/register?password=***&user=ana"},
      {"postgresql://corvane@db.example/fleet?sslmode=require&password=Sesame-7f3q",
       "postgresql://corvane@db.example/fleet?sslmode=require&password=***"},
      {"postgres:///fleet?host=/run/pg&password=Sesame-7f3q&port=5433",
       "postgres:///fleet?host=/run/pg&password=***&port=5433"},
      {"postgresql://server/register?%70assword=Secret-1",
       "postgresql://server/register?%70assword=***"},
      {"postgresql://server/register?sslpassword=Secret-1",
       "postgresql://server/register?sslpassword=***"},
      {"postgresql://ana:Se?cr=et@server/register", "postgresql://ana@server/register"},
      {"postgresql://ana:p%zzSecret@server/register", "postgresql://ana@server/register"},
      // Written as it is, a '/' or '@' would move the password into the host or database.
      {"postgresql://ana:Sec/ret@server/register", "postgresql://ana@server/register"},
      {"postgresql://ana:Sec@ret@server/register", "postgresql://ana@server/register"},
      {"postgresql://ana@server/register", "postgresql://ana@server/register"},
      {"postgresql://", "postgresql://"},
      {"/home/ana/register.sqlite3", "/home/ana/register.sqlite3"},
  };
  for (const auto& c : kCases) {
    const ConnectionStringParts parts = ExamineConnectionString(c.written);
    EXPECT_EQ(parts.shown, c.shown) << c.written;
    EXPECT_EQ(ShownArgument(std::string("--db=") + c.written), std::string("--db=") + c.shown);
  }
  EXPECT_FALSE(ExamineConnectionString("postgresql://ana:Sec/ret@server/r").error.empty());
  EXPECT_FALSE(ExamineConnectionString("postgresql://ana:Sec@ret@server/r").error.empty());
  EXPECT_TRUE(ExamineConnectionString("postgresql://ana:Se?cret@server/r").error.empty());
}

// The library's own messages quote what it could not take; no piece of a password stays.
TEST(ConnectionString, PasswordsMaskedInTheLibrarysMessages) {
  const std::string written = "postgresql://ana:p%zzSECRET@server/register?password=Other-2";
  const ConnectionStringParts parts = ExamineConnectionString(written);
  const struct {
    std::string message;
    std::string masked;
  } kCases[] = {
      {"invalid percent-encoded token: \"p%zzSECRET\"", "invalid percent-encoded token: \"***\""},
      {"invalid integer value \"p%zz\" for connection option \"port\"",
       "invalid integer value \"***\" for connection option \"port\""},
      {"bad URI: \"" + written + "\"",
       "bad URI: \"postgresql://ana@server/register?password=***\""},
      {"password Other-2 refused", "password *** refused"},
      {"password authentication failed for user \"ana\"",
       "password authentication failed for user \"ana\""},
  };
  for (const auto& c : kCases) EXPECT_EQ(MaskPasswords(c.message, parts), c.masked);
  EXPECT_EQ(MaskArgumentPasswords("not expected: --db=" + written, {"corvane", "--db=" + written}),
            "not expected: --db=postgresql://ana@server/register?password=***");
}

}  // namespace
}  // namespace test
}  // namespace corvane
