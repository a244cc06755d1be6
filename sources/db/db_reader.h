#pragma once
// Walks the rows of a command. A reader refers to its command without owning it, so it must be
// closed before the command goes away.

namespace zarvel {

class db_command;

class db_reader {
public:
    db_reader() = default;
    db_reader(const db_reader&) = delete;
    db_reader& operator=(const db_reader&) = delete;
    ~db_reader() { close(); }

    // Refers to `command` and counts itself on it. A reader on another command is closed
    // first; on the same command it stays as it is, so the reading goes on where it stands.
    void open(db_command& command);

    // Stops referring to the command; the last reader to close resets the statement.
    void close() noexcept;

    // Steps to the next row: true when there is one, false at the end. Throws "reader is
    // closed" without a command, and SQLite's message when the step fails.
    [[nodiscard]] bool read();

    // Resets the statement to its first row. Throws like read().
    void reset();

    [[nodiscard]] db_command* command() const noexcept { return m_command; }

private:
    db_command* m_command = nullptr;
};

}  // namespace zarvel
