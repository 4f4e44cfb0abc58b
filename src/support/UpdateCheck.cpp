/*
 * Decides when the automatic update check runs and judges the update server's answer. The
 * next-check day number lives in m_nextCheckDate. loadNextCheckDate and saveNextCheckDate move it
 * between memory and the machine store, postponeUntil and answerArrived change it, and isDue
 * compares it with the injected Clock. serverAddress normalises the stored address, and requestURL
 * and homePageURL are built on it. fetchPage hands the request to a THTTPGet, and the returned
 * text goes to answerArrived, which yields an UpdateVerdict whose message is built only when asked
 * for.
 */
#include "support/UpdateCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "common/ProgramDir.h"
#include "document/PreferenceStore.h"
#include "document/Settings.h"
#include "localisation/LangString.h"
#include "localisation/NumberedTexts.h"
#include "localisation/TextPattern.h"
#include "support/HTTPGet.h"
#include "support/PercentEncoding.h"
#include "support/Product.h"
#include "support/VersionsList.h"

namespace rowsmith {

namespace {

// Every value the check reads or writes is under the local-machine root.
constexpr auto kMachine = PreferenceRoot::LocalMachine;

// The program's key, where the preferences of the current user live too.
std::string programKey() { return TSettings::registryName(0); }

std::string_view withoutBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The whole day nearest to a day number, as the store keeps it.
std::int32_t storedDay(double dayNumber) {
  // NaN or infinity is stored as 0, the value that means no date is set.
  if (!std::isfinite(dayNumber)) return 0;
  const double limit = std::numeric_limits<std::int32_t>::max();
  // Clamping first keeps the rounded value inside int32; for example, 45000.92 is stored as 45001.
  return static_cast<std::int32_t>(std::lround(std::clamp(dayNumber, -limit, limit)));
}

}  // namespace

UpdateCheck::UpdateCheck(PreferenceStore& store, Clock today)
    : m_store(store), m_today(std::move(today)) {}

void UpdateCheck::loadNextCheckDate() {
  m_nextCheckDate = m_store.readInteger(kMachine, programKey(), kDateValue, 0);
}

void UpdateCheck::saveNextCheckDate() {
  try {
    // A key that cannot be opened or created leaves the store untouched.
    if (!m_store.openKey(kMachine, programKey(), true)) return;
    m_store.writeInteger(kMachine, programKey(), kDateValue, storedDay(m_nextCheckDate));
    m_store.writeText(kMachine, programKey(), kRootDirValue, programDir());
    m_store.save();
  } catch (const Error&) {
    // Not worth troubling the user: the check only runs again sooner.
  }
}

// With no date set (0), the check is due for any day number of 0 or more.
bool UpdateCheck::isDue() const { return m_today() >= m_nextCheckDate; }

double UpdateCheck::initialPickerDate() const {
  if (m_nextCheckDate != 0) return std::floor(m_nextCheckDate);
  return m_today() + kDaysAheadInPicker;
}

void UpdateCheck::postponeUntil(double pickedDay) {
  // Example: picking day 45000 gives 45000.92, which storedDay rounds to 45001 when it is saved.
  m_nextCheckDate = std::floor(pickedDay) + kPickerTimeOfDay;
  saveNextCheckDate();
}

std::string UpdateCheck::serverAddress() const {
  const std::string stored = m_store.readText(kMachine, programKey(), kServerValue, kDefaultServer);
  std::string address(withoutBlanks(stored));
  while (!address.empty() && address.back() == '/') address.pop_back();
  const std::string lower = asciiLower(address);
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) {
    address.insert(0, "http://");
  }
  return address;
}

std::string UpdateCheck::requestURL() const {
  return serverAddress() + "/versions.txt?application=" + URLEncode(product::kName) +
         "&ver=" + URLEncode(product::kVersion);
}

std::string UpdateCheck::homePageURL() const {
  const std::string address = serverAddress();
  // serverAddress always begins with a scheme, so "://" is found, and adding 3 moves past it to
  // the host.
  const std::size_t hostStart = address.find("://") + 3;
  return address.substr(0, address.find('/', hostStart)) + "/";
}

void UpdateCheck::fetchPage(THTTPGet& getter) const {
  getter.setURL(requestURL());
  getter.setAgent(product::kName);
  getter.FetchString();
}

UpdateVerdict UpdateCheck::answerArrived(std::string_view answer) {
  // This is set before parsing, so even an answer without the product's line postpones the next
  // check.
  m_nextCheckDate = m_today() + kDaysAfterAnswer;
  const std::optional<std::string> field = VersionsList::productField(answer, product::kName);
  if (!field) return {UpdateVerdict::Kind::NotFound, {}};
  return checkVersion(*field);
}

UpdateVerdict UpdateCheck::checkVersion(std::string_view field) {
  const std::string_view stamp = VersionsList::stampText(field);
  const std::optional<double> value = VersionsList::stampValue(stamp);
  if (!value) return {UpdateVerdict::Kind::InvalidStamp, std::string(stamp)};
  // Equal stamps count as up to date; only a strictly greater stamp offers the update.
  if (*value > product::kBuildStamp) return {UpdateVerdict::Kind::UpdateAvailable, {}};
  return {UpdateVerdict::Kind::UpToDate, {}};
}

std::string UpdateVerdict::message() const {
  switch (kind) {
    case Kind::UpdateAvailable:
      return UpdateCheck::withProductName(LangString(texts::kUpdateAvailable));
    case Kind::UpToDate:
      return UpdateCheck::withProductName(LangString(texts::kUpToDate));
    case Kind::InvalidStamp:
      return formatPattern(LangString(texts::kInvalidStamp), {product::kName, stamp});
    case Kind::NotFound:
      break;
  }
  return UpdateCheck::withProductName(LangString(texts::kUpdateNotFound));
}

std::string UpdateCheck::URLEncode(std::string_view text) {
  std::string encoded;
  // Works byte by byte, so each byte of a multi-byte character is percent-encoded separately; for
  // example, "a b/c" becomes "a+b%2Fc".
  for (const char c : text) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '*' || c == '-' || c == '.' || c == '_';
    if (kept) {
      encoded += c;
    } else if (c == ' ') {
      encoded += '+';
    } else {
      appendPercentEncoded(encoded, c);
    }
  }
  return encoded;
}

std::string UpdateCheck::withProductName(std::string_view pattern) {
  return formatPattern(pattern, {product::kName});
}

std::string UpdateCheck::checkingText() { return LangString(texts::kCheckingForUpdate); }

std::string UpdateCheck::connectionErrorText() { return LangString(texts::kErrorConnecting); }

}  // namespace rowsmith
