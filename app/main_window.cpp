#include "app/main_window.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSizeGrip>
#include <QTableView>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/dialog_units.h"
#include "app/hyperlink.h"
#include "app/label_tip_delegate.h"

namespace zarvel {

namespace {

QPushButton* MakeButton(const char* text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(AppIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    CreateControls();
    const DialogUnits units(font());
    resize(units.X(320), units.Y(200));
    setSizeGripEnabled(true);
    SetUpLink();
    // The window may grow but never become smaller than it starts.
    setMinimumSize(size());
    AnchorControls();

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &MainWindow::ShowAbout);
    m_urlEdit->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls()
{
    const DialogUnits units(font());

    // Created in tab order.
    m_urlEdit = new QLineEdit(this);
    m_urlEdit->setObjectName(QStringLiteral("urlBox"));
    m_urlEdit->setGeometry(units.Rect(23, 4, 257, 14));

    m_addButton = MakeButton("添加检查", "addButton", this);
    m_addButton->setGeometry(units.Rect(283, 4, 34, 14));
    m_addButton->setDefault(true);

    m_importButton = MakeButton("导入列表", "importButton", this);
    m_importButton->setGeometry(units.Rect(94, 26, 34, 14));
    m_exportButton = MakeButton("导出结果", "exportButton", this);
    m_exportButton->setGeometry(units.Rect(132, 26, 34, 14));
    m_recheckButton = MakeButton("重新检查", "recheckButton", this);
    m_recheckButton->setGeometry(units.Rect(170, 26, 34, 14));
    m_clearButton = MakeButton("清除结果", "clearButton", this);
    m_clearButton->setGeometry(units.Rect(208, 26, 34, 14));
    m_stopButton = MakeButton("停止检查", "stopButton", this);
    m_stopButton->setGeometry(units.Rect(245, 26, 34, 14));
    m_exitButton = MakeButton("退出", "exitButton", this);
    m_exitButton->setGeometry(units.Rect(283, 26, 34, 14));

    m_listResults = new QTableView(this);
    m_listResults->setObjectName(QStringLiteral("resultsList"));
    m_listResults->setGeometry(units.Rect(0, 46, 320, 136));
    m_listResults->setShowGrid(true);
    m_listResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listResults->setWordWrap(false);
    m_listResults->setTextElideMode(Qt::ElideRight);
    m_listResults->setCornerButtonEnabled(false);
    m_listResults->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listResults->setItemDelegate(new LabelTipDelegate(m_listResults));
    m_listResults->verticalHeader()->hide();
    // Every row has the same height, so a long list costs nothing to lay out.
    m_listResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_listResults->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_listResults->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_listResults->horizontalHeader()->setHighlightSections(false);
    m_listResults->horizontalHeader()->setStretchLastSection(false);

    m_urlLabel = new QLabel(QStringLiteral("网址"), this);
    m_urlLabel->setObjectName(QStringLiteral("urlLabel"));
    m_urlLabel->setGeometry(units.Rect(4, 7, 15, 8));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setGeometry(units.Rect(4, 26, 86, 14));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    m_link = new CHyperLink(QStringLiteral("Powered By Korvath Studio"), this);
    m_link->setObjectName(QStringLiteral("poweredByLink"));
    m_link->setGeometry(units.Rect(234, 187, 86, 8));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setGeometry(units.Rect(4, 185, 224, 12));

    QWidget::setTabOrder(m_urlEdit, m_addButton);
    QWidget::setTabOrder(m_addButton, m_importButton);
    QWidget::setTabOrder(m_importButton, m_exportButton);
    QWidget::setTabOrder(m_exportButton, m_recheckButton);
    QWidget::setTabOrder(m_recheckButton, m_clearButton);
    QWidget::setTabOrder(m_clearButton, m_stopButton);
    QWidget::setTabOrder(m_stopButton, m_exitButton);
    QWidget::setTabOrder(m_exitButton, m_listResults);
}

void MainWindow::SetUpLink()
{
    // The link's text is sized to fit from its right end, which stays clear of the size grip,
    // so the whole text shows in the bottom-right corner whatever the font.
    const QSizeGrip* grip = findChild<QSizeGrip*>();
    const int gripWidth = grip != nullptr ? grip->sizeHint().width() : 0;
    QRect box = m_link->geometry();
    box.setRight(std::min(box.right(), width() - 1 - gripWidth));
    m_link->setGeometry(box);
    m_link->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_link->SetTarget(QString::fromUtf8(kMakerHomePage));
    // Blue whether visited or not, red under the mouse, always underlined.
    m_link->SetColors(0xEE0000u, 0xEE0000u, 255u);
    m_link->SetUnderlineMode(CHyperLink::kUnderlineAlways);

    // A font wider than the layout was drawn for would push the link over the status line:
    // the status line then ends where the gap before the link begins.
    const DialogUnits units(font());
    QRect status = m_status->geometry();
    status.setRight(std::min(status.right(), m_link->geometry().left() - units.X(6) - 1));
    m_status->setGeometry(status);
}

void MainWindow::AnchorControls()
{
    m_anchors.SetBaseSize(size());
    m_anchors.Add(m_urlEdit, kAnchorTopLeft, kAnchorTopRight);
    for (QPushButton* button : {m_addButton, m_stopButton, m_exitButton, m_clearButton,
                                m_recheckButton, m_exportButton, m_importButton}) {
        m_anchors.Add(button, kAnchorTopRight);
    }
    m_anchors.Add(m_listResults, kAnchorTopLeft, kAnchorBottomRight);
    m_anchors.Add(m_link, kAnchorBottomRight);
    m_anchors.Add(m_status, kAnchorBottomLeft, kAnchorBottomRight);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_anchors.Apply(size());
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The list has a menu of its own; everywhere else the window offers its About box.
    QMenu menu(this);
    QAction* about = menu.addAction(QString::fromUtf8(kAboutItemText));
    connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);
    menu.exec(event->globalPos());
}

void MainWindow::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}

}  // namespace zarvel
