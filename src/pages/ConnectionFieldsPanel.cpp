/*
 * Builds one labelled form row for each connection field of a backend and keeps a map from field
 * id to its control, so the dialog reads and writes fields by id. Choice, data source and driver
 * fields become editable combo boxes, and all other fields become line edits (masked for
 * passwords). File fields also get a picker button. Typing, picking from a list and choosing a
 * file all come out through fieldEdited with the field id and the new text. load copies an
 * editor's values back into the controls, skipping the one being edited.
 */
#include "pages/ConnectionFieldsPanel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/db/ConnectionStringEditor.h"
#include "ui/DialogService.h"
#include "ui/FileDialogComponent.h"

namespace rowsmith::gui {

namespace {

using db::ConnectionField;

// Gives the text line of a control: a combo box's own line edit, or the control itself when it is
// a line edit. Controls from makeControl are always one of these, and combo boxes there are
// editable, so this line edit exists.
QLineEdit* lineOf(QWidget* control) {
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->lineEdit();
  return qobject_cast<QLineEdit*>(control);
}

}  // namespace

ConnectionFieldsPanel::ConnectionFieldsPanel(db::Backend backend, const QStringList& dataSources,
                                             const QStringList& drivers, QWidget* parent)
    : QWidget(parent), m_backend(backend) {
  auto* form = new QFormLayout(this);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  // Rows appear in the order ConnectionField::of gives for the backend.
  for (const ConnectionField* field : ConnectionField::of(backend)) {
    QWidget* control = makeControl(*field, dataSources, drivers);
    auto* label = new QLabel(QString::fromUtf8(field->label), this);
    // The buddy lets the label's mnemonic move focus to the field.
    label->setBuddy(control);
    if (field->kind == ConnectionField::Kind::File) {
      auto* row = new QHBoxLayout;
      row->setContentsMargins(0, 0, 0, 0);
      auto* pick = new QPushButton(QStringLiteral("..."), this);
      pick->setObjectName(QStringLiteral("pickFile"));
      pick->setToolTip(QStringLiteral("Choose the file"));
      // The button is as wide as its three dots plus 24 pixels, so the field beside it keeps the
      // room.
      pick->setFixedWidth(pick->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
      // When focused, the button does not become the dialog's default, so Enter still goes to the
      // dialog's default button.
      pick->setAutoDefault(false);
      // The lambda keeps only the id, not the field pointer.
      const auto id = field->id;
      connect(pick, &QPushButton::clicked, this, [this, id] { browseForFile(id); });
      // Stretch 1 gives all spare width to the field, none to the button.
      row->addWidget(control, 1);
      row->addWidget(pick);
      form->addRow(label, row);
    } else {
      form->addRow(label, control);
    }
  }
  if (backend == db::Backend::Odbc) {
    auto* note = new QLabel(
        QStringLiteral("Give a data source name, or a driver with the settings it needs (server, "
                       "database, ...) as other attributes: Server=db.example;Database=shop"),
        this);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("odbcNote"));
    // A single-widget row spans both the label and field columns.
    form->addRow(note);
  }
}

// Creates the control for one field, parented to the panel, records it in m_controls under the
// field id and returns it for the caller to lay out.
QWidget* ConnectionFieldsPanel::makeControl(const ConnectionField& field,
                                            const QStringList& dataSources,
                                            const QStringList& drivers) {
  QWidget* control = nullptr;
  QLineEdit* line = nullptr;
  const auto id = field.id;
  switch (field.kind) {
    case ConnectionField::Kind::Choice:
    case ConnectionField::Kind::DataSourceName:
    case ConnectionField::Kind::DriverName: {
      auto* combo = new QComboBox(this);
      combo->setEditable(true);
      // Typed text is not added to the list as a new item.
      combo->setInsertPolicy(QComboBox::NoInsert);
      // The empty entry leaves the choice to the database's default.
      combo->addItem(QString());
      if (field.kind == ConnectionField::Kind::Choice) {
        for (const std::string& choice : field.choices)
          combo->addItem(QString::fromStdString(choice));
      } else {
        // DriverName fields list the drivers; DataSourceName fields list the data sources.
        combo->addItems(field.kind == ConnectionField::Kind::DriverName ? drivers : dataSources);
      }
      // activated comes only from a user's pick in the list, not from load's setText.
      connect(combo, &QComboBox::activated, this,
              [this, id, combo] { emit fieldEdited(id, combo->currentText()); });
      control = combo;
      line = combo->lineEdit();
      break;
    }
    default:
      line = new QLineEdit(this);
      if (field.kind == ConnectionField::Kind::Password) line->setEchoMode(QLineEdit::Password);
      control = line;
      break;
  }
  // An empty written name gives the name "Other".
  control->setObjectName(QString::fromLatin1(field.writtenName[0] ? field.writtenName : "Other"));
  // textEdited fires only for user typing, so load's setText does not echo back as an edit;
  // browseForFile emits its own.
  connect(line, &QLineEdit::textEdited, this,
          [this, id](const QString& text) { emit fieldEdited(id, text); });
  // A second field with the same id would replace the first in the map.
  m_controls[id] = control;
  return control;
}

void ConnectionFieldsPanel::load(const db::ConnectionStringEditor& editor,
                                 std::optional<db::ConnectionFieldId> editing) {
  for (const auto& [id, control] : m_controls) {
    if (editing && *editing == id) continue;
    const QString value = QString::fromStdString(editor.field(id));
    QLineEdit* line = lineOf(control);
    // Text is set only when it differs, so unchanged fields keep their cursor and selection.
    if (line->text() != value) line->setText(value);
  }
}

QWidget* ConnectionFieldsPanel::control(db::ConnectionFieldId id) const {
  const auto found = m_controls.find(id);
  // Unknown ids give null.
  return found == m_controls.end() ? nullptr : found->second;
}

QString ConnectionFieldsPanel::text(db::ConnectionFieldId id) const {
  QWidget* found = control(id);
  // An unknown id gives an empty string.
  return found ? lineOf(found)->text() : QString();
}

void ConnectionFieldsPanel::browseForFile(db::ConnectionFieldId id) {
  QLineEdit* line = lineOf(control(id));
  FileDialogComponent dialog(QStringLiteral("DatabaseFileDialog"), this);
  dialog.setTitle(QStringLiteral("Select SQLite Database"));
  dialog.setFilter(
      QStringLiteral("SQLite Databases (*.sqlite;*.sqlite3;*.db;*.db3)|*.sqlite;*.sqlite3;*.db;"
                     "*.db3|All Files (*.*)|*.*"));
  // With a path in the field, the dialog opens in its folder; a relative path is resolved against
  // the working directory.
  if (!line->text().isEmpty()) dialog.setInitialDirectory(QFileInfo(line->text()).absolutePath());
  dialog.setMustExist(true);
  const auto path = DialogService::instance().getOpenFileName(window(), dialog);
  // A cancelled dialog changes nothing.
  if (!path) return;
  // setText does not raise textEdited, so the change is reported by the emit that follows.
  line->setText(*path);
  emit fieldEdited(id, *path);
}

}  // namespace rowsmith::gui
