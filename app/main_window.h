#pragma once
// The main window: the URL box, the command buttons, the results list, the progress bar, the
// status line and the "Powered By" link, laid out in dialog units and anchored for resizing.

#include <QDialog>

#include "app/anchor_layout.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace zarvel {

class CHyperLink;

class MainWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Velmora";
    static constexpr const char* kAboutItemText = "About QANT(&A)...";
    static constexpr const char* kMakerHomePage = "https://korvath.example/";

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QLineEdit* UrlBox() const { return m_urlEdit; }
    QTableView* ResultsList() const { return m_listResults; }
    QProgressBar* Progress() const { return m_progress; }
    QLabel* StatusLine() const { return m_status; }
    CHyperLink* Link() const { return m_link; }

    // Shows the About box.
    void ShowAbout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    void SetUpLink();
    void AnchorControls();

    QLineEdit* m_urlEdit = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_recheckButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QTableView* m_listResults = nullptr;
    QLabel* m_urlLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    CHyperLink* m_link = nullptr;
    QLabel* m_status = nullptr;
    AnchorLayout m_anchors;
};

}  // namespace zarvel
