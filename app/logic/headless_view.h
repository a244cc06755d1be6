#pragma once
// A main window without a screen, for the command line and the tests. It keeps what the logic
// shows (status line, progress bar, whether the command controls are enabled, the clipboard)
// and answers every question with its default button; file choosers, the URL dialog and menus
// choose nothing.
//
// Its window thread is the thread that calls RunUntil: posted tasks wait in a queue until that
// thread runs them, exactly as a GUI event loop would. A program without a GUI therefore:
//
//     HeadlessView view;                       // on the main thread, which is the window thread
//     CZarvelDlg dlg(view, std::make_unique<CCheckUrlProbe>(), std::nullopt);  // no session file
//     for (...) dlg.OnAddLink(&entry);          // or dlg.Table().AppendRow(...)
//     dlg.StartCheckAfterImport();
//     view.RunUntil([&] { return dlg.IsIdle(); });
//     ... read dlg.Table() ...
//
// and may watch rows as they finish with a ResultsTableObserver on dlg.Table() (its calls
// come on the window thread, inside RunUntil). To stop early (Ctrl-C), post dlg.OnExit() from
// the signal-watching thread and run until view.IsClosed().

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/logic/main_window_view.h"

namespace zarvel {

class HeadlessView : public MainWindowView {
public:
    HeadlessView() = default;
    HeadlessView(const HeadlessView&) = delete;
    HeadlessView& operator=(const HeadlessView&) = delete;

    void SetStatusText(const std::string& text) override { m_statusText = text; }
    void ShowSaveProblem(const std::string& text) override { m_saveProblem = text; }
    void SetProgressRange(int low, int high) override;
    void SetProgressPosition(int position) override { m_progressPosition = position; }
    void EnableCommandControls(bool enable) override { m_commandControlsEnabled = enable; }
    [[nodiscard]] std::string UrlBoxText() override { return m_urlBoxText; }
    void SetUrlBoxText(const std::string& text) override { m_urlBoxText = text; }
    MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) override { return request.defaultButton; }
    [[nodiscard]] std::optional<std::string> ChooseSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    [[nodiscard]] std::optional<std::string> ChooseOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    [[nodiscard]] std::optional<std::string> AskForPageUrl() override { return std::nullopt; }
    void SetClipboardText(const std::string& text) override { m_clipboardText = text; }
    void OpenUrl(const std::string&) override {}
    int ShowPopupMenu(const std::vector<MenuItem>&, MenuPlacement) override { return 0; }
    void PostToWindowThread(std::function<void()> task) override;
    void CloseWindow() override { m_closed = true; }

    // Runs posted tasks on the calling thread until `done()` holds (checked before the first
    // task and after each) or `timeout`, when given, passes. True when `done()` holds.
    bool RunUntil(const std::function<bool()>& done,
                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Runs the tasks posted so far and returns.
    void RunPending();
    // Any thread: lets RunUntil check its condition again (for conditions that change on other
    // threads without a task being posted).
    void Wake();

    [[nodiscard]] const std::string& StatusText() const noexcept { return m_statusText; }
    [[nodiscard]] const std::string& SaveProblem() const noexcept { return m_saveProblem; }
    [[nodiscard]] int ProgressLow() const noexcept { return m_progressLow; }
    [[nodiscard]] int ProgressHigh() const noexcept { return m_progressHigh; }
    [[nodiscard]] int ProgressPosition() const noexcept { return m_progressPosition; }
    [[nodiscard]] bool CommandControlsEnabled() const noexcept { return m_commandControlsEnabled; }
    [[nodiscard]] const std::string& ClipboardText() const noexcept { return m_clipboardText; }
    [[nodiscard]] bool IsClosed() const noexcept { return m_closed; }

private:
    std::string m_statusText;
    std::string m_saveProblem;
    int m_progressLow = 0;
    int m_progressHigh = 0;
    int m_progressPosition = 0;
    bool m_commandControlsEnabled = true;
    std::string m_urlBoxText;
    std::string m_clipboardText;
    bool m_closed = false;

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<std::function<void()>> m_queue;
    unsigned m_wakeCount = 0;
};

}  // namespace zarvel
