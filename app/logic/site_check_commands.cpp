// The whole-site check of the main window: the import menu's "检查网站 Check a Whole Site...",
// Recheck of its table, and the row menu's "Pages Linking Here 引用此链接的页面".

#include <memory>
#include <string>
#include <utility>

#include "app/logic/site_check.h"
#include "app/logic/web_address.h"
#include "app/logic/zarvel_dlg.h"
#include "crawl/site_crawl.h"
#include "sources/url_input_rules.h"

namespace zarvel {

void CZarvelDlg::OnCheckWholeSite()
{
    if (m_bWorkerActive || m_bClosing)
        return;
    std::optional<SiteCheckChoice> choice = m_view.AskForSiteCheck(m_lastSiteCheckChoice);
    if (!choice)
        return;
    const std::optional<std::string> start = CompleteSiteStartUrl(choice->startUrl);
    if (!start) {
        (void)m_view.ShowMessageBox({kInputUrlErrorText, kInputUrlErrorCaption, MessageBoxButtons::Ok,
                                     MessageBoxIcon::Error, MessageBoxAnswer::Ok});
        return;
    }
    choice->startUrl = *start;
    StartSiteCheck(*choice);
}

void CZarvelDlg::StartSiteCheck(const SiteCheckChoice& choice)
{
    if (m_bWorkerActive || m_bClosing)
        return;
    const std::optional<std::string> start = CompleteSiteStartUrl(choice.startUrl);
    if (!start)
        return;
    // As an import does: the site's links replace the table.
    m_listResults.DeleteAllRows();
    auto crawl = std::make_shared<SiteCrawl>(SiteCheckCrawlSettings(choice));
    crawl->AddStart(*start);
    m_siteCheck = SiteCheck{choice, crawl, {}, false};
    m_lastSiteCheckChoice = choice;

    m_task = CheckTask{this, 0, {}};
    m_task.crawl = std::move(crawl);
    m_nResumeRow = 0;
    m_bSelectedOnly = false;
    m_selectedRows.clear();
    m_nContextRow = -1;
    m_bRunFinished = true;
    StartCheckWorker();
}

bool CZarvelDlg::TableIsSiteCheck() const
{
    return m_siteCheck && m_siteCheck->crawl && m_siteCheck->crawl->Count() == m_listResults.RowCount();
}

void CZarvelDlg::RecheckSiteCheck(bool keepChecking)
{
    const SiteCheck& check = *m_siteCheck;
    // A check stopped before its first row (while it read robots.txt and the sitemaps) has
    // nothing to go on with.
    if (!keepChecking || !check.canGoOn || !check.lastEnd.prepared) {
        const SiteCheckChoice choice = check.choice;
        StartSiteCheck(choice);
        return;
    }
    // The rows the stopped run had begun are checked again from the start.
    for (const int row : check.lastEnd.rowsToRedo)
        m_listResults.ClearResultCells(row);
    m_task = CheckTask{this, 0, {}};
    m_task.crawl = check.crawl;
    m_task.crawlPrepared = true;
    m_task.crawlRowsToRedo = check.lastEnd.rowsToRedo;
    m_task.crawlRowsDecided = check.lastEnd.rowsDecided;
    m_nResumeRow = 0;
    m_selectedRows.clear();
    StartCheckWorker();
}

void CZarvelDlg::CrawlRunEnded(const CrawlRunEnd& end)
{
    if (!m_siteCheck || m_siteCheck->crawl != m_task.crawl)
        return;
    m_siteCheck->lastEnd = end;
    m_siteCheck->canGoOn = end.stopped;
}

void CZarvelDlg::ShowPagesLinkingHere()
{
    if (!m_listResults.IsValidRow(m_nContextRow))
        return;
    const RowRecord& record = m_listResults.Record(m_nContextRow);
    if (record.places.empty())
        return;
    PagesLinkingHereRequest request;
    request.link = m_listResults.Cell(m_nContextRow, ResultColumn::Url);
    request.places = record.places;
    request.open = [this](const std::string& page) {
        if (const std::optional<std::string> address = WebAddressToOpen(page))
            m_view.OpenUrl(*address);
    };
    request.copy = [this, places = request.places](const std::vector<int>& chosen) {
        PutTextOnClipboard(m_view, LinkPlacesText(places, chosen));
    };
    m_view.ShowPagesLinkingHere(request);
}

}  // namespace zarvel
