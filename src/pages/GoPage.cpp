/*
 * Builds the final wizard page: a picture and a bold centred message side by side, kept in the
 * middle of the page by stretches on all four sides. components returns the two labels.
 */
#include "pages/GoPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace rowsmith::gui {

GoPage::GoPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabSheet3"));

  m_image1 = new QLabel(this);
  m_image1->setObjectName(QStringLiteral("Image1"));
  // Loaded from the Qt resource system; if loading fails the pixmap is null and the label shows no
  // picture.
  const QPixmap picture(QStringLiteral(":/pictures/go.png"));
  m_image1->setPixmap(picture);
  m_image1->setAlignment(Qt::AlignCenter);

  m_label8 = new QLabel(
      QStringLiteral("Rowsmith has all the information it needs!\n\nPlease click the [GO] button "
                     "below\nto begin processing on LIVE DATA."),
      this);
  m_label8->setObjectName(QStringLiteral("Label8"));
  m_label8->setAlignment(Qt::AlignCenter);
  QFont bold = m_label8->font();
  bold.setBold(true);
  m_label8->setFont(bold);

  // The picture and its text stay side by side, in the middle of a page of
  // any size.
  auto* row = new QHBoxLayout;
  // Stretches on both sides, and above and below in the outer layout, keep the row centred at any
  // page size.
  row->addStretch(1);
  row->addWidget(m_image1);
  row->addWidget(m_label8);
  row->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addStretch(1);
  layout->addLayout(row);
  layout->addStretch(1);
}

// The picture label comes first, then the text label.
QList<QObject*> GoPage::components() const { return {m_image1, m_label8}; }

}  // namespace rowsmith::gui
