/*
 * Builds the file dialog component and converts its "|"-separated filter into the name-filter
 * strings that QFileDialog takes.
 */
#include "ui/FileDialogComponent.h"

namespace rowsmith::gui {

FileDialogComponent::FileDialogComponent(const QString& name, QObject* parent) : QObject(parent) {
  setObjectName(name);
}

QStringList FileDialogComponent::qtNameFilters() const {
  const QStringList parts = m_filter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts are read two at a time, and a trailing part without its mask is skipped. Example: "Text
  // (*.txt)|*.txt;*.log|All (*.*)|*.*" gives "Text (*.txt *.log)" and "All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    // The description names its masks in brackets; Qt reads the masks from there.
    const int open = description.lastIndexOf(QLatin1Char('('));
    if (open >= 0) description = description.left(open).trimmed();
    QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& mask : masks) {
      mask = mask.trimmed();
      if (mask == QLatin1String("*.*")) mask = QStringLiteral("*");
    }
    filters << QStringLiteral("%1 (%2)").arg(description, masks.join(QLatin1Char(' ')));
  }
  // An empty filter splits into a single part, so no pair is read and this default is used.
  if (filters.isEmpty()) filters << QStringLiteral("All files (*)");
  return filters;
}

}  // namespace rowsmith::gui
