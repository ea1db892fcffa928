// The server library: the shared suite on a real PostgreSQL server, and what only a server has: its
// schema version table and migrations made once by many programs at once, a newer schema refused with
// nothing written, a reader's write refused with nothing half-written, the files' bytes kept once and
// checked by the server, text that PostgreSQL cannot hold as it is, passwords kept out of every text,
// and what a failed connection is told apart as.

#include "library/postgres_backend.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "library/library_backend_suite.h"
#include "library/library_location.h"
#include "library/server_text.h"
#include "library/sha256.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

namespace velkora {
namespace {

using testing::LibraryBackendFactory;
using testing::LibraryBackendSuite;
using testing::sqlOnServer;

const LibraryBackendFactory kPostgres{"Postgres",
                                      [](const std::string&) {
                                        const std::string server = testing::testServerUri();
                                        return server.empty() ? std::string() : testing::newTestDatabase(server);
                                      },
                                      [](const std::string& location) { return makePostgresBackend(location); },
                                      [](const std::string& location) { testing::dropTestDatabase(location); },
                                      [] { return testing::noServerReason(); }};

INSTANTIATE_TEST_SUITE_P(Postgres, LibraryBackendSuite, ::testing::Values(kPostgres), testing::backendName);

// A database of its own for one test, dropped at its end; skips without a server.
class PostgresLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = testing::testServerUri();
    if (server_.empty()) GTEST_SKIP() << testing::noServerReason();
  }
  void TearDown() override {
    for (const std::string& uri : made_) testing::dropTestDatabase(uri);
  }
  std::string newDatabase(bool withRoles = true) {
    const std::string uri = testing::newTestDatabase(server_, withRoles);
    if (!uri.empty()) made_.push_back(uri);
    return uri;
  }

  std::string server_;
  std::vector<std::string> made_;
};

LibraryStatus writeTest(LibraryBackend& backend, const LibraryTest& test) {
  int64_t id = 0;
  return backend.writeTransaction([&] { return backend.upsertTest(test, id); });
}

// Everything of the library's tables (with each row's transaction), to see that nothing was written.
std::string everything(const std::string& uri) {
  return sqlOnServer(uri,
                     "SELECT concat_ws('|', (SELECT string_agg(xmin::text || ':' || version, ',' ORDER BY version) "
                     "FROM velkora.schema_version), (SELECT string_agg(xmin::text || ':' || id, ',' ORDER BY id) FROM "
                     "velkora.tests), (SELECT string_agg(xmin::text || ':' || id, ',' ORDER BY id) FROM "
                     "velkora.subjects), (SELECT count(*) FROM velkora.metrics), (SELECT count(*) FROM "
                     "velkora.metric_keys), (SELECT count(*) FROM velkora.files), (SELECT string_agg(tablename, ',' "
                     "ORDER BY tablename) FROM pg_tables WHERE schemaname = 'velkora'))");
}

TEST_F(PostgresLibrary, ManyProgramsMakeTheSchemaOnceInAnEmptyDatabase) {
  for (const bool withRoles : {true, false}) {
    SCOPED_TRACE(withRoles ? "the schema velkora of the roles' script, owned by velkora_writer" : "no schema yet");
    const std::string uri = newDatabase(withRoles);
    ASSERT_FALSE(uri.empty());
    constexpr int kPrograms = 6;
    std::vector<std::string> errors(kPrograms);
    std::vector<std::thread> programs;
    for (int k = 0; k < kPrograms; ++k)
      programs.emplace_back([&, k] {
        std::unique_ptr<LibraryBackend> backend = makePostgresBackend(uri);
        const LibraryStatus status = backend->open();
        if (!status.ok()) errors[static_cast<size_t>(k)] = status.message;
        if (backend->schemaVersion() != kPostgresLibrarySchemaVersion) errors[static_cast<size_t>(k)] += " version";
      });
    for (std::thread& t : programs) t.join();
    for (const std::string& e : errors) EXPECT_EQ(e, "");
    EXPECT_EQ(sqlOnServer(uri, "SELECT string_agg(version::text, ',') FROM velkora.schema_version"),
              std::to_string(kPostgresLibrarySchemaVersion));
    EXPECT_EQ(sqlOnServer(uri,
                          "SELECT string_agg(tablename, ' ' ORDER BY tablename) FROM pg_tables WHERE "
                          "schemaname = 'velkora'"),
              "files metric_keys metrics schema_version subjects tests");
    EXPECT_EQ(sqlOnServer(uri,
                          "SELECT string_agg(DISTINCT tableowner, ' ') FROM pg_tables WHERE schemaname = "
                          "'velkora'"),
              withRoles ? "velkora_writer" : "velkora_test")
        << "with the roles set up, the tables belong to the writers' role";
  }
}

TEST_F(PostgresLibrary, ANewerSchemaIsRefusedWithTheMessageAndNothingIsWritten) {
  const std::string uri = newDatabase();
  ASSERT_FALSE(uri.empty());
  {
    std::unique_ptr<LibraryBackend> backend = makePostgresBackend(uri);
    ASSERT_TRUE(backend->open().ok());
    ASSERT_TRUE(writeTest(*backend, testing::sampleTest("/d/a.tsr", "Anna", TestKind::Power, 1700000000, 30)).ok());
  }
  sqlOnServer(uri, "INSERT INTO velkora.schema_version (version) VALUES (" +
                       std::to_string(kPostgresLibrarySchemaVersion + 1) + ")");
  const std::string before = everything(uri);

  std::unique_ptr<LibraryBackend> backend = makePostgresBackend(uri);
  const LibraryStatus status = backend->open();
  EXPECT_EQ(status.kind, LibraryErrorKind::TooNew);
  EXPECT_NE(status.message.find("schema version " + std::to_string(kPostgresLibrarySchemaVersion + 1) +
                                ", newer than this program knows"),
            std::string::npos)
      << status.message;
  EXPECT_NE(status.message.find("left unchanged"), std::string::npos) << status.message;
  EXPECT_FALSE(writeTest(*backend, testing::sampleTest("/d/b.tsr", "Bert", TestKind::Power, 1700000001, 31)).ok());
  backend.reset();
  EXPECT_EQ(everything(uri), before);

  const LibraryConnectionCheck check = testLibraryConnection(uri);
  EXPECT_EQ(check.problem, LibraryConnectionProblem::SchemaTooNew) << check.message;
  EXPECT_EQ(everything(uri), before);
}

TEST_F(PostgresLibrary, AReadersWriteIsRefusedAndNothingIsHalfWritten) {
  const std::string uri = newDatabase();
  ASSERT_FALSE(uri.empty());
  {
    std::unique_ptr<LibraryBackend> writer = makePostgresBackend(uri);
    ASSERT_TRUE(writer->open().ok());
    ASSERT_TRUE(writeTest(*writer, testing::sampleTest("/d/a.tsr", "Anna", TestKind::Power, 1700000000, 30)).ok());
  }
  const std::string before = everything(uri);
  std::unique_ptr<LibraryBackend> reader = makePostgresBackend(testing::withUser(uri, "velkora_test_reader"));
  const LibraryStatus opened = reader->open();
  ASSERT_TRUE(opened.ok()) << opened.message;

  // Reading is what a reader is for.
  std::optional<LibraryTestEntry> entry;
  ASSERT_TRUE(reader->testByPath("/d/a.tsr", entry).ok());
  ASSERT_TRUE(entry);
  std::vector<LibraryTrendPoint> points;
  ASSERT_TRUE(reader->trend({"anna", "jumpHeightTakeoffVelocity_cm"}, points).ok());
  EXPECT_EQ(points.size(), 1u);

  // Each kind of write, the new subject and test with its file first of all.
  LibraryTest test = testing::sampleTest("/d/b.tsr", "Bert", TestKind::Power, 1700000001, 31);
  test.bytes = "the file's bytes";
  test.contentHash = contentHash(test.bytes);
  const std::function<LibraryStatus()> writes[] = {
      [&] {
        int64_t id = 0;
        return reader->upsertTest(test, id);
      },
      [&] { return reader->setMissing(entry->id, true); },
      [&] {
        return reader->updateStamp(entry->id, {1, 2});
      },
  };
  for (const auto& write : writes) {
    const LibraryStatus status = reader->writeTransaction(write);
    EXPECT_EQ(status.kind, LibraryErrorKind::Refused) << status.message;
    EXPECT_NE(status.message.find("may only read it"), std::string::npos) << status.message;
    EXPECT_NE(status.message.find("velkora_writer"), std::string::npos) << status.message;
  }
  EXPECT_EQ(everything(uri), before);
  ASSERT_TRUE(reader->testByPath("/d/a.tsr", entry).ok()) << "the connection still serves reads";
}

TEST_F(PostgresLibrary, WritersThatDeadlockAreRunAgainNotShownAnError) {
  const std::string uri = newDatabase();
  ASSERT_FALSE(uri.empty());
  std::unique_ptr<LibraryBackend> first = makePostgresBackend(uri), second = makePostgresBackend(uri);
  ASSERT_TRUE(first->open().ok());
  // The metric keys exist before, so the writers meet at the subjects alone.
  ASSERT_TRUE(writeTest(*first, testing::sampleTest("/d/0.tsr", "Carl", TestKind::Power, 1700000000, 30)).ok());
  ASSERT_TRUE(second->open().ok());
  // Each writer takes one subject, waits for the other to take the other one, then wants it too: the
  // server finds the deadlock and ends one of them, which runs its work again.
  std::atomic<int> arrived{0};
  std::atomic<int> runs{0};
  const auto writer = [&](LibraryBackend& backend, const char* mine, const char* theirs, int index) {
    bool waited = false;
    return backend.writeTransaction([&]() -> LibraryStatus {
      ++runs;
      int64_t id = 0;
      const std::string n = std::to_string(index);
      if (LibraryStatus s = backend.upsertTest(
              testing::sampleTest("/d/" + n + "a.tsr", mine, TestKind::Power, 1700000000 + index, 30), id);
          !s.ok())
        return s;
      if (!waited) {
        waited = true;
        ++arrived;
        for (int k = 0; k < 500 && arrived.load() < 2; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return backend.upsertTest(
          testing::sampleTest("/d/" + n + "b.tsr", theirs, TestKind::Power, 1700000100 + index, 31), id);
    });
  };
  LibraryStatus one, two;
  std::thread a([&] { one = writer(*first, "Anna", "Bert", 1); });
  std::thread b([&] { two = writer(*second, "Bert", "Anna", 2); });
  a.join();
  b.join();
  EXPECT_TRUE(one.ok()) << one.message;
  EXPECT_TRUE(two.ok()) << two.message;
  EXPECT_EQ(arrived.load(), 2);
  EXPECT_EQ(runs.load(), 3) << "one of them ran again";
  EXPECT_EQ(sqlOnServer(uri, "SELECT count(*) FROM velkora.tests"), "5");
  EXPECT_EQ(sqlOnServer(uri, "SELECT count(*) FROM velkora.subjects"), "3");
}

TEST_F(PostgresLibrary, FileBytesAreKeptOnceAndTheServerChecksTheirHash) {
  const std::string uri = newDatabase();
  ASSERT_FALSE(uri.empty());
  std::unique_ptr<LibraryBackend> backend = makePostgresBackend(uri);
  ASSERT_TRUE(backend->open().ok());
  std::string bytes(70000, '\0');
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  LibraryTest test = testing::sampleTest("/d/a.tsr", "Anna", TestKind::Power, 1700000000, 30);
  test.bytes = bytes;
  test.contentHash = contentHash(bytes);
  ASSERT_TRUE(writeTest(*backend, test).ok());
  test.path = "/d/copy of a.tsr";
  ASSERT_TRUE(writeTest(*backend, test).ok());
  EXPECT_EQ(sqlOnServer(uri, "SELECT count(*) FROM velkora.files"), "1") << "one file for two names";

  std::optional<std::string> back;
  ASSERT_TRUE(backend->fileBytes(test.contentHash, back).ok());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bytes) << "every byte, NULs included";
  ASSERT_TRUE(backend->fileBytes(std::string(64, '0'), back).ok());
  EXPECT_FALSE(back);

  // Bytes that are not what their hash says are refused, and the test with them.
  const std::string before = everything(uri);
  LibraryTest wrong = testing::sampleTest("/d/b.tsr", "Bert", TestKind::Power, 1700000001, 31);
  wrong.bytes = "not these bytes";
  wrong.contentHash = contentHash("other bytes");
  const LibraryStatus status = writeTest(*backend, wrong);
  EXPECT_EQ(status.kind, LibraryErrorKind::Failed) << status.message;
  EXPECT_EQ(everything(uri), before);
}

TEST_F(PostgresLibrary, ConnectionProblemsAreToldApartInPlainWords) {
  const std::string uri = newDatabase();
  ASSERT_FALSE(uri.empty());
  const std::string port = testing::uriParameter(server_, "port");
  ASSERT_FALSE(port.empty());
  testing::TempDir dir;
  const size_t database = uri.find('/', uri.find("://") + 3);
  const std::string tcp =
      "postgresql://velkora_test@127.0.0.1:" + port + uri.substr(database, uri.find('?') - database);
  const std::string newer = newDatabase();
  for (const std::string& library : {uri, newer}) {
    std::unique_ptr<LibraryBackend> backend = makePostgresBackend(library);
    ASSERT_TRUE(backend->open().ok());
  }
  sqlOnServer(newer, "INSERT INTO velkora.schema_version (version) VALUES (999)");
  const std::string secret = "Wr0ng-Pa55word";
  struct Case {
    const char* what;
    std::string location;
    LibraryConnectionProblem problem;
    const char* says;
  };
  const Case cases[] = {
      {"a library to use", uri, LibraryConnectionProblem::None, "a Velkora library of 0 tests"},
      {"a database without a library", newDatabase(false), LibraryConnectionProblem::None, "holds no library yet"},
      {"no server at that socket", testing::withHost(uri, dir.file("nothing-here")),
       LibraryConnectionProblem::Unreachable, "cannot be reached"},
      {"a closed TCP port", "postgresql://velkora_test@127.0.0.1:1/velkora_test?connect_timeout=5",
       LibraryConnectionProblem::Unreachable, "cannot be reached"},
      {"a wrong password", testing::withUser(uri, "velkora_test:" + secret), LibraryConnectionProblem::Authentication,
       "did not accept the user or the password"},
      {"no password anywhere", uri + "&passfile=" + dir.file("no-pgpass"), LibraryConnectionProblem::Authentication,
       "asks for a password and none was found"},
      {"an unknown user", testing::withUser(uri, "nobody_here:" + secret), LibraryConnectionProblem::Authentication,
       "did not accept the user or the password"},
      {"sslmode=require against a server without TLS", tcp + "?sslmode=require", LibraryConnectionProblem::Tls,
       "encrypted connection (TLS)"},
      {"a schema too new", newer, LibraryConnectionProblem::SchemaTooNew, "schema version 999"},
      {"no such database", testing::withDatabase(uri, "vk_no_such_database"), LibraryConnectionProblem::Other,
       "does not exist"},
      {"not a connection", "postgresql://velkora_test@/x?no_such_setting=1", LibraryConnectionProblem::Other,
       "not a valid connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LibraryConnectionCheck check = testLibraryConnection(c.location);
    EXPECT_EQ(check.problem, c.problem) << check.message;
    EXPECT_NE(check.message.find(c.says), std::string::npos) << check.message;
    EXPECT_EQ(check.message.find(secret), std::string::npos) << check.message;
    EXPECT_TRUE(check.message.size() > 1 && check.message[0] >= 'A' && check.message[0] <= 'Z') << check.message;
  }
  // Opening the library says the same.
  std::unique_ptr<LibraryBackend> backend = makePostgresBackend(testing::withUser(uri, "velkora_test:" + secret));
  const LibraryStatus status = backend->open();
  EXPECT_EQ(status.kind, LibraryErrorKind::Authentication);
  EXPECT_EQ(status.message.find(secret), std::string::npos) << status.message;
  EXPECT_EQ(backend->describe().find(secret), std::string::npos) << backend->describe();
}

TEST(ServerText, EveryByteStringComesBackAndOrdinaryTextStaysAsItIs) {
  // Well-formed UTF-8 without NUL, checked independently of the code under test.
  const auto wellFormed = [](const std::string& text) {
    for (size_t i = 0; i < text.size();) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
      if (b == 0 || n == 0 || i + n > text.size()) return false;
      uint32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
      for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) return false;
        c = (c << 6) | (t & 0x3F);
      }
      const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
      i += n;
    }
    return true;
  };
  std::vector<std::string> cases = {
      "",
      "Anna Meier",
      "Zoë O'Brien Σωκράτης 🏋️‍♀️",
      std::string("nul\0inside", 10),
      std::string(1, '\0'),
      "latin-1 \xE9t\xE9",               // not UTF-8
      "\xC0\xAF overlong",               // an overlong '/'
      "\xED\xA0\x80 surrogate",          // U+D800
      "\xF4\x90\x80\x80 beyond",         // above U+10FFFF
      "\xF4\x8F\xBC\x80 our own range",  // U+10FF00 typed in a name
      "cut \xE2\x82",                    // a character cut short
      "\xF4",
  };
  std::mt19937 random(17);
  for (int k = 0; k < 2000; ++k) {
    std::string bytes(random() % 40, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 8 == 0 ? 0xF4 : random());
    cases.push_back(bytes);
  }
  for (const std::string& bytes : cases) {
    const std::string text = toServerText(bytes);
    ASSERT_TRUE(wellFormed(text)) << ::testing::PrintToString(bytes);
    ASSERT_EQ(fromServerText(text), bytes) << ::testing::PrintToString(bytes);
  }
  EXPECT_EQ(toServerText("Zoë O'Brien Σωκράτης"), "Zoë O'Brien Σωκράτης");
  // A search text is found inside every text it is part of.
  const std::string name = std::string("ann\0a \xFF Meier", 14);
  for (size_t from = 0; from < name.size(); ++from)
    for (size_t length = 0; from + length <= name.size(); ++length)
      EXPECT_NE(toServerText(name).find(toServerText(name.substr(from, length))), std::string::npos)
          << from << " " << length;
}

TEST(LibraryLocation, PasswordsAreTakenOutOfEveryLocation) {
  struct Case {
    std::string location;
    std::string shown;
  };
  const Case cases[] = {
      {"postgresql://coach:s3cret@lab.example:5433/velkora?sslmode=verify-full",
       "postgresql://coach@lab.example:5433/velkora?sslmode=verify-full"},
      {"postgres://coach:p%40ss%3Aword@lab/velkora", "postgres://coach@lab/velkora"},
      {"postgresql://coach@lab/velkora?password=s3cret&sslmode=require",
       "postgresql://coach@lab/velkora?sslmode=require"},
      {"postgresql://lab/velkora?sslmode=require&pass%77ord=s3cret", "postgresql://lab/velkora?sslmode=require"},
      {"postgresql://coach:s3cret@/velkora?host=/run/postgresql", "postgresql://coach@/velkora?host=/run/postgresql"},
      {"service=lab password=s3cret", "service=lab"},
      {"service=lab password = 's3 cr\\'et' sslmode=verify-full", "service=lab sslmode=verify-full"},
      {"service=lab", "service=lab"},
      {"postgresql://coach@lab/velkora", "postgresql://coach@lab/velkora"},
      {"/home/coach/Documents/Velkora/library.sqlite", "/home/coach/Documents/Velkora/library.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    const std::string shown = withoutPassword(c.location);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(shown.find("s3"), std::string::npos);
    if (libraryLocationKind(c.location) != LibraryLocationKind::Server) continue;
    // libpq reads the same settings from it, but no password.
    const auto settings = [](const std::string& location) {
      std::map<std::string, std::string> values;
      char* error = nullptr;
      PQconninfoOption* options = PQconninfoParse(location.c_str(), &error);
      PQfreemem(error);
      for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o)
        if (o->val != nullptr) values[o->keyword] = o->val;
      PQconninfoFree(options);
      return values;
    };
    std::map<std::string, std::string> expected = settings(c.location);
    EXPECT_FALSE(expected.empty());
    expected.erase("password");
    EXPECT_EQ(settings(shown), expected);
  }
}

}  // namespace
}  // namespace velkora
