#include "app/logic/session_keeper.h"

#include <string>
#include <system_error>
#include <utility>

#include "store/session_file.h"

namespace zarvel {

SessionKeeper::SessionKeeper(ResultsTable& table, std::filesystem::path path, MainWindowView& view)
    : m_table(table), m_path(std::move(path)), m_view(view), m_self(std::make_shared<SessionKeeper*>(this))
{
}

SessionKeeper::~SessionKeeper()
{
    if (m_writer)
        m_table.RemoveObserver(this);
    m_writer.reset();  // writes what still waits, then ends its thread
    m_self.reset();
}

SessionLock::State SessionKeeper::TakeLock()
{
    m_lock.emplace(m_path);
    return m_lock->GetState();
}

void SessionKeeper::SetReadOnly()
{
    m_readOnly = true;
    m_lock.reset();
}

namespace {

// Removes the half-written files a writer killed in the middle of a save left beside the
// session ("QANT.ini.tmp-<pid>-<n>"). Only the holder of the lock calls it, so none of them
// belongs to a live writer.
void RemoveLeftoverTemporaryFiles(const std::filesystem::path& path)
{
    const std::string prefix = path.filename().string() + ".tmp-";
    std::error_code error;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().rfind(prefix, 0) == 0 && entry->is_regular_file(error))
            std::filesystem::remove(entry->path(), error);
    }
}

}  // namespace

void SessionKeeper::Start()
{
    if (m_readOnly || m_writer)
        return;
    if (m_lock && m_lock->GetState() == SessionLock::State::Held)
        RemoveLeftoverTemporaryFiles(m_path);
    m_mirror = std::make_unique<SessionRowMirror>(m_table);
    m_submitted = m_mirror->ChangeCount();  // the table is what was just loaded
    std::weak_ptr<SessionKeeper*> self = m_self;
    m_writer = std::make_unique<BackgroundSessionWriter>(
        m_path,
        [this, self](const SessionWriteReport& report) {
            m_view.PostToWindowThread([self, report] {
                if (const auto alive = self.lock())
                    (*alive)->OnWritten(report);
            });
        },
        [this, self] {
            m_view.PostToWindowThread([self] {
                if (const auto alive = self.lock())
                    (*alive)->OnTimer();
            });
        });
    m_table.AddObserver(this);
}

void SessionKeeper::NoteChange()
{
    if (m_timerArmed || !m_writer)
        return;
    m_timerArmed = true;
    m_writer->ArmTimer(m_interval);
}

void SessionKeeper::OnTimer()
{
    m_timerArmed = false;
    Autosave();
}

void SessionKeeper::Autosave()
{
    if (!m_writer)
        return;
    const std::uint64_t changes = m_mirror->ChangeCount();
    if (m_submitted == changes)
        return;
    m_submitted = changes;
    m_writer->Submit(m_mirror->Snapshot(), changes);
}

bool SessionKeeper::SaveNow()
{
    if (m_readOnly)
        return true;
    if (!m_writer)
        return zarvel::SaveSession(m_table, m_path);  // never started: the table as it stands
    const std::uint64_t changes = m_mirror->ChangeCount();
    m_submitted = changes;
    m_writer->Submit(m_mirror->Snapshot(), changes);
    const SessionWriteReport report = m_writer->WaitUntilWritten();
    OnWritten(report);
    return report.written;
}

bool SessionKeeper::SaveNowIfChanged()
{
    if (!m_readOnly && m_writer && m_submitted == m_mirror->ChangeCount()) {
        // Nothing changed since the last save (or the load): once that save is on disk, the
        // file holds the table already, unless another program has touched it since.
        const std::uint64_t changes = *m_submitted;
        const SessionWriteReport report = m_writer->WaitUntilWritten();
        OnWritten(report);
        if (m_submitted == changes && m_writer->FileIsAsLastSeen())
            return true;
    }
    return SaveNow();
}

void SessionKeeper::OnWritten(const SessionWriteReport& report)
{
    if (report.serial <= m_handledSerial)
        return;
    m_handledSerial = report.serial;
    if (!report.written) {
        if (m_submitted == report.changeCount)
            m_submitted.reset();  // written again at the next request, whatever changed
        if (!m_failureShown) {
            m_failureShown = true;
            const std::string problem = "Session not saved 会话未能保存: " + report.error.message() + " (" +
                                        m_path.string() + " keeps the last saved results)";
            m_view.SetStatusText(problem);
            m_view.ShowSaveProblem(problem);
        }
        // Tried again an interval later even if nothing else changes (the disk may have room
        // again by then).
        m_timerArmed = true;
        m_writer->ArmTimer(m_interval);
        return;
    }
    if (std::exchange(m_failureShown, false))
        m_view.ShowSaveProblem("");
    if (!report.keptOutsideFile.empty()) {
        m_view.SetStatusText("Session file changed by another program 会话文件已被其他程序更改: kept as " +
                             report.keptOutsideFile.string());
    } else if (report.fileWasDeleted) {
        m_view.SetStatusText("Session file deleted by another program 会话文件已被删除: written again");
    }
}

}  // namespace zarvel
