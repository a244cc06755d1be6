// The window on a desktop: its file choosers (the types they show and match, the type chosen,
// the folder they remember), Qt's own texts in the user's language, and the command line.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <gtest/gtest.h>

#include "app/file_chooser.h"
#include "app/logic/zarvel_dlg.h"
#include "app/qt_translations.h"
#include "app/start_options.h"
#include "gui_test_support.h"
#include "store/csv_export.h"

namespace zarvel::testing {
namespace {

// The request the export makes, and those of the two file imports.
FileDialogRequest ExportRequest()
{
    FileDialogRequest request;
    // The tests name types by their place in this list, from 0. The first two share the pattern
    // *.csv, so only the index tells which of them was chosen.
    request.filters = {{"Excel 表格文件(*.csv)", "*.csv"},
                       {"CSV for Excel (UTF-8 with BOM)", "*.csv"},
                       {"全部文件(*.*)", "*.*"}};
    request.defaultExtension = "csv";
    request.proposedName = "Zarvel.csv";
    request.confirmOverwrite = true;
    return request;
}

// Proposes no name, so a test types or selects one itself.
FileDialogRequest TextImportRequest()
{
    FileDialogRequest request;
    request.filters = {{"文本文件(*.txt)", "*.txt"}, {"全部文件(*.*)", "*.*"}};
    request.defaultExtension = "txt";
    return request;
}

// Finds the box by the object name it has in Qt's own file dialog. A native dialog has no such
// child, and the result is null.
QComboBox* TypeBox(QWidget* dialog)
{
    return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// Like TypeBox, this works only with Qt's own dialog.
QLineEdit* NameBox(QWidget* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// Presses OK once the answer has returned, so that a box the chooser opens in turn (a file not
// found, a file to replace) is answered as the next pop-up.
void Accept(QFileDialog* dialog)
{
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own checks still run.
    QMetaObject::invokeMethod(
        dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
}

// Chooses a type the way the user does, with the chooser's own reaction to it.
void ChooseType(QWidget* dialog, int index)
{
    QComboBox* box = TypeBox(dialog);
    // Setting the index from code does not emit activated, which Qt keeps for the user's choices,
    // so the signal is sent by hand on the next line.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

class FileChooserTest : public ::testing::Test {
protected:
    FileChooserTest() : m_settings(QString::fromStdString((m_dir.Path() / "zarvel.conf").string()), QSettings::IniFormat)
    {
    }

    // The chooser returns only when its dialog has closed, so it runs as the action of AnswerPopup
    // while `answer` works the dialog from inside. The choice stays empty if the chooser gives
    // none.
    std::optional<FileChoice> Run(const FileDialogRequest& request, FileChooserMode mode, const PopupAnswer& answer)
    {
        std::optional<FileChoice> choice;
        EXPECT_TRUE(AnswerPopup([&] { choice = RunFileChooser(nullptr, request, mode, m_settings); }, answer));
        return choice;
    }

    // Must be declared before m_settings, whose file path is built from it in the constructor.
    ScopedTempDir m_dir;
    // A file in the temporary folder, so remembered folders neither come from the user's real
    // settings nor end up there.
    QSettings m_settings;
};

TEST_F(FileChooserTest, SavingShowsTheTypesAsWrittenAndKeepsTheNameUnderAllFiles)
{
    const auto folder = m_dir.Path() / "out";
    std::filesystem::create_directories(folder);
    // Stored as the folder last used, so the chooser starts there and the resulting path is known
    // in advance.
    m_settings.setValue(LastFolderKey(ExportRequest(), FileChooserMode::Save), QString::fromStdString(folder.string()));

    QStringList shown;
    QString nameUnderAllFiles;
    const std::optional<FileChoice> choice = Run(ExportRequest(), FileChooserMode::Save, [&](QWidget* popup) {
        auto* dialog = qobject_cast<QFileDialog*>(popup);
        ASSERT_NE(dialog, nullptr);
        // Guards the helpers below, which use the box without a check.
        ASSERT_NE(TypeBox(dialog), nullptr) << "Qt's own dialog";
        shown = Items(TypeBox(dialog));
        // Type 2 is "all files". The name is read right after the switch, before type 1 could put
        // an extension back.
        ChooseType(dialog, 2);
        nameUnderAllFiles = NameBox(dialog)->text();
        ChooseType(dialog, 1);
        Accept(dialog);
    });
    // The texts must appear exactly as the request has them, with the patterns in brackets neither
    // cut off nor added twice.
    EXPECT_EQ(shown.join(u'|').toStdString(), "Excel 表格文件(*.csv)|CSV for Excel (UTF-8 with BOM)|全部文件(*.*)");
    EXPECT_EQ(nameUnderAllFiles.toStdString(), "Zarvel.csv");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->path, (folder / "Zarvel.csv").string());
    // Index 1 and not 0, although both types match *.csv: the export depends on this difference.
    EXPECT_EQ(choice->filterIndex, 1u);
}

TEST_F(FileChooserTest, ANameWithoutADotGetsTheChosenTypesExtension)
{
    FileDialogRequest request = ExportRequest();
    // Goes in before "all files", so the order is now 0 Excel, 1 CSV with BOM, 2 HTML, 3 all
    // files.
    request.filters.insert(request.filters.end() - 1, {"HTML report (*.html)", "*.html"});
    const auto folder = m_dir.Path() / "out";
    std::filesystem::create_directories(folder);
    m_settings.setValue(LastFolderKey(request, FileChooserMode::Save), QString::fromStdString(folder.string()));

    // Type 0 keeps the proposed name, which has its extension already. Under type 2 the typed
    // "report" becomes "report.html", although the request's default extension is csv.
    for (const auto& [type, name] : {std::pair{0, "Zarvel.csv"}, std::pair{2, "report.html"}}) {
        SCOPED_TRACE(name);
        const std::optional<FileChoice> choice = Run(request, FileChooserMode::Save, [&](QWidget* popup) {
            auto* dialog = qobject_cast<QFileDialog*>(popup);
            ASSERT_NE(dialog, nullptr);
            ChooseType(dialog, type);
            if (type != 0)
                NameBox(dialog)->setText(QStringLiteral("report"));
            Accept(dialog);
        });
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->path, (folder / name).string());
        EXPECT_EQ(choice->filterIndex, static_cast<size_t>(type));
    }
}

TEST_F(FileChooserTest, AllFilesShowsFilesWithoutADotWhenOpening)
{
    const auto folder = m_dir.Path() / "lists";
    // One file without a dot and one with the text type's extension, so each type lists a
    // different set.
    m_dir.WriteFile("lists/links", "http://a.example/\n");
    m_dir.WriteFile("lists/notes.txt", "http://b.example/\n");
    m_settings.setValue(LastFolderKey(TextImportRequest(), FileChooserMode::Open),
                        QString::fromStdString(folder.string()));

    // Both start with the wrong value, so the test fails if the answer never gets as far as
    // setting them.
    bool listedUnderText = true;
    bool listedUnderAllFiles = false;
    const std::optional<FileChoice> choice = Run(TextImportRequest(), FileChooserMode::Open, [&](QWidget* popup) {
        auto* dialog = qobject_cast<QFileDialog*>(popup);
        ASSERT_NE(dialog, nullptr);
        // Qt fills this model in the background, which is why the checks below poll it.
        auto* files = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(files, nullptr) << "Qt's own dialog";
        // The rows under the folder are the files the list shows.
        const auto listed = [&](const char* name) {
            const QModelIndex parent = files->index(QString::fromStdString(folder.string()));
            for (int row = 0; row < files->rowCount(parent); ++row) {
                if (files->fileName(files->index(row, 0, parent)) == QLatin1String(name)) {
                    return true;
                }
            }
            return false;
        };
        // Waiting for the file that does match comes first. Only when the folder has been read
        // does the absence of "links" mean that it was filtered out.
        EXPECT_TRUE(WaitUntil([&] { return listed("notes.txt"); }));
        listedUnderText = listed("links");
        ChooseType(dialog, 1);
        listedUnderAllFiles = WaitUntil([&] { return listed("links") && listed("notes.txt"); });
        // Changing the type must not move the chooser to another folder.
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder.string());
        NameBox(dialog)->setText(QStringLiteral("links"));
        Accept(dialog);
    });
    EXPECT_FALSE(listedUnderText);
    EXPECT_TRUE(listedUnderAllFiles);
    ASSERT_TRUE(choice);
    // The file exists under the bare name, so no .txt is added.
    EXPECT_EQ(choice->path, (folder / "links").string());

    // A name that is no file still gets the default extension.
    const std::optional<FileChoice> typed = Run(TextImportRequest(), FileChooserMode::Open, [&](QWidget* popup) {
        auto* dialog = qobject_cast<QFileDialog*>(popup);
        ASSERT_NE(dialog, nullptr);
        // There is no file "notes", only "notes.txt", which the default extension then leads to.
        NameBox(dialog)->setText(QStringLiteral("notes"));
        Accept(dialog);
    });
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->path, (folder / "notes.txt").string());
}

TEST_F(FileChooserTest, EachChooserStartsInTheFolderItWasLastUsedIn)
{
    m_dir.WriteFile("first/links.txt", "");
    m_dir.WriteFile("second/report.csv", "");
    // Runs a chooser once, picks the file and returns the folder the chooser opened in, so a
    // second call shows what the first one left behind.
    const auto pick = [&](const FileDialogRequest& request, FileChooserMode mode, const std::filesystem::path& file) {
        QString startedIn;
        (void)Run(request, mode, [&](QWidget* popup) {
            auto* dialog = qobject_cast<QFileDialog*>(popup);
            ASSERT_NE(dialog, nullptr);
            // Read before selectFile, which can take the dialog to the folder of the file it is
            // given.
            startedIn = dialog->directory().absolutePath();
            dialog->selectFile(QString::fromStdString(file.string()));
            Accept(dialog);
        });
        return startedIn.toStdString();
    };
    (void)pick(TextImportRequest(), FileChooserMode::Open, m_dir.Path() / "first" / "links.txt");
    (void)pick(ExportRequest(), FileChooserMode::Save, m_dir.Path() / "second" / "new.csv");
    // The export ran in between, in another folder, and must not have changed where the import
    // starts.
    EXPECT_EQ(pick(TextImportRequest(), FileChooserMode::Open, m_dir.Path() / "first" / "links.txt"),
              (m_dir.Path() / "first").string());
    // "new.csv" is not on disk, as the chooser only returns a path. So the request's question
    // about overwriting does not come up.
    EXPECT_EQ(pick(ExportRequest(), FileChooserMode::Save, m_dir.Path() / "second" / "new.csv"),
              (m_dir.Path() / "second").string());
    EXPECT_NE(LastFolderKey(TextImportRequest(), FileChooserMode::Open),
              LastFolderKey(ExportRequest(), FileChooserMode::Save));
}

// --- The export through the window ------------------------------------------------------

class DesktopWindowTest : public ::testing::Test, public MainWindowFixture {};

TEST_F(DesktopWindowTest, ExportAsCsvForExcelWritesTheByteOrderMark)
{
    RowCells cells;
    cells[0] = "1";
    cells[1] = "http://a.example/";
    cells[2] = "正常";
    m_window->Logic().Table().AppendRow(std::move(cells));
    const auto path = m_dir.Path() / "for-excel.csv";
    EXPECT_TRUE(AnswerPopup([&] { m_window->Logic().ExportCsv(); },
                            [&](QWidget* popup) {
                                auto* dialog = qobject_cast<QFileDialog*>(popup);
                                ASSERT_NE(dialog, nullptr);
                                // Type 1 is the CSV with a byte order mark. The type is chosen
                                // before the file, so that the switch cannot alter the selected
                                // name.
                                ChooseType(dialog, 1);
                                dialog->selectFile(QString::fromStdString(path.string()));
                                Accept(dialog);
                            }));
    // The mark's three bytes must come first, followed by exactly the text that the ordinary
    // builder gives for the same table.
    EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF" + BuildCsvText(m_window->Logic().Table()));
}

// --- Qt's own texts ---------------------------------------------------------------------

class QtTranslationsTest : public ::testing::Test, public MainWindowFixture {
protected:
    // A translator works for the whole application, so one left installed would change the texts
    // other tests read. It is taken out before it is deleted, and is null if none was installed.
    ~QtTranslationsTest() override
    {
        if (m_translator != nullptr) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
        }
    }

    QTranslator* m_translator = nullptr;
};

TEST_F(QtTranslationsTest, UnderAChineseLocaleQtsButtonsAndMenusAreChineseAndOursUnchanged)
{
    // The caller gets the translator and has to remove it; here the fixture's destructor does
    // that.
    m_translator = InstallQtTranslations(QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_NE(m_translator, nullptr) << "qt6-translations-l10n (scripts/deps) provides qtbase_zh_CN.qm";
    m_window->show();
    // Gives the removal below something to ask about, and the count checked afterwards its 1.
    m_window->Logic().Table().AppendRow(RowCells{});

    QString yes;
    QString no;
    QString text;
    QString caption;
    EXPECT_TRUE(AnswerPopup([&] { m_window->Logic().RemoveAllRows(); },
                            [&](QWidget* popup) {
                                auto* box = qobject_cast<QMessageBox*>(popup);
                                ASSERT_NE(box, nullptr);
                                // All texts are copied before the click on No, since the box
                                // closes with it.
                                yes = box->button(QMessageBox::Yes)->text();
                                no = box->button(QMessageBox::No)->text();
                                text = box->text();
                                caption = box->windowTitle();
                                box->button(QMessageBox::No)->click();
                            }));
    // Only a part is compared, because Qt's button texts can carry a shortcut letter as well.
    EXPECT_TRUE(yes.contains(Utf8("是"))) << yes.toStdString();
    EXPECT_TRUE(no.contains(Utf8("否"))) << no.toStdString();
    // The program's own texts keep both languages, whatever the locale.
    EXPECT_EQ(text, Utf8("Remove All 删除所有项?"));
    EXPECT_EQ(caption, Utf8("Tips 提示"));
    // No was pressed, so the row is still there.
    EXPECT_EQ(m_window->Logic().Table().RowCount(), 1);

    // The URL box's own menu ("&Undo", "&Copy", ...) and the window's texts.
    const std::unique_ptr<QMenu> menu(m_window->UrlBox()->createStandardContextMenu());
    // Checked first because front() on an empty list is undefined.
    ASSERT_FALSE(menu->actions().isEmpty());
    // Undo is the first entry of Qt's standard edit menu.
    EXPECT_TRUE(menu->actions().front()->text().contains(Utf8("撤消"))) << menu->actions().front()->text().toStdString();
    EXPECT_EQ(m_window->ImportButton()->text(), Utf8("导入列表"));
}

TEST(QtTranslations, NothingIsInstalledForALanguageQtHasNoTextsFor)
{
    // Null also tells the caller that there is nothing to remove later.
    EXPECT_EQ(InstallQtTranslations(QLocale(QLocale::Esperanto)), nullptr);
}

// --- The command line -------------------------------------------------------------------

TEST(StartOptionsTest, OneFileHelpVersionAndWhatIsRefused)
{
    using Action = StartOptions::Action;
    // One command line and what must come of it: the action, the file if there is one, and a part
    // of the message.
    struct Case {
        QStringList arguments;
        Action action;
        std::optional<std::string> file;
        const char* textHas;
    };
    // The first argument is the program's name. A file URL becomes a plain path, with %20 turned
    // into a space. After "--" a leading dash belongs to a file name, and Qt's own "-platform xcb"
    // is not taken for a file.
    const Case cases[] = {
        {{"zarvel"}, Action::ShowWindow, std::nullopt, ""},
        {{"zarvel", "links.txt"}, Action::ShowWindow, "links.txt", ""},
        {{"zarvel", "/tmp/a b/页面.html"}, Action::ShowWindow, "/tmp/a b/页面.html", ""},
        {{"zarvel", "file:///tmp/a%20b/links.txt"}, Action::ShowWindow, "/tmp/a b/links.txt", ""},
        {{"zarvel", "--", "-links.txt"}, Action::ShowWindow, "-links.txt", ""},
        {{"zarvel", "--help"}, Action::ShowHelp, std::nullopt, "Usage: zarvel [FILE]"},
        {{"zarvel", "-platform", "xcb", "--version"}, Action::ShowVersion, std::nullopt, "zarvel 1."},
        {{"zarvel", "a.txt", "b.txt"}, Action::Refuse, std::nullopt, "one file at a time"},
        {{"zarvel", "--frobnicate"}, Action::Refuse, std::nullopt, "frobnicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const StartOptions options = ParseStartOptions(c.arguments);
        EXPECT_EQ(options.action, c.action);
        EXPECT_EQ(options.file, c.file);
        // For a refused option the message has to name the option itself.
        EXPECT_NE(options.text.find(c.textHas), std::string::npos) << options.text;
    }
}

}  // namespace
}  // namespace zarvel::testing
