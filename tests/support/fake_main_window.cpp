/*
 * An override either passes the call on to HeadlessView and notes it, or answers from the script
 * and notes what was asked. The records have no lock, so they belong to the window thread;
 * RunOnWindowThreadAndWait brings work from another thread there by posting it.
 */
#include "support/fake_main_window.h"

#include <future>

namespace zarvel::testing {

void FakeMainWindow::RunOnWindowThreadAndWait(const std::function<void()>& work)
{
    std::promise<void> done;
    // The task may capture by reference because this function waits until set_value() has run.
    // Called on the window thread, it would block the thread that has to run the task.
    PostToWindowThread([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

void FakeMainWindow::ClearRecords()
{
    // The script stays in force: queued answers and the save and menu choices still apply
    // afterwards.
    m_statusHistory.clear();
    m_progressRanges.clear();
    m_enableCalls.clear();
    m_questions.clear();
    m_unexpectedQuestions = 0;
    m_lastSaveRequest.reset();
    m_clipboardWrites = 0;
    m_openedUrls.clear();
    m_lastMenu.clear();
    m_lastMenuPlacement.reset();
    m_menusShown = 0;
}

void FakeMainWindow::SetStatusText(const std::string& text)
{
    HeadlessView::SetStatusText(text);
    m_statusHistory.push_back(text);
}

void FakeMainWindow::SetProgressRange(int low, int high)
{
    HeadlessView::SetProgressRange(low, high);
    m_progressRanges.emplace_back(low, high);
}

void FakeMainWindow::EnableCommandControls(bool enable)
{
    HeadlessView::EnableCommandControls(enable);
    m_enableCalls.push_back(enable);
}

MessageBoxAnswer FakeMainWindow::ShowMessageBox(const MessageBoxRequest& request)
{
    m_questions.push_back(request);
    // An Ok box leaves the queue alone: with one answer queued, an Ok box and then a question get
    // Ok and that answer.
    if (request.buttons == MessageBoxButtons::Ok)
        return MessageBoxAnswer::Ok;
    if (m_answers.empty()) {
        ++m_unexpectedQuestions;
        return MessageBoxAnswer::Cancel;
    }
    const MessageBoxAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::optional<std::string> FakeMainWindow::ChooseSaveFile(const FileDialogRequest& request)
{
    m_lastSaveRequest = request;
    return m_saveChoice;
}

std::optional<FileChoice> FakeMainWindow::ChooseSaveFileAndType(const FileDialogRequest& request)
{
    m_lastSaveRequest = request;
    if (!m_saveChoice)
        return std::nullopt;
    return FileChoice{*m_saveChoice, m_saveFilterIndex};
}

void FakeMainWindow::SetClipboardText(const std::string& text)
{
    HeadlessView::SetClipboardText(text);
    ++m_clipboardWrites;
}

int FakeMainWindow::ShowPopupMenu(const std::vector<MenuItem>& items, MenuPlacement placement)
{
    m_lastMenu = items;
    m_lastMenuPlacement = placement;
    ++m_menusShown;
    return m_menuChoice;
}

void FakeMainWindow::CloseWindow()
{
    HeadlessView::CloseWindow();
    ++m_closeCalls;
}

}  // namespace zarvel::testing
