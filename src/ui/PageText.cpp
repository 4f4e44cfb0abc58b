/*
 * Converts line breaks between the CR LF form a job stores and the LF form Qt text boxes use, and
 * sets a control's hint.
 */
#include "ui/PageText.h"

#include <QWidget>

namespace rowsmith::gui {

void setHint(QWidget* widget, const char* hint) {
  widget->setStatusTip(QString::fromUtf8(hint));
  widget->setToolTip(QString::fromUtf8(hint));
}

std::string storedLineBreaks(const QString& text) {
  std::string stored;
  const std::string plain = text.toStdString();
  stored.reserve(plain.size());
  for (char c : plain) {
    // Works on UTF-8 bytes; a multi-byte character never contains the LF byte, so only real line
    // breaks get a CR.
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

QString shownLineBreaks(const std::string& text) {
  QString shown = QString::fromStdString(text);
  // CR LF is replaced before a lone CR; otherwise each CR LF would become two line breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

}  // namespace rowsmith::gui
