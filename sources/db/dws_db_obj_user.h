#pragma once
// The database object handed out by CDwsDbManager.

#include <memory>
#include <mutex>
#include <string>

#include "sources/db/db_command.h"
#include "sources/db/db_connection.h"
#include "sources/db/db_reader.h"
#include "sources/db/db_transaction.h"
#include "sources/db/dws_db_object.h"

namespace zarvel {

class CDwsDbObjUser final : public CDwsDBObject {
public:
    CDwsDbObjUser();
    CDwsDbObjUser(const CDwsDbObjUser&) = delete;
    CDwsDbObjUser& operator=(const CDwsDbObjUser&) = delete;
    // Closes the reader, frees the command, rolls back an active transaction, closes the connection.
    ~CDwsDbObjUser() override;

    // Opens the object's own connection on `utf8Path`. From then on the execute operations
    // hold `fileLock`, the lock shared by every object on that file. False on failure, with
    // "unable to open database" as the last error.
    [[nodiscard]] bool Open(const std::string& utf8Path, std::mutex& fileLock, DbOpenMode mode);

    bool PrepareW(const std::u16string& sql) override;
    bool Prepare(const std::string& sql) override;
    bool PrepareW(const char16_t* sql) override;
    bool Prepare(const char* sql) override;
    [[nodiscard]] std::string GetLastErrorText() const override;
    void FreeCommand() override;
    bool GetLastInsertId(std::int64_t& id) override;
    bool BindTextW(int index, const std::u16string& text) override;
    bool BindText(int index, const std::string& text) override;
    bool BindBlob(int index, const void* data, int lengthInBytes) override;
    bool BindTextW(int index, const char16_t* text, int lengthInBytes) override;
    bool BindText(int index, const char* text, int length) override;
    bool BindDouble(int index, double value) override;
    bool BindInt64(int index, std::int64_t value) override;
    bool BindInt(int index, int value) override;
    bool BindNull(int index) override;
    bool ExecuteReader() override;
    bool ExecuteNonQuery() override;
    bool ExecuteInt(int& value) override;
    bool ExecuteInt64(std::int64_t& value) override;
    bool ExecuteDouble(double& value) override;
    bool ExecuteString(std::string& value) override;
    bool ExecuteStringW(std::u16string& value) override;
    bool ExecuteBlob(void* buffer, int capacity, int& length) override;
    bool Read(bool& hasRow) override;
    bool ResetReader() override;
    bool CloseReader() override;
    bool GetInt(int column, int& value) override;
    bool GetInt64(int column, std::int64_t& value) override;
    bool GetDouble(int column, double& value) override;
    bool GetString(int column, std::string& value) override;
    bool GetStringW(int column, std::u16string& value) override;
    bool GetBlob(int column, void* buffer, int capacity, int& length) override;
    bool GetColumnName(int column, std::string& name) override;
    bool GetColumnNameW(int column, std::u16string& name) override;
    bool BeginTransaction() override;
    bool CommitTransaction() override;
    bool RollbackTransaction() override;
    [[nodiscard]] sqlite3* GetHandle() const override;

private:
    // Runs `work`, turning a thrown failure into false and its text into the last error.
    template <typename Work>
    bool Guarded(Work&& work);
    // Holds the file's lock, when the object has one, for as long as the result lives.
    [[nodiscard]] std::unique_lock<std::mutex> LockFile() const;
    // Replaces the command with one prepared from the text; throws on failure.
    template <typename Character>
    void PrepareCommand(const Character* sql, int lengthInBytes);
    // The current command, or a "Command is null" failure.
    db_command& CurrentCommand() const;
    // The command of the object's reader after the column check, or a failure.
    db_command& ReaderColumn(int column) const;
    // Steps the command once through a temporary reader and hands the row, if any, to `take`.
    template <typename Take>
    bool ExecuteOnce(bool needsRow, Take&& take);

    // Members are declared so that they go in the safe order: the reader before its command,
    // the command and the transaction before the connection.
    std::string m_lastError;
    std::mutex* m_lock = nullptr;
    db_connection m_connection;
    std::unique_ptr<db_transaction> m_transaction;
    std::unique_ptr<db_command> m_command;
    db_reader m_reader;
};

}  // namespace zarvel
