/*
 * Turns the controllers' toolkit-free requests into Qt's message box and file dialog, and Qt's
 * result back into the controllers' terms. Small mappings translate icons, buttons and answers,
 * and the filter string is rewritten into Qt's syntax. Both dialogs block in exec() until the user
 * is done, while a nested Qt loop keeps handling events.
 */
#include "gui/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <filesystem>

namespace burnbox::gui {
namespace {

QMessageBox::Icon qt_icon(ui::MessageIcon icon) {
  switch (icon) {
    case ui::MessageIcon::kError:
      return QMessageBox::Critical;
    case ui::MessageIcon::kWarning:
      return QMessageBox::Warning;
    case ui::MessageIcon::kInformation:
      return QMessageBox::Information;
    case ui::MessageIcon::kQuestion:
      return QMessageBox::Question;
    case ui::MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qt_buttons(ui::MessageButtons buttons) {
  switch (buttons) {
    case ui::MessageButtons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case ui::MessageButtons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case ui::MessageButtons::kYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case ui::MessageButtons::kOk:
      break;
  }
  return QMessageBox::Ok;
}

// Whatever is not Yes, No or Cancel counts as OK, so a new button in qt_buttons() needs its own
// case here.
ui::Answer answer_of(int button) {
  switch (button) {
    case QMessageBox::Yes:
      return ui::Answer::kYes;
    case QMessageBox::No:
      return ui::Answer::kNo;
    case QMessageBox::Cancel:
      return ui::Answer::kCancel;
    default:
      return ui::Answer::kOk;
  }
}

}  // namespace

// "BIN|*.bin;*.rom|All|*.*||" splits into six parts, the last two empty. The pairs at 0 and 2 are
// taken, the empty name at 4 ends the loop, and the result is "BIN (*.bin *.rom);;All (*.*)". An
// empty filter gives an empty string.
QString qt_name_filters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  // Needing i + 1 in range drops a trailing name that has no patterns.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // Both values go in by one arg() call, so a "%2" inside a name is not itself replaced.
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return filters.join(QStringLiteral(";;"));
}

ui::Answer QtPrompter::message_box(const ui::MessageBox& box) {
  QMessageBox message(qt_icon(box.icon), QString::fromStdString(box.caption), QString::fromStdString(box.text),
                      qt_buttons(box.buttons), QApplication::activeWindow());
  message.setObjectName(QStringLiteral("message_box"));
  return answer_of(message.exec());
}

std::optional<std::string> QtPrompter::file_dialog(const ui::FileDialog& request) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title));
  dialog.setObjectName(QStringLiteral("file_dialog"));
  const std::filesystem::path initial(request.initial_path);
  // A folder request starts in the initial path itself. A file request splits it: "/fw/cam.bin"
  // opens "/fw" with "cam.bin" selected.
  if (request.folder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(QString::fromStdString(initial.string()));
  } else {
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString filters = qt_name_filters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilter(filters);
    if (initial.has_parent_path()) dialog.setDirectory(QString::fromStdString(initial.parent_path().string()));
    // A pattern such as "*.bin" is the filter's business, not a name.
    const std::string name = initial.filename().string();
    if (!name.empty() && name.find('*') == std::string::npos) dialog.selectFile(QString::fromStdString(name));
  }
  // A cancelled dialog gives nullopt, which callers can tell from a chosen path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace burnbox::gui
