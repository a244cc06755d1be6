/*
 * Keeps the rows as heap objects in table order and threads them through chains, one by URL and
 * one by host key, whose ends sit in two hash indexes. A change cleans the incoming text to valid
 * UTF-8, updates the row, its position and its chains, and then tells the observers; insertions,
 * removals and resets are also announced beforehand. The lookups hash a key folded in the same
 * way, walk one chain from its head and compare the real text. The selected flags and
 * m_selectedCount move together, which lets the selection calls stop early.
 */
#include "table/results_table.h"

#include <algorithm>
#include <utility>

#include "net/url_text.h"
#include "platform/text.h"

namespace zarvel {

// A row and its places in the two indexes. Each index maps the hash of a key to the chain of
// rows whose key has that hash, in table order, so the chain's first row with the key is the
// first row of the table with it. Rows never change their relative order (rows are only
// inserted and deleted), so a chain stays ordered without being re-sorted.
struct ResultsTable::Row {
    RowCells cells;
    RowRecord record;
    // Equals the row's index in m_rows outside an update; Link orders the chains by it, and the
    // lookups return it without searching the table.
    int position = 0;
    bool selected = false;
    bool hasHostKey = false;  // an empty host key is not indexed: it never matches
    // Both hashes are kept from the time of linking, so that Unlink finds the right chain without
    // reading the cell again.
    std::uint64_t urlHash = 0;
    std::uint64_t hostHash = 0;
    // The neighbours in each chain, null at its ends. They are plain pointers because m_rows owns
    // the rows.
    std::array<Row*, 2> previous{};  // [IndexKind]
    std::array<Row*, 2> next{};
};

namespace {

// These are the adjacent columns 2 to 5, so a single CellsChanged range from Host to Redirection
// covers them.
constexpr std::array kResultCells{ResultColumn::Host, ResultColumn::Code, ResultColumn::Status,
                                  ResultColumn::Redirection};

// FNV-1a over the text with ASCII letters folded, then a final mix so that the low bits,
// which pick an index slot, spread well.
std::uint64_t FoldedHash(std::string_view text) noexcept
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        hash ^= (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
        hash *= 1099511628211ull;
    }
    // Multiplication carries bits only upwards, so the low bits would miss what the high ones
    // gathered; the shifts bring that down to where FlatHashIndex takes its slot number.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

bool IsAscii(std::string_view text) noexcept
{
    // ORing the bytes leaves bit 7 set as soon as one of them is 0x80 or more. Empty text counts
    // as ASCII.
    unsigned char high = 0;
    for (const char c : text)
        high |= static_cast<unsigned char>(c);  // a plain loop the compiler vectorises
    return high < 0x80;
}

std::string ValidText(std::string text)
{
    if (IsAscii(text) || IsValidUtf8(text))
        return text;
    return ToValidUtf8(text);
}

// Lookup keys are made valid the same way the stored cells were, so that a URL finds the row
// that was stored from it.
std::string_view ValidKey(std::string_view text, std::string& storage)
{
    if (IsAscii(text) || IsValidUtf8(text))
        return text;
    // Here the result points into `storage`, so the caller must keep that string alive as long as
    // the key; in the case above it points into the caller's own text and nothing is copied.
    storage = ToValidUtf8(text);
    return storage;
}

// Takes an int because IndexKind is private to ResultsTable and cannot be named by a free
// function.
size_t KindIndex(int kind)
{
    return static_cast<size_t>(kind);
}

}  // namespace

// Drops what the last check found, keeping the history; true when a verdict was shown.
bool ResultsTable::ForgetVerdict(Row& row)
{
    // Read before the reset wipes it. Dropped host findings alone do not count, since no column
    // shows them.
    const bool shown = row.record.verdict.verdictClass != VerdictClass::None || !row.record.verdict.detail.empty();
    row.record.verdict = {};
    row.record.host = {};
    return shown;
}

// Constructor and destructor are defined here, where Row is complete: destroying the unique_ptr
// elements of m_rows needs the full type.
ResultsTable::ResultsTable() = default;
ResultsTable::~ResultsTable() = default;

void ResultsTable::AddObserver(ResultsTableObserver* observer)
{
    // Null is ignored, and a second registration too, or the observer would hear each change
    // twice. The table does not own observers, so one must be removed before it is destroyed.
    if (observer != nullptr && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void ResultsTable::RemoveObserver(ResultsTableObserver* observer)
{
    std::erase(m_observers, observer);
}

template <typename Notify>
void ResultsTable::NotifyAll(Notify&& notify)
{
    // Walks the list itself, so an observer must not add or remove observers while it is being
    // told.
    for (ResultsTableObserver* observer : m_observers)
        notify(*observer);
}

const std::string& ResultsTable::Cell(int row, ResultColumn column) const
{
    static const std::string kEmpty;
    const Row* record = RowAt(row);
    if (record == nullptr || ColumnIndex(column) < 0 || ColumnIndex(column) >= kShownColumnCount)
        return kEmpty;
    // Detail is index 8, one past the end of the cells array, so it has to be answered before the
    // array is indexed. The returned reference points into the row and must not be kept across
    // changes to it.
    if (column == ResultColumn::Detail)
        return record->record.verdict.detail;
    return record->cells[static_cast<size_t>(column)];
}

const RowRecord& ResultsTable::Record(int row) const
{
    static const RowRecord kEmpty;
    const Row* record = RowAt(row);
    return record != nullptr ? record->record : kEmpty;
}

bool ResultsTable::SetRecord(int row, RowRecord record)
{
    Row* found = RowAt(row);
    if (found == nullptr)
        return false;
    // The detail text is cleaned like a cell because Cell hands it out as one.
    record.verdict.detail = ValidText(std::move(record.verdict.detail));
    found->record = std::move(record);
    // Always told: besides the Detail cell, the history that the session keeps may have changed.
    NotifyAll([&](ResultsTableObserver& o) { o.CellsChanged(row, row, ResultColumn::Detail, ResultColumn::Detail); });
    return true;
}

RowCells ResultsTable::RowText(int row) const
{
    const Row* record = RowAt(row);
    return record != nullptr ? record->cells : RowCells{};
}

bool ResultsTable::SetCell(int row, ResultColumn column, std::string text)
{
    Row* record = RowAt(row);
    // The bound is kResultColumnCount, not kShownColumnCount, so Detail is refused here; its text
    // changes through the record.
    if (record == nullptr || ColumnIndex(column) < 0 || ColumnIndex(column) >= kResultColumnCount)
        return false;
    std::string& cell = record->cells[static_cast<size_t>(column)];
    text = ValidText(std::move(text));
    // Compared after cleaning and byte for byte. An equal text succeeds without a notification,
    // and for Url it leaves the verdict and history in place; a change in letter case alone counts
    // as a new link.
    if (cell == text)
        return true;
    if (column == ResultColumn::Url) {
        // Unindexing needs the old hashes and neighbours, which IndexRow overwrites, and IndexRow
        // reads the new text, so the three steps must stay in this order.
        UnindexRow(*record);
        cell = std::move(text);
        IndexRow(*record);
        // Another link: its verdict and history are not this one's.
        const bool hadDetail = !record->record.verdict.detail.empty();
        record->record = {};
        if (hadDetail)
            NotifyAll([&](ResultsTableObserver& o) { o.CellsChanged(row, row, ResultColumn::Detail, ResultColumn::Detail); });
    } else {
        cell = std::move(text);
    }
    NotifyAll([&](ResultsTableObserver& o) { o.CellsChanged(row, row, column, column); });
    return true;
}

void ResultsTable::Link(Row& row, IndexKind kind)
{
    const int k = static_cast<int>(kind);
    const std::uint64_t hash = kind == IndexKind::Url ? row.urlHash : row.hostHash;
    Chain& chain = Index(kind).FindOrInsert(hash);
    // The neighbours are reset first, since a row whose Url changed may come from another chain.
    row.previous[KindIndex(k)] = nullptr;
    row.next[KindIndex(k)] = nullptr;
    if (chain.head == nullptr) {
        chain.head = chain.tail = &row;
        return;
    }
    if (chain.tail->position < row.position) {  // appending: the usual case
        row.previous[KindIndex(k)] = chain.tail;
        chain.tail->next[KindIndex(k)] = &row;
        chain.tail = &row;
        return;
    }
    // Reached when the tail lies behind the new row, so the walk stops at the tail at the latest
    // and needs no null test. With chain rows at 2, 6 and 10 and a new row at 5, it stops at 6 and
    // links the new row between 2 and 6.
    Row* after = chain.head;
    while (after->position < row.position)
        after = after->next[KindIndex(k)];
    Row* before = after->previous[KindIndex(k)];
    row.previous[KindIndex(k)] = before;
    row.next[KindIndex(k)] = after;
    after->previous[KindIndex(k)] = &row;
    if (before != nullptr)
        before->next[KindIndex(k)] = &row;
    else
        chain.head = &row;
}

void ResultsTable::Unlink(Row& row, IndexKind kind)
{
    // The row must be linked in this chain: one without neighbours is taken for the chain's only
    // member, and head and tail both become null.
    const size_t k = KindIndex(static_cast<int>(kind));
    const std::uint64_t hash = kind == IndexKind::Url ? row.urlHash : row.hostHash;
    Chain* found = Index(kind).Find(hash);
    if (found == nullptr)
        return;
    Chain& chain = *found;
    Row* before = row.previous[k];
    Row* after = row.next[k];
    if (before != nullptr)
        before->next[k] = after;
    else
        chain.head = after;
    if (after != nullptr)
        after->previous[k] = before;
    else
        chain.tail = before;
    row.previous[k] = row.next[k] = nullptr;
    // An empty chain gives its slot back, so the index does not fill up with hashes of deleted
    // rows. `chain` must not be used after this, as Erase may move other slots into its place.
    if (chain.head == nullptr)
        Index(kind).Erase(hash);
}

void ResultsTable::IndexRow(Row& row)
{
    // The row must be in no chain yet and have its final position, because Link sorts by it.
    const std::string& url = row.cells[static_cast<size_t>(ResultColumn::Url)];
    row.urlHash = FoldedHash(url);
    Link(row, IndexKind::Url);
    // The host key as written; the hash folds its letters, which makes it the same-host key.
    const std::string hostKey = ExtractHostKey(url);
    // Remembered so that UnindexRow touches the host chain only if the row was put into one.
    row.hasHostKey = !hostKey.empty();
    if (row.hasHostKey) {
        row.hostHash = FoldedHash(hostKey);
        Link(row, IndexKind::Host);
    }
}

void ResultsTable::UnindexRow(Row& row)
{
    Unlink(row, IndexKind::Url);
    if (row.hasHostKey)
        Unlink(row, IndexKind::Host);
    row.hasHostKey = false;
}

void ResultsTable::RenumberPositionsFrom(int first)
{
    for (size_t i = static_cast<size_t>(std::max(first, 0)); i < m_rows.size(); ++i)
        m_rows[i]->position = static_cast<int>(i);
}

int ResultsTable::InsertRow(int position, RowCells cells)
{
    // In a table of 3 rows, position 9 becomes 3 and -1 becomes 0; observers and the caller get
    // the clamped value.
    position = std::clamp(position, 0, RowCount());
    auto row = std::make_unique<Row>();
    for (size_t c = 0; c < cells.size(); ++c)
        row->cells[c] = ValidText(std::move(cells[c]));
    row->position = position;
    // Stays valid after the move below: only the pointer goes into the vector, not the Row it
    // points to.
    Row& record = *row;

    NotifyAll([&](ResultsTableObserver& o) { o.RowsAboutToBeInserted(position, position); });
    m_rows.insert(m_rows.begin() + position, std::move(row));
    // The new row already has its number, so an append renumbers nothing and costs the same at any
    // table size.
    if (position + 1 < RowCount())
        RenumberPositionsFrom(position + 1);
    // Must follow the renumbering. Before it, the new row and the one it pushed down share a
    // position, and Link could not order them.
    IndexRow(record);
    NotifyAll([&](ResultsTableObserver& o) { o.RowsInserted(position, position); });
    return position;
}

void ResultsTable::EraseRange(int first, int last)
{
    for (int r = first; r <= last; ++r) {
        Row& row = *m_rows[static_cast<size_t>(r)];
        // Done while all rows of the range still exist, since unlinking writes to the neighbours,
        // which may be in the range too. The callers check the range and send the notifications.
        UnindexRow(row);
        if (row.selected)
            --m_selectedCount;
    }
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    RenumberPositionsFrom(first);
}

bool ResultsTable::DeleteRow(int row)
{
    if (!IsValidRow(row))
        return false;
    NotifyAll([&](ResultsTableObserver& o) { o.RowsAboutToBeRemoved(row, row); });
    EraseRange(row, row);
    NotifyAll([&](ResultsTableObserver& o) { o.RowsRemoved(row, row); });
    return true;
}

void ResultsTable::ClearEverything()
{
    // The indexes hold plain pointers into the rows, so they are emptied together with them; this
    // also saves unlinking row by row.
    m_urlIndex.Clear();
    m_hostIndex.Clear();
    m_rows.clear();
    m_selectedCount = 0;
}

void ResultsTable::DeleteAllRows()
{
    if (m_rows.empty())
        return;
    // Taken before the clearing, after which RowCount() is 0 and the range for the second
    // notification would be lost.
    const int last = RowCount() - 1;
    NotifyAll([&](ResultsTableObserver& o) { o.RowsAboutToBeRemoved(0, last); });
    ClearEverything();
    NotifyAll([&](ResultsTableObserver& o) { o.RowsRemoved(0, last); });
}

int ResultsTable::DeleteSelectedRows()
{
    if (m_selectedCount == 0)
        return -1;
    std::vector<std::pair<int, int>> ranges;
    for (int r = 0; r < RowCount(); ++r) {
        if (!m_rows[static_cast<size_t>(r)]->selected)
            continue;
        // Joins neighbouring rows into one stretch: selected rows 2, 3, 4 and 7 give (2, 4) and
        // (7, 7).
        if (!ranges.empty() && ranges.back().second == r - 1)
            ranges.back().second = r;
        else
            ranges.emplace_back(r, r);
    }
    // Rows before this one all stay, so the returned index is the row that moved up into the gap,
    // or RowCount() if nothing followed.
    const int firstDeleted = ranges.front().first;

    // A few stretches go one by one, from the back so that the indices stay right; the view
    // keeps its place. Many stretches go in one pass, which the view sees as a reset.
    constexpr size_t kMostStretchesOneByOne = 16;
    if (ranges.size() <= kMostStretchesOneByOne) {
        // With (2, 4) and (7, 7), row 7 goes first and leaves 2 to 4 where they were; each pair of
        // notifications then fits the table as the observers know it.
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            // Plain variables: clang 14 cannot capture structured bindings in a lambda.
            const int first = it->first;
            const int last = it->second;
            NotifyAll([&](ResultsTableObserver& o) { o.RowsAboutToBeRemoved(first, last); });
            EraseRange(first, last);
            NotifyAll([&](ResultsTableObserver& o) { o.RowsRemoved(first, last); });
        }
        return firstDeleted;
    }

    NotifyAll([](ResultsTableObserver& o) { o.TableAboutToBeReset(); });
    size_t kept = 0;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r]->selected) {
            // Before the reset, as the neighbours must be joined while the row's links can still
            // be read. Unlink does not look at positions, so the renumbering going on in this loop
            // does not disturb it.
            UnindexRow(*m_rows[r]);
            m_rows[r].reset();
            continue;
        }
        // Closes the gaps in place: if rows 1 and 3 of five go, rows 0, 2 and 4 become 0, 1 and 2.
        // Their order stays the same, so the chains need no sorting.
        m_rows[r]->position = static_cast<int>(kept);
        if (kept != r)
            m_rows[kept] = std::move(m_rows[r]);
        ++kept;
    }
    // The slots from `kept` on hold only null pointers by now, left by the moves and resets.
    m_rows.resize(kept);
    m_selectedCount = 0;
    NotifyAll([](ResultsTableObserver& o) { o.TableReset(); });
    return firstDeleted;
}

void ResultsTable::ReplaceAllRows(std::vector<RowCells> rows, std::vector<RowRecord> records)
{
    NotifyAll([](ResultsTableObserver& o) { o.TableAboutToBeReset(); });
    ClearEverything();
    m_rows.reserve(rows.size());
    // Records are matched to rows by index, so a list of another length is ignored as a whole and
    // the rows start with empty records.
    const bool withRecords = records.size() == rows.size();
    for (size_t index = 0; index < rows.size(); ++index) {
        RowCells& cells = rows[index];
        auto row = std::make_unique<Row>();
        for (size_t c = 0; c < cells.size(); ++c)
            row->cells[c] = ValidText(std::move(cells[c]));
        if (withRecords) {
            row->record = std::move(records[index]);
            row->record.verdict.detail = ValidText(std::move(row->record.verdict.detail));
        }
        // The count before the push is the new row's index. Rows arrive in ascending order, so
        // Link takes its append branch each time.
        row->position = RowCount();
        Row& record = *row;
        m_rows.push_back(std::move(row));
        IndexRow(record);
    }
    NotifyAll([](ResultsTableObserver& o) { o.TableReset(); });
}

void ResultsTable::ClearResultCells(int row)
{
    Row* record = RowAt(row);
    if (record == nullptr)
        return;
    bool changed = false;
    for (const ResultColumn column : kResultCells) {
        std::string& cell = record->cells[static_cast<size_t>(column)];
        changed = changed || !cell.empty();
        cell.clear();
    }
    if (changed)
        NotifyAll([&](ResultsTableObserver& o) {
            o.CellsChanged(row, row, ResultColumn::Host, ResultColumn::Redirection);
        });
    // Told separately, because Title and Referer lie between Redirection and Detail and have not
    // changed.
    if (ForgetVerdict(*record))
        NotifyAll([&](ResultsTableObserver& o) { o.CellsChanged(row, row, ResultColumn::Detail, ResultColumn::Detail); });
}

void ResultsTable::ClearResultCellsFrom(int first, bool selectedOnly)
{
    int firstChanged = -1;
    int lastChanged = -1;
    int firstDetail = -1;
    int lastDetail = -1;
    for (int r = std::max(first, 0); r < RowCount(); ++r) {
        Row& row = *m_rows[static_cast<size_t>(r)];
        if (selectedOnly && !row.selected)
            continue;
        bool changed = false;
        for (const ResultColumn column : kResultCells) {
            std::string& cell = row.cells[static_cast<size_t>(column)];
            changed = changed || !cell.empty();
            cell.clear();
        }
        // The changes are gathered into one range: if rows 3 and 8 changed, 3 to 8 is reported,
        // untouched rows between them included. Detail has its own range, as a row may lose a
        // verdict without losing cell text, or the other way round.
        if (changed) {
            if (firstChanged < 0)
                firstChanged = r;
            lastChanged = r;
        }
        if (ForgetVerdict(row)) {
            if (firstDetail < 0)
                firstDetail = r;
            lastDetail = r;
        }
    }
    if (firstChanged >= 0)
        NotifyAll([&](ResultsTableObserver& o) {
            o.CellsChanged(firstChanged, lastChanged, ResultColumn::Host, ResultColumn::Redirection);
        });
    if (firstDetail >= 0)
        NotifyAll([&](ResultsTableObserver& o) {
            o.CellsChanged(firstDetail, lastDetail, ResultColumn::Detail, ResultColumn::Detail);
        });
}

void ResultsTable::RenumberIds(int first)
{
    int firstChanged = -1;
    int lastChanged = -1;
    for (int r = std::max(first, 0); r < RowCount(); ++r) {
        std::string id = std::to_string(r + 1);
        std::string& cell = m_rows[static_cast<size_t>(r)]->cells[static_cast<size_t>(ResultColumn::Id)];
        // Ids that are already right are passed over, so a table in order raises no notification.
        if (cell == id)
            continue;
        cell = std::move(id);
        if (firstChanged < 0)
            firstChanged = r;
        lastChanged = r;
    }
    if (firstChanged >= 0)
        NotifyAll([&](ResultsTableObserver& o) {
            o.CellsChanged(firstChanged, lastChanged, ResultColumn::Id, ResultColumn::Id);
        });
}

bool ResultsTable::IsSelected(int row) const
{
    const Row* record = RowAt(row);
    return record != nullptr && record->selected;
}

void ResultsTable::SetSelected(int row, bool selected)
{
    Row* record = RowAt(row);
    if (record == nullptr || record->selected == selected)
        return;
    record->selected = selected;
    // The count must follow each flag, since other selection calls trust it instead of scanning.
    m_selectedCount += selected ? 1 : -1;
    NotifyAll([&](ResultsTableObserver& o) { o.SelectionChanged(row, row); });
}

void ResultsTable::SetAllSelected(bool selected)
{
    // The count alone shows that nothing would change, also for an empty table. Past this point at
    // least one flag flips, so the range reported below is a real one.
    if (m_selectedCount == (selected ? RowCount() : 0))
        return;
    int firstChanged = -1;
    int lastChanged = -1;
    for (int r = 0; r < RowCount(); ++r) {
        Row& row = *m_rows[static_cast<size_t>(r)];
        if (row.selected == selected)
            continue;
        row.selected = selected;
        if (firstChanged < 0)
            firstChanged = r;
        lastChanged = r;
    }
    m_selectedCount = selected ? RowCount() : 0;
    NotifyAll([&](ResultsTableObserver& o) { o.SelectionChanged(firstChanged, lastChanged); });
}

void ResultsTable::InvertSelection()
{
    if (m_rows.empty())
        return;
    for (auto& row : m_rows)
        row->selected = !row->selected;
    // With 3 of 10 rows selected, 7 are selected afterwards. Every flag flips, so the whole table
    // is reported.
    m_selectedCount = RowCount() - m_selectedCount;
    const int last = RowCount() - 1;
    NotifyAll([&](ResultsTableObserver& o) { o.SelectionChanged(0, last); });
}

int ResultsTable::FirstSelectedRow(int from) const
{
    if (m_selectedCount == 0)
        return -1;
    for (int r = std::max(from, 0); r < RowCount(); ++r)
        if (m_rows[static_cast<size_t>(r)]->selected)
            return r;
    return -1;
}

std::vector<int> ResultsTable::SelectedRows(int from) const
{
    // The indices are a snapshot: inserting or deleting rows afterwards does not adjust them.
    std::vector<int> rows;
    if (m_selectedCount == 0)
        return rows;
    for (int r = std::max(from, 0); r < RowCount(); ++r)
        if (m_rows[static_cast<size_t>(r)]->selected)
            rows.push_back(r);
    return rows;
}

int ResultsTable::FindRowByUrl(std::optional<std::string_view> url) const
{
    if (!url || m_rows.empty())
        return -1;
    std::string storage;
    const std::string_view key = ValidKey(*url, storage);
    const Chain* chain = m_urlIndex.Find(FoldedHash(key));
    if (chain == nullptr)
        return -1;
    const size_t k = KindIndex(static_cast<int>(IndexKind::Url));
    // Different URLs may share a hash and so a chain, which is why the text is compared as well.
    for (const Row* row = chain->head; row != nullptr; row = row->next[k])
        if (EqualsIgnoreAsciiCase(row->cells[static_cast<size_t>(ResultColumn::Url)], key))
            return row->position;
    return -1;
}

int ResultsTable::FindRowWithSameHost(std::optional<std::string_view> url, int limit) const
{
    if (!url || m_rows.empty() || limit <= 0)
        return -1;
    std::string storage;
    // Two URLs have the same host when their host keys are equal, ASCII letters folded.
    const std::string key = ExtractHostKey(ValidKey(*url, storage));
    if (key.empty())
        return -1;
    const Chain* chain = m_hostIndex.Find(FoldedHash(key));
    if (chain == nullptr)
        return -1;
    const size_t k = KindIndex(static_cast<int>(IndexKind::Host));
    for (const Row* row = chain->head; row != nullptr; row = row->next[k]) {
        // With chain rows at 4 and 12 and a limit of 10, row 4 may match and row 12 ends the
        // search. Passing a row's own index as the limit looks only at the rows above it.
        if (row->position >= limit)
            return -1;  // the chain is in table order: no earlier row is left
        // The row keeps only the hash of its host key, so the key is extracted again from the Url
        // cell to rule out a collision.
        if (EqualsIgnoreAsciiCase(ExtractHostKey(row->cells[static_cast<size_t>(ResultColumn::Url)]), key))
            return row->position;
    }
    return -1;
}

}  // namespace zarvel
