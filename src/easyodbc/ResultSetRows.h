// The rows of a query's ResultSet read for a listing: many rows per driver
// call where the driver allows it, one at a time where it does not, and in
// both cases the same rows, the same value texts and the same error, at the
// same place, as reading a row at a time with SQLGetData.
#pragma once

#include "easyodbc/DiagnosticArea.h"
#include "easyodbc/EasyODBCException.h"
#include "easyodbc/ResultSet.h"
#include "odbcenv/Odbc.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace easyodbc {

class ResultSetRows {
public:
    // A value shows at most this many bytes; longer ones are cut.
    static constexpr std::size_t kValueLimit = 999;

    // Reads the rows of `results`, which has `columns` result columns (its
    // query has run), from the driver named `driver` (Connection::DriverName).
    ResultSetRows(ResultSet& results, int columns, std::string_view driver);
    // Leaves the statement as it found it: no bound columns, one row a fetch.
    ~ResultSetRows();
    ResultSetRows(const ResultSetRows&) = delete;
    ResultSetRows& operator=(const ResultSetRows&) = delete;

    // True when a next row is current, false after the last. Raises the error
    // that fetching this row on its own would have raised.
    bool Next();
    // The current row's value of `column` (1-based) as text: "NULL" for an SQL
    // NULL, at most kValueLimit bytes. Valid until the next call of Next.
    std::string_view Value(int column);

    // Whether rows come in blocks of more than one (for tests).
    bool InBlocks() const { return mostRows_ > 1; }

private:
    // How many rows a block holds for this driver and result, 0 to read them
    // one at a time.
    std::size_t BlockRowsFor(std::string_view driver) const;
    void FetchBlock();
    // The rows of the block just fetched that the driver says it delivered,
    // when it reported a failure; the failure is kept for after them.
    std::size_t DeliveredBeforeFailure();

    ResultSet& results_;
    SQLHSTMT statement_;
    int columns_;
    // A block's column-wise bound buffers: column c's value in row r at
    // values[(c * rows + r) * slot]. The values are left as allocated: a
    // driver writes each before it is read, and only the rows it fills are
    // ever touched.
    struct Buffers {
        std::unique_ptr<char[]> values;
        std::vector<SQLLEN> lengths;
        std::vector<SQLUSMALLINT> status;
        std::size_t rows = 0;
    };
    // Binds a block of `rows` rows in place of the current one; false, with
    // the current one kept, when the driver refuses it.
    bool BindBlock(std::size_t rows);
    bool Attach(Buffers& block);

    Buffers block_;
    // The largest block for this result; 0 to read a row at a time through
    // SQLGetData.
    std::size_t mostRows_ = 0;
    SQLULEN fetched_ = 0;
    std::size_t rows_ = 0;    // rows of the current block to give out
    std::size_t current_ = 0; // the current row within the block, +1
    bool ended_ = false;
    std::optional<EasyODBCException> failure_;
    DiagnosticArea diag_;
    // One row at a time: the value buffer of SQLGetData.
    char value_[kValueLimit + 1] = {};
};

} // namespace easyodbc
