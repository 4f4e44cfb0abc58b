/*
 * Tests the update check. The fixture gives each test its own preference folder and a clock fixed
 * at m_today, and points the machine store's server value at one local HTTP server shared by all
 * tests. askServer runs a real fetch through fetchPage and records its single ending, and
 * answerArrived turns the answer text into a verdict. The other tests cover the stored server
 * address, the next-check date and when it is written, stamp parsing, URL encoding, and texts read
 * through the language file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "common/DayNumber.h"
#include "common/ProgramDir.h"
#include "document/PreferenceStore.h"
#include "document/PreferenceTestFolder.h"
#include "localisation/LangString.h"
#include "localisation/StringLoader.h"
#include "support/HTTPGet.h"
#include "support/LocalHttpServer.h"
#include "support/Product.h"
#include "support/RecordedEvents.h"
#include "support/UpdateCheck.h"

namespace rowsmith::support_test {
namespace {

using Kind = UpdateVerdict::Kind;
using preference_test::TestFolder;

// Every value the check reads or writes in these tests sits under this root and key, so setServer
// and the date assertions must use the same pair.
constexpr auto kMachine = PreferenceRoot::LocalMachine;
const std::string kKey = "SOFTWARE\\Morvane Software\\Rowsmith";
const std::string kUpToDate =
    "You already have the latest version of Rowsmith - no download is necessary";
const std::string kUpdate = "A Rowsmith update is available - would you like to download it now?";
const std::string kNotFound = "Rowsmith update information not found";

class UpdateCheckTest : public ::testing::Test {
 protected:
  // The members are built in declaration order: folder, store, day, then check. The store must
  // exist before the check that holds it, and the clock lambda reads m_today anew on each call.
  UpdateCheckTest() : m_store(m_folder.path()), m_check(m_store, [this] { return m_today; }) {}

  // One server for the whole test program, created on first use and kept until exit by the
  // function-local static.
  static LocalHttpServer& server() {
    static LocalHttpServer instance;
    return instance;
  }

  void setServer(const std::string& address) {
    m_store.writeText(kMachine, kKey, UpdateCheck::kServerValue, address);
  }
  // Makes the test server answer the update request with answer.
  void serveAnswer(const std::string& answer) {
    setServer(server().hostAndPort() + "/answer/" + hexDigits(answer));
  }
  // Asks the server as the update dialog does; the answer, or nothing after OnError.
  std::optional<std::string> askServer() {
    // With the wait flag set, the snapshot taken right after fetchPage must already hold exactly
    // one ending, either done or error.
    THTTPGet getter;
    RecordedEvents events;
    events.attach(getter);
    getter.setWaitThread(true);
    m_check.fetchPage(getter);
    const RecordedEvents::Snapshot ended = events.snapshot();
    EXPECT_EQ(ended.endings(), 1);
    // No done string means the fetch ended in OnError. Returning nullopt keeps that apart from a
    // real answer; an empty body also ends this way, as AFailedTransferLeavesTheNextCheckDateAlone
    // shows.
    if (ended.doneStrings.empty()) return std::nullopt;
    return ended.doneStrings[0];
  }

  TestFolder m_folder;
  PreferenceStore m_store;
  // A fixed day keeps verdicts and dates independent of the real clock; tests compare against
  // offsets such as m_today + 3.
  double m_today = dayNumberOf({2024, 1, 5});
  UpdateCheck m_check;
};

struct AnswerCase {
  std::string answer;
  Kind kind;
  std::string message;
};

// The product name must match in case and be followed by a comma. Lines may end in LF, CR or CRLF,
// and the first line naming the product wins. A NUL is not a line break, so a product after it is
// not found. A space before the stamp is allowed, but one after it makes the stamp invalid, and
// text after a second comma is ignored. The first and fourth stamps differ only deep in the
// fraction yet get opposite verdicts, so the time of day counts.
TEST_F(UpdateCheckTest, TheServersStampIsJudgedAgainstTheBuildStamp) {
  const AnswerCase cases[] = {
      {"Rowsmith,37187.7920719907", Kind::UpToDate, kUpToDate},
      {"Rowsmith,37200,notes", Kind::UpdateAvailable, kUpdate},
      {"Rowsmith,2.3", Kind::UpToDate, kUpToDate},  // a day number, not a version
      {"Rowsmith,37187.7920720000\r\n", Kind::UpdateAvailable, kUpdate},
      {"rowsmith,37200", Kind::NotFound, kNotFound},
      {"Rowsmith\r\nRowsmith 37200\r\n", Kind::NotFound, kNotFound},
      {"Other,1\nRowsmith,37200\nRowsmith,1", Kind::UpdateAvailable, kUpdate},
      {"Other,40000\rRowsmith,37000\r", Kind::UpToDate, kUpToDate},
      {std::string("Other,1\0Rowsmith,37200", 22), Kind::NotFound, kNotFound},
      {"Rowsmith, 37200", Kind::UpdateAvailable, kUpdate},
      {"Rowsmith,37200 ", Kind::InvalidStamp,
       "Rowsmith date information found in invalid format 37200 "},
      {"Rowsmith,37200 ,notes", Kind::InvalidStamp,
       "Rowsmith date information found in invalid format 37200 "},
      {"Rowsmith,", Kind::InvalidStamp, "Rowsmith date information found in invalid format "},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.answer);
    serveAnswer(c.answer);
    const std::optional<std::string> answer = askServer();
    ASSERT_EQ(answer, c.answer);
    const UpdateVerdict verdict = m_check.answerArrived(*answer);
    EXPECT_EQ(verdict.kind, c.kind);
    EXPECT_EQ(verdict.message(), c.message);
    // Only an available update is shown when the check runs hidden; every other verdict stays
    // silent.
    EXPECT_EQ(verdict.shownWhenHidden(), c.kind == Kind::UpdateAvailable);
  }
}

// A missing page still returns a body, which counts as an answer and is judged NotFound rather
// than as a transfer error.
TEST_F(UpdateCheckTest, AnErrorPageIsAnAnswerWithoutTheProduct) {
  setServer(server().hostAndPort() + "/missing");
  const std::optional<std::string> answer = askServer();
  ASSERT_EQ(answer, "no such test page");
  EXPECT_EQ(m_check.answerArrived(*answer).kind, Kind::NotFound);
}

// The echo page returns the request it got, proving an HTTP/1.0 GET of versions.txt with the
// encoded product and version, sent with the product name as User-Agent.
TEST_F(UpdateCheckTest, TheRequestNamesProductAndVersion) {
  setServer("http://" + server().hostAndPort() + "/echo/");
  EXPECT_EQ(m_check.requestURL(),
            "http://" + server().hostAndPort() + "/echo/versions.txt?application=Rowsmith&ver=2.2");
  EXPECT_THAT(askServer().value_or(""),
              ::testing::StartsWith("GET /echo/versions.txt?application=Rowsmith&ver=2.2 "
                                    "HTTP/1.0\nUser-Agent: Rowsmith\n"));
}

struct AddressCase {
  std::string stored;
  std::string address;
  std::string homePage;
};

TEST_F(UpdateCheckTest, TheServerAddressComesFromTheMachineStore) {
  EXPECT_EQ(m_check.serverAddress(), "http://updates.example.invalid");
  EXPECT_EQ(m_check.requestURL(),
            "http://updates.example.invalid/versions.txt?application=Rowsmith&ver=2.2");
  const AddressCase cases[] = {
      {"updates.example.com:8080", "http://updates.example.com:8080",
       "http://updates.example.com:8080/"},
      {" https://updates.example.com/ ", "https://updates.example.com",
       "https://updates.example.com/"},
      {"HTTP://www.example.com/rowsmith/", "HTTP://www.example.com/rowsmith",
       "HTTP://www.example.com/"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.stored);
    setServer(c.stored);
    EXPECT_EQ(m_check.serverAddress(), c.address);
    EXPECT_EQ(m_check.homePageURL(), c.homePage);
  }
}

// Neither a refused connection nor an empty answer counts as an answer, so the date ten days back
// is kept and the check stays due.
TEST_F(UpdateCheckTest, AFailedTransferLeavesTheNextCheckDateAlone) {
  m_check.setNextCheckDate(m_today - 10);
  setServer("127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()));
  EXPECT_EQ(askServer(), std::nullopt);
  serveAnswer("");
  EXPECT_EQ(askServer(), std::nullopt);
  EXPECT_EQ(m_check.nextCheckDate(), m_today - 10);
  EXPECT_EQ(UpdateCheck::connectionErrorText(), "Error connecting to web site");
}

// Any answer, even one naming no product, moves the next check to today + 3 but writes nothing
// until saveNextCheckDate. That save also stores programDir(), checked here through a fresh store
// on the same folder.
TEST_F(UpdateCheckTest, AnAnswerPutsTheNextCheckOffByThreeDaysStoredAtTheEnd) {
  m_check.answerArrived("nothing for us");
  EXPECT_EQ(m_check.nextCheckDate(), m_today + 3);
  EXPECT_EQ(m_store.readInteger(kMachine, kKey, UpdateCheck::kDateValue, -1), -1);

  m_check.saveNextCheckDate();
  PreferenceStore reopened(m_folder.path());
  EXPECT_EQ(reopened.readInteger(kMachine, kKey, UpdateCheck::kDateValue, -1), m_today + 3);
  EXPECT_EQ(reopened.readText(kMachine, kKey, UpdateCheck::kRootDirValue, ""), programDir());
}

// The picker starts 30 days ahead until a date is chosen. postponeUntil stores the day after the
// chosen one at once, and the picker then starts at the chosen day. The lambda captures today by
// reference, so assigning sixth moves the clock: the check is not due on the fifth and is due from
// the stored sixth on.
TEST_F(UpdateCheckTest, PostponingUntilTheFifthStoresTheSixthAtOnce) {
  EXPECT_EQ(m_check.initialPickerDate(), m_today + 30);
  m_check.postponeUntil(m_today);

  PreferenceStore reopened(m_folder.path());
  const double sixth = dayNumberOf({2024, 1, 6});
  EXPECT_EQ(reopened.readInteger(kMachine, kKey, UpdateCheck::kDateValue, -1), sixth);
  EXPECT_EQ(reopened.readText(kMachine, kKey, UpdateCheck::kRootDirValue, ""), programDir());
  EXPECT_EQ(m_check.initialPickerDate(), m_today);

  double today = m_today;
  UpdateCheck nextStart(reopened, [&] { return today; });
  nextStart.loadNextCheckDate();
  EXPECT_EQ(nextStart.nextCheckDate(), sixth);
  EXPECT_FALSE(nextStart.isDue());
  today = sixth;
  EXPECT_TRUE(nextStart.isDue());
}

// Loading replaces the value in memory. A missing value gives 0, and so does one stored as text
// instead of an integer; 0 lies before any fixture day, so the check is due.
TEST_F(UpdateCheckTest, AMissingOrMistypedStoredDateMeansTheCheckIsDue) {
  m_check.setNextCheckDate(50000);
  m_check.loadNextCheckDate();
  EXPECT_EQ(m_check.nextCheckDate(), 0);
  EXPECT_TRUE(m_check.isDue());

  m_store.writeText(kMachine, kKey, UpdateCheck::kDateValue, "45000");
  m_check.loadNextCheckDate();
  EXPECT_EQ(m_check.nextCheckDate(), 0);
}

// A plain file stands where the store's folder would be, so writing fails; postponeUntil must not
// throw.
TEST_F(UpdateCheckTest, AStoreThatCannotBeWrittenIsPassedOverInSilence) {
  const std::filesystem::path blocked = m_folder.path() / "blocked";
  preference_test::writeFile(blocked, "a file where the store's folder should be");
  PreferenceStore store(blocked);
  UpdateCheck check(store, [this] { return m_today; });
  EXPECT_NO_THROW(check.postponeUntil(m_today));
}

// Accepted forms are leading spaces (not tabs), an optional sign, digits with an optional point
// and exponent, and anything after a comma is ignored. Trailing or inner spaces, a second point, a
// bare or dangling exponent, hex, inf, and 1e999, which overflows, are invalid. "37187.", ".5" and
// "-40000" parse but are not newer than the build.
TEST(UpdateStampTest, TheStampMustBeADecimalNumber) {
  const struct {
    const char* field;
    Kind kind;
  } cases[] = {
      {"37200", Kind::UpdateAvailable},
      {"   37200", Kind::UpdateAvailable},
      {"+37200.5", Kind::UpdateAvailable},
      {"3.72e4", Kind::UpdateAvailable},
      {"3.72E+4", Kind::UpdateAvailable},
      {"37187.", Kind::UpToDate},
      {".5", Kind::UpToDate},
      {"-40000", Kind::UpToDate},
      {"37200,notes", Kind::UpdateAvailable},
      {"", Kind::InvalidStamp},
      {"   ", Kind::InvalidStamp},
      {"37200 ", Kind::InvalidStamp},
      {"37 200", Kind::InvalidStamp},
      {"37200.5.1", Kind::InvalidStamp},
      {"1e", Kind::InvalidStamp},
      {"e5", Kind::InvalidStamp},
      {".", Kind::InvalidStamp},
      {"0x9999", Kind::InvalidStamp},
      {"inf", Kind::InvalidStamp},
      {"1e999", Kind::InvalidStamp},
      {"\t37200", Kind::InvalidStamp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(UpdateCheck::checkVersion(c.field).kind, c.kind);
  }
}

// Day numbers count from 1899-12-30 as 0, with the fraction as the time of day. The build stamp
// must fall on 2001-10-23 at 19:00:35, and a fraction of 0.99 stays on its calendar day, even on a
// leap day.
TEST(UpdateStampTest, TheBuildStampIsTheReleaseDateAndTime) {
  EXPECT_EQ(calendarDateOf(product::kBuildStamp), (CalendarDate{2001, 10, 23}));
  // The fraction of a day times 86400 seconds, rounded, gives the seconds since midnight.
  const double seconds = (product::kBuildStamp - std::floor(product::kBuildStamp)) * 86400;
  EXPECT_EQ(std::lround(seconds), 19 * 3600 + 35);
  EXPECT_EQ(dayNumberOf({1899, 12, 30}), 0);
  EXPECT_EQ(calendarDateOf(dayNumberOf({2024, 2, 29}) + 0.99), (CalendarDate{2024, 2, 29}));
}

// Letters, digits and . - _ * stay as they are, and a space becomes +. Every other byte, including
// NUL and each byte of a multi-byte UTF-8 character, becomes % and two upper-case hex digits.
TEST(UpdateRequestTest, URLEncodeKeepsOnlyTheSafeCharacters) {
  EXPECT_EQ(UpdateCheck::URLEncode("Rowsmith"), "Rowsmith");
  EXPECT_EQ(UpdateCheck::URLEncode("2.2"), "2.2");
  EXPECT_EQ(UpdateCheck::URLEncode("a b*c-d.e_f"), "a+b*c-d.e_f");
  EXPECT_EQ(UpdateCheck::URLEncode("/,&=~%+"), "%2F%2C%26%3D%7E%25%2B");
  EXPECT_EQ(UpdateCheck::URLEncode("Zürich"), "Z%C3%BCrich");
  EXPECT_EQ(UpdateCheck::URLEncode(std::string("\0\n", 2)), "%00%0A");
}

// A language file holding only entry 340 replaces the up-to-date message, with %s filled by the
// product name. The checking text, absent from the file, comes out in English, and afterwards the
// file holds that English entry under 300.
TEST(UpdateTextsTest, TheMessagesComeThroughTheLanguageFile) {
  TestFolder folder;
  const std::filesystem::path file = folder.path() / "Languages" / "English.ini";
  preference_test::writeFile(file, "[global]\r\n340=Sie haben die neueste Version von %s\r\n");
  TStringLoader loader(file);
  setStringLoader(&loader);
  EXPECT_EQ(UpdateCheck::checkVersion("1").message(), "Sie haben die neueste Version von Rowsmith");
  EXPECT_EQ(UpdateCheck::checkingText(), "Checking for update...please wait");
  setStringLoader(nullptr);
  EXPECT_THAT(preference_test::readFile(file),
              ::testing::HasSubstr("300=Checking for update...please wait\r\n"));
}

}  // namespace
}  // namespace rowsmith::support_test
