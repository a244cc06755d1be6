#pragma once
// A database object: one connection to a SQLite file, one current prepared statement (the
// command), one reader over the command's rows and one transaction.
//
// Every operation reports failure as a false result and keeps the failure's text for
// GetLastErrorText (a success leaves the previous text), except the two PrepareW operations,
// which throw database_error.
//
// Calling order: close the reader before the command is replaced (Prepare, PrepareW) and free
// the command before the object is released. FreeCommand closes a reader still open on the
// command, so a reader never outlives its command.

#include <cstdint>
#include <string>

struct sqlite3;

namespace zarvel {

class CDwsDBObject {
public:
    virtual ~CDwsDBObject() = default;

    // Each prepares a new command in place of the current one; on failure the object has no
    // command. The W forms take UTF-16 and throw database_error on failure instead of returning
    // false. The pointer forms read the text up to its zero character.
    virtual bool PrepareW(const std::u16string& sql) = 0;
    virtual bool Prepare(const std::string& sql) = 0;
    virtual bool PrepareW(const char16_t* sql) = 0;
    virtual bool Prepare(const char* sql) = 0;
    [[nodiscard]] virtual std::string GetLastErrorText() const = 0;
    // Finalizes and frees the current command; the reader, if open on it, is closed first.
    virtual void FreeCommand() = 0;
    virtual bool GetLastInsertId(std::int64_t& id) = 0;

    // Parameters count from 1. SQLite keeps its own copy of every value bound.
    virtual bool BindTextW(int index, const std::u16string& text) = 0;
    virtual bool BindText(int index, const std::string& text) = 0;
    virtual bool BindBlob(int index, const void* data, int lengthInBytes) = 0;
    virtual bool BindTextW(int index, const char16_t* text, int lengthInBytes) = 0;
    // Binds the text up to its zero byte; `length` is not used.
    virtual bool BindText(int index, const char* text, int length) = 0;
    virtual bool BindDouble(int index, double value) = 0;
    virtual bool BindInt64(int index, std::int64_t value) = 0;
    virtual bool BindInt(int index, int value) = 0;
    virtual bool BindNull(int index) = 0;

    // Opens the object's reader on the current command. The statement is not reset: a second
    // call goes on from the row where the reading stands.
    virtual bool ExecuteReader() = 0;
    // Each steps the command once; the typed ones read column 0 of the row, and fail with
    // "nothing to read" when no row comes. The statement is reset afterwards unless the
    // object's reader is open on it.
    virtual bool ExecuteNonQuery() = 0;
    virtual bool ExecuteInt(int& value) = 0;
    virtual bool ExecuteInt64(std::int64_t& value) = 0;
    virtual bool ExecuteDouble(double& value) = 0;
    virtual bool ExecuteString(std::string& value) = 0;
    virtual bool ExecuteStringW(std::u16string& value) = 0;
    // Not supported: returns false and leaves the last-error text as it is.
    virtual bool ExecuteBlob(void* buffer, int capacity, int& length) = 0;

    // Steps the reader; `hasRow` tells whether a row came. False (with `hasRow` false) on failure.
    virtual bool Read(bool& hasRow) = 0;
    virtual bool ResetReader() = 0;
    virtual bool CloseReader() = 0;
    // Columns of the reader's current row, counted from 0. On failure the out value is unchanged.
    virtual bool GetInt(int column, int& value) = 0;
    virtual bool GetInt64(int column, std::int64_t& value) = 0;
    virtual bool GetDouble(int column, double& value) = 0;
    // The column's text up to its first zero byte; a null value gives the empty text.
    virtual bool GetString(int column, std::string& value) = 0;
    virtual bool GetStringW(int column, std::u16string& value) = 0;
    // Not supported: returns false and leaves the last-error text as it is.
    virtual bool GetBlob(int column, void* buffer, int capacity, int& length) = 0;
    virtual bool GetColumnName(int column, std::string& name) = 0;
    virtual bool GetColumnNameW(int column, std::u16string& name) = 0;

    virtual bool BeginTransaction() = 0;
    virtual bool CommitTransaction() = 0;
    virtual bool RollbackTransaction() = 0;
    [[nodiscard]] virtual sqlite3* GetHandle() const = 0;
};

}  // namespace zarvel
