// The Qt view's file-open dialog, drawn by Qt over its owner.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "peer.h"

namespace zarvo::standin::qt {

namespace {

// An OPENFILENAMEA filter pair as a Qt name filter: Qt takes the patterns from the label's trailing "(...)", split
// at spaces, so that part names the patterns themselves: "All Files (*.*)" with "*.*" becomes "All Files (*)".
QString nameFilter(const std::string& description, const std::string& patterns) {
    static const QRegularExpression separators("[;\\s]+"), trailing("\\s*\\([^()]*\\)\\s*$");
    QStringList wanted = fromModel(patterns).split(separators, Qt::SkipEmptyParts);
    // Windows matches "*.*" against every file, also one without an extension.
    for (QString& pattern : wanted) pattern = pattern == "*.*" ? "*" : pattern;
    return fromModel(description).remove(trailing) + " (" + wanted.join(' ') + ")";
}

}  // namespace

std::optional<std::string> QtPeer::openFileDialog(const FileDialogRequest& request) {
    QFileDialog dialog(widgetOf(request.owner), QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& [description, patterns] : request.filters) filters << nameFilter(description, patterns);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);  // the first one selected
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(fromModel(request.defaultExtension));
    // A path already in the file buffer decides the folder; otherwise the initial directory does.
    QString initialFile = QFile::decodeName(request.initialFile.c_str());
    QFileInfo initial(initialFile);
    if (initialFile.contains('/') && initial.absoluteDir().exists()) {
        dialog.setDirectory(initial.absolutePath());
        dialog.selectFile(initial.fileName());
    } else {
        if (!request.initialDir.empty()) dialog.setDirectory(QFile::decodeName(request.initialDir.c_str()));
        if (!initialFile.isEmpty()) dialog.selectFile(initialFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QString chosen = dialog.selectedFiles().first();
    // Windows leaves the current directory where the file was found (the program does not tell it not to).
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return QFile::encodeName(QDir::toNativeSeparators(chosen)).toStdString();
}

}  // namespace zarvo::standin::qt
