#include "app/file_chooser.h"

#include <functional>

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace zarvel {

namespace {

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "*.txt;*.text" in Qt's words: patterns separated by spaces, and "*" for every file.
QString QtPatterns(const std::string& pattern)
{
    QStringList patterns;
    for (const QString& one : FromUtf8(pattern).split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = one.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        patterns << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    if (patterns.isEmpty()) {
        return QStringLiteral("*");
    }
    patterns.removeDuplicates();
    return patterns.join(u' ');
}

// "csv", ".csv" and "*.csv" all mean the suffix "csv"; a wildcard means none.
QString DefaultSuffix(const std::string& extension)
{
    QString suffix = FromUtf8(extension);
    if (suffix.startsWith(QStringLiteral("*."))) {
        suffix.remove(0, 2);
    } else if (suffix.startsWith(u'.')) {
        suffix.remove(0, 1);
    }
    if (suffix.contains(u'*') || suffix.contains(u'?')) {
        return {};
    }
    return suffix;
}

// Which of the request's types a name filter Qt gives is. Qt names it by its whole filter or,
// where it shows the label alone, by the label; -1 for one it cannot name.
qsizetype FilterIndexOf(const QString& nameFilter, const FileDialogRequest& request, const QStringList& filters)
{
    const QString selected = nameFilter.simplified();
    qsizetype index = filters.indexOf(selected);
    for (size_t i = 0; index < 0 && i < request.filters.size(); ++i) {
        if (FromUtf8(request.filters[i].label).simplified() == selected) {
            index = static_cast<qsizetype>(i);
        }
    }
    return index;
}

// Which of the request's types was selected; a type Qt cannot name counts as the first.
size_t ChosenFilterIndex(const QFileDialog& dialog, const FileDialogRequest& request, const QStringList& filters)
{
    const qsizetype index = FilterIndexOf(dialog.selectedNameFilter(), request, filters);
    return index < 0 ? size_t{0} : static_cast<size_t>(index);
}

// Qt gives the default suffix to every chosen name without a dot, so a file such as "links"
// could be seen but never opened. When opening, a file of the very name chosen wins; only a
// name that is no file gets the suffix.
class ChooserDialog final : public QFileDialog {
public:
    ChooserDialog(QWidget* parent, FileChooserMode mode, QString defaultSuffix)
        : QFileDialog(parent), m_mode(mode), m_defaultSuffix(std::move(defaultSuffix))
    {
        setDefaultSuffix(m_defaultSuffix);
    }

    // Saving: a name typed without a dot gets the chosen type's extension ("report" under an
    // HTML type is "report.html"); under a type of any file, the request's own.
    void SetSuffixOfType(std::function<QString(const QString& nameFilter)> suffixOfType)
    {
        m_suffixOfType = std::move(suffixOfType);
    }

protected:
    void accept() override
    {
        if (m_mode == FileChooserMode::Save && m_suffixOfType) {
            const QString suffix = m_suffixOfType(selectedNameFilter());
            setDefaultSuffix(suffix.isEmpty() ? m_defaultSuffix : suffix);
        }
        if (m_mode == FileChooserMode::Open && !m_defaultSuffix.isEmpty()) {
            setDefaultSuffix(QString());
            const QStringList asChosen = selectedFiles();
            const bool isFile = !asChosen.isEmpty() && QFileInfo(asChosen.front()).isFile();
            setDefaultSuffix(isFile ? QString() : m_defaultSuffix);
        }
        QFileDialog::accept();
    }

private:
    FileChooserMode m_mode;
    QString m_defaultSuffix;
    std::function<QString(const QString&)> m_suffixOfType;
};

}  // namespace

QString QtNameFilter(const FileFilter& filter)
{
    // Qt reads the patterns from the last parenthesised group, so a label that has its own
    // parentheses, such as "全部文件(*.*)", stays part of the label.
    return FromUtf8(filter.label) + QStringLiteral(" (") + QtPatterns(filter.pattern) + u')';
}

QString LastFolderKey(const FileDialogRequest& request, FileChooserMode mode)
{
    QString kind = QStringLiteral("any");
    if (!request.filters.empty()) {
        QString pattern = FromUtf8(request.filters.front().pattern).section(u';', 0, 0).trimmed();
        pattern.remove(u'*');
        pattern.remove(u'.');
        if (!pattern.isEmpty()) {
            kind = pattern.toLower();
        }
    }
    return QStringLiteral("LastFolder/") + (mode == FileChooserMode::Save ? QStringLiteral("save-") : QStringLiteral("open-")) +
           kind;
}

std::optional<FileChoice> RunFileChooser(QWidget* parent, const FileDialogRequest& request, FileChooserMode mode,
                                         QSettings& settings)
{
    const bool save = mode == FileChooserMode::Save;
    ChooserDialog dialog(parent, mode, DefaultSuffix(request.defaultExtension));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);

    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        // Qt keeps each filter simplified; so do we, to find the chosen one again.
        filters << QtNameFilter(filter).simplified();
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.front());
    }
    if (save) {
        dialog.SetSuffixOfType([&](const QString& selected) {
            const qsizetype index = FilterIndexOf(selected, request, filters);
            return index >= 0 ? DefaultSuffix(request.filters[static_cast<size_t>(index)].pattern) : QString();
        });
    }

    const QString key = LastFolderKey(request, mode);
    const QString lastFolder = settings.value(key).toString();
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) {
        dialog.setDirectory(lastFolder);
    }
    if (!request.proposedName.empty()) {
        dialog.selectFile(FromUtf8(request.proposedName));
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString chosen = dialog.selectedFiles().front();
    settings.setValue(key, QFileInfo(chosen).absolutePath());

    return FileChoice{QFile::encodeName(chosen).toStdString(), ChosenFilterIndex(dialog, request, filters)};
}

}  // namespace zarvel
