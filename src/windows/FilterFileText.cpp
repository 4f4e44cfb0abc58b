/*
 * Turns a filter file's raw bytes into editor text and back. fromBytes records a leading
 * byte-order mark, CR LF line ends, and whether the bytes decode as UTF-8 without NUL. toBytes
 * uses the first two to restore the file's form.
 */
#include "windows/FilterFileText.h"

#include <QByteArray>
#include <QStringDecoder>
#include <string_view>

namespace rowsmith::gui {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

FilterFileText FilterFileText::fromBytes(const std::string& bytes) {
  FilterFileText result;
  std::string_view body = bytes;
  if (body.starts_with(kByteOrderMark)) {
    result.byteOrderMark = true;
    body.remove_prefix(kByteOrderMark.size());
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  result.text = decoder.decode(QByteArrayView(body.data(), qsizetype(body.size())));
  // Invalid sequences still decode to replacement characters, so the file can be shown, but as
  // read-only text.
  result.editable = !decoder.hasError() && body.find('\0') == std::string_view::npos;
  // One CR LF anywhere makes every line end CR LF on the way back: "a\r\nb\nc" is edited as
  // "a\nb\nc" and written as "a\r\nb\r\nc".
  result.crLf = body.find("\r\n") != std::string_view::npos;
  if (result.crLf) result.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return result;
}

std::string FilterFileText::toBytes(const QString& edited) const {
  QString lines = edited;
  if (crLf) lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  std::string bytes = byteOrderMark ? std::string(kByteOrderMark) : std::string();
  bytes += lines.toStdString();
  return bytes;
}

}  // namespace rowsmith::gui
