#pragma once
// The main window's open and save choosers on QFileDialog.
//
// Each type is shown with its label exactly as written and matches by its pattern, where
// "*.*" means every file: Qt takes "*.*" literally, which hides files without a dot when
// opening and, when saving, turns the proposed "Zarvel.csv" into "Zarvel.*" as soon as that
// type is chosen. Each chooser starts in the folder the user last chose a file in with it,
// kept in the user's settings.

#include <optional>

#include <QString>

#include "app/logic/main_window_view.h"

class QSettings;
class QWidget;

namespace zarvel {

enum class FileChooserMode { Open, Save };

// The name filter Qt is given for one type: the label, then the patterns Qt matches in
// parentheses. The chooser hides that last part, so the user sees the label alone.
[[nodiscard]] QString QtNameFilter(const FileFilter& filter);

// The settings key under which a chooser keeps its folder. Choosers are told apart by their
// mode and their first type's pattern (opening *.txt, opening *.html, saving *.csv).
[[nodiscard]] QString LastFolderKey(const FileDialogRequest& request, FileChooserMode mode);

// Runs the chooser modally over `parent`; nothing when the user cancels. `settings` holds the
// last folders.
[[nodiscard]] std::optional<FileChoice> RunFileChooser(QWidget* parent, const FileDialogRequest& request,
                                                       FileChooserMode mode, QSettings& settings);

}  // namespace zarvel
