/*
 * Reads a shipped document from the first of two places that can be read, turns it into text with
 * LF line endings, and returns a message naming the file when neither place can be read.
 */
#include "help/ShippedDocument.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <optional>

#include "common/ResourcePath.h"
#include "help/RtfText.h"

namespace rowsmith::gui {

namespace {

std::optional<QByteArray> contentsOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  // A read error after a successful open counts as unreadable, so the next place is tried.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

QString textOf(const QByteArray& bytes) {
  QString text = RtfText::isRtf(bytes) ? RtfText::toPlainText(bytes) : QString::fromUtf8(bytes);
  // CRLF is replaced before lone CR; the other order would turn each CRLF into two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

QString ShippedDocument::read(const QString& name) {
  const QStringList places = {name, QString::fromStdString(resourcePath(name.toStdString()))};
  for (const QString& path : places) {
    if (const std::optional<QByteArray> bytes = contentsOf(path)) return textOf(*bytes);
  }
  return QStringLiteral("Cannot open file %1").arg(name);
}

}  // namespace rowsmith::gui
