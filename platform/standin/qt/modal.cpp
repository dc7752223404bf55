// The Qt view's file-open dialog, drawn by Qt over its owner.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include "peer.h"

namespace zarvo::standin::qt {

namespace {

QStringList patternList(const QString& patterns) {
    QStringList parts = patterns.split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts);
    // Windows matches "*.*" against every file, also one without an extension.
    for (QString& part : parts) part = part == "*.*" ? "*" : part;
    return parts;
}

// An OPENFILENAMEA filter pair as a Qt name filter: Qt takes the patterns from the label's trailing "(...)",
// so that part has to name the patterns Qt matches: "All Files (*.*)" with "*.*" becomes "All Files (*)".
QString nameFilter(const std::string& description, const std::string& patterns) {
    QStringList wanted = patternList(fromModel(patterns));
    QString label = fromModel(description);
    static const QRegularExpression trailing("^(.*)\\(([^()]*)\\)\\s*$");
    QRegularExpressionMatch match = trailing.match(label);
    QStringList shown = match.hasMatch() ? match.captured(2).split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts) : QStringList{};
    shown.sort();
    QStringList sortedWanted = wanted;
    sortedWanted.sort();
    if (match.hasMatch() && shown == sortedWanted) return label;
    return (match.hasMatch() ? match.captured(1).trimmed() : label) + " (" + wanted.join(' ') + ")";
}

}  // namespace

std::optional<std::string> QtPeer::openFileDialog(const FileDialogRequest& request) {
    QFileDialog dialog(topWidget(request.owner), request.title.empty() ? QStringLiteral("Open") : fromModel(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& [description, patterns] : request.filters) filters << nameFilter(description, patterns);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters[request.filterIndex > 0 && request.filterIndex <= filters.size() ? request.filterIndex - 1 : 0]);
    }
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
    // Windows leaves the current directory where the file was found, unless told not to.
    if (!(request.flags & OFN_NOCHANGEDIR) && chdir(QFile::encodeName(QFileInfo(chosen).absolutePath()).constData()) != 0) {
        // the folder went away meanwhile; the current directory stays as it was
    }
    return QFile::encodeName(QDir::toNativeSeparators(chosen)).toStdString();
}

}  // namespace zarvo::standin::qt
