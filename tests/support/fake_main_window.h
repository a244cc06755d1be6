#pragma once
// A scripted main window for driving CZarvelDlg without a display. It is a HeadlessView (the
// test thread is the window thread and runs posted tasks in RunUntil) that also records what
// the logic showed and answers questions, choosers and menus from a script.

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/headless_view.h"

namespace zarvel::testing {

class FakeMainWindow : public HeadlessView {
public:
    // --- Script ---
    // Answers for the next message boxes, in order. A question with no scripted answer gets
    // Cancel (or Ok for an Ok box) and is counted in UnexpectedQuestions().
    void AnswerNext(MessageBoxAnswer answer) { m_answers.push_back(answer); }
    // The file the save chooser returns, and the index of the type chosen with it.
    void SetSaveFileChoice(std::optional<std::string> path, size_t filterIndex = 0)
    {
        m_saveChoice = std::move(path);
        m_saveFilterIndex = filterIndex;
    }
    // The command id the next menus return (0: nothing chosen).
    void SetMenuChoice(int commandId) { m_menuChoice = commandId; }
    // What the whole-site check's dialog returns (nothing: Cancel).
    void SetSiteCheckChoice(std::optional<SiteCheckChoice> choice) { m_siteCheckChoice = std::move(choice); }
    // Runs while the list of pages linking to a link is shown (it may open or copy).
    void OnPagesLinkingHere(std::function<void(const PagesLinkingHereRequest&)> script)
    {
        m_pagesLinkingHereScript = std::move(script);
    }

    // Any thread but the window thread: runs `work` on the window thread (which must be in
    // RunUntil) and waits for it.
    void RunOnWindowThreadAndWait(const std::function<void()>& work);

    // --- Records ---
    [[nodiscard]] const std::vector<std::string>& StatusHistory() const { return m_statusHistory; }
    [[nodiscard]] const std::vector<std::pair<int, int>>& ProgressRanges() const { return m_progressRanges; }
    [[nodiscard]] const std::vector<bool>& EnableCalls() const { return m_enableCalls; }
    [[nodiscard]] const std::vector<MessageBoxRequest>& Questions() const { return m_questions; }
    [[nodiscard]] int UnexpectedQuestions() const { return m_unexpectedQuestions; }
    [[nodiscard]] const std::optional<FileDialogRequest>& LastSaveRequest() const { return m_lastSaveRequest; }
    [[nodiscard]] int ClipboardWrites() const { return m_clipboardWrites; }
    [[nodiscard]] const std::vector<std::string>& OpenedUrls() const { return m_openedUrls; }
    [[nodiscard]] const std::vector<MenuItem>& LastMenu() const { return m_lastMenu; }
    [[nodiscard]] std::optional<MenuPlacement> LastMenuPlacement() const { return m_lastMenuPlacement; }
    [[nodiscard]] int MenusShown() const { return m_menusShown; }
    [[nodiscard]] int CloseCalls() const { return m_closeCalls; }
    // What the whole-site check's dialog showed at first, the last time it opened.
    [[nodiscard]] const std::optional<SiteCheckChoice>& LastSiteCheckShown() const { return m_siteCheckShown; }
    [[nodiscard]] const std::optional<PagesLinkingHereRequest>& LastPagesLinkingHere() const
    {
        return m_pagesLinkingHere;
    }
    void ClearRecords();

    // --- MainWindowView ---
    void SetStatusText(const std::string& text) override;
    void SetProgressRange(int low, int high) override;
    void EnableCommandControls(bool enable) override;
    MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) override;
    [[nodiscard]] std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override;
    [[nodiscard]] std::optional<FileChoice> ChooseSaveFileAndType(const FileDialogRequest& request) override;
    void SetClipboardText(const std::string& text) override;
    void OpenUrl(const std::string& url) override { m_openedUrls.push_back(url); }
    int ShowPopupMenu(const std::vector<MenuItem>& items, MenuPlacement placement) override;
    void CloseWindow() override;
    [[nodiscard]] std::optional<SiteCheckChoice> AskForSiteCheck(const SiteCheckChoice& initial) override
    {
        m_siteCheckShown = initial;
        return m_siteCheckChoice;
    }
    void ShowPagesLinkingHere(const PagesLinkingHereRequest& request) override
    {
        m_pagesLinkingHere = request;
        if (m_pagesLinkingHereScript)
            m_pagesLinkingHereScript(request);
    }

private:
    std::deque<MessageBoxAnswer> m_answers;
    std::optional<std::string> m_saveChoice;
    size_t m_saveFilterIndex = 0;
    int m_menuChoice = 0;
    std::optional<SiteCheckChoice> m_siteCheckChoice;
    std::function<void(const PagesLinkingHereRequest&)> m_pagesLinkingHereScript;
    std::optional<SiteCheckChoice> m_siteCheckShown;
    std::optional<PagesLinkingHereRequest> m_pagesLinkingHere;

    std::vector<std::string> m_statusHistory;
    std::vector<std::pair<int, int>> m_progressRanges;
    std::vector<bool> m_enableCalls;
    std::vector<MessageBoxRequest> m_questions;
    int m_unexpectedQuestions = 0;
    std::optional<FileDialogRequest> m_lastSaveRequest;
    int m_clipboardWrites = 0;
    std::vector<std::string> m_openedUrls;
    std::vector<MenuItem> m_lastMenu;
    std::optional<MenuPlacement> m_lastMenuPlacement;
    int m_menusShown = 0;
    int m_closeCalls = 0;
};

}  // namespace zarvel::testing
