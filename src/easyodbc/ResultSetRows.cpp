#include "easyodbc/ResultSetRows.h"

#include "easyodbc/ResultSetCursor.h"
#include "easyodbc/TextCut.h"

#include <algorithm>
#include <limits>
#include <string>

namespace easyodbc {
namespace {

// A value's buffer holds the bytes a listing shows and the three after them
// that may finish a UTF-8 character the cut splits, and the NUL.
constexpr std::size_t kSlot = ResultSetRows::kValueLimit + 4;
// A block takes at most 256 rows and about 4 MB of buffers, however many
// columns there are.
constexpr std::size_t kMostBlockRows = 256;
constexpr std::size_t kFirstBlockRows = 8;
constexpr std::size_t kBlockBytes = 4U << 20U;
constexpr SQLULEN kNotSet = std::numeric_limits<SQLULEN>::max();
constexpr SQLUSMALLINT kStatusNotSet = 0xFFFF;

bool Delivered(SQLUSMALLINT status) {
    return status == SQL_ROW_SUCCESS || status == SQL_ROW_SUCCESS_WITH_INFO;
}

} // namespace

ResultSetRows::ResultSetRows(ResultSet& results, int columns, std::string_view driver)
    : results_(results), statement_(results.Statement()), columns_(columns) {
    mostRows_ = BlockRowsFor(driver);
    if (mostRows_ > 0 && !BindBlock(std::min(kFirstBlockRows, mostRows_))) {
        // A driver that refuses any of it lists its rows one at a time.
        SQLFreeStmt(statement_, SQL_UNBIND);
        SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        mostRows_ = 0;
    }
}

ResultSetRows::~ResultSetRows() {
    // The statement keeps the addresses of the buffers, which go now.
    if (mostRows_ > 0 && results_.Statement() == statement_) {
        SQLFreeStmt(statement_, SQL_UNBIND);
        SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(statement_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    }
}

std::size_t ResultSetRows::BlockRowsFor(std::string_view driver) const {
    if (columns_ <= 0) {
        return 0;
    }
    const std::size_t rows = std::clamp<std::size_t>(
        kBlockBytes / (static_cast<std::size_t>(columns_) * kSlot), 1, kMostBlockRows);
    // SQLite's driver says of a block that fails part-way which rows it
    // delivered before the failing one (their count and status).
    if (DriverIs(driver, "sqlite3odbc")) {
        return rows;
    }
    // psqlodbc holds the whole result once the statement has run, and can
    // count it, unless the data source streams it (UseDeclareFetch): a row
    // that fails there fails its whole block, with no word of the rows
    // before it, so a streamed result is read a row at a time (still into
    // bound columns, which spares a call per value).
    if (DriverIs(driver, "psqlodbc")) {
        SQLLEN count = -1;
        SQLRowCount(statement_, &count);
        return count >= 0 ? rows : 1;
    }
    // Drivers not known here keep to one row at a time.
    return 0;
}

bool ResultSetRows::BindBlock(std::size_t rows) {
    const auto cells = static_cast<std::size_t>(columns_) * rows;
    Buffers fresh{std::make_unique_for_overwrite<char[]>(cells * kSlot),
                  std::vector<SQLLEN>(cells, 0), std::vector<SQLUSMALLINT>(rows, kStatusNotSet),
                  rows};
    if (!Attach(fresh)) {
        // The statement goes back to the block it had, if any.
        if (block_.rows > 0) {
            Attach(block_);
        }
        return false;
    }
    block_ = std::move(fresh);
    return true;
}

bool ResultSetRows::Attach(Buffers& block) {
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
    // A driver that takes another block size says so with SUCCESS_WITH_INFO.
    if (SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(block.rows)),
                       0) != SQL_SUCCESS ||
        SQLSetStmtAttr(statement_, SQL_ATTR_ROW_STATUS_PTR, block.status.data(), 0) < 0 ||
        SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0) < 0) {
        return false;
    }
    for (int c = 0; c < columns_; ++c) {
        const std::size_t first = static_cast<std::size_t>(c) * block.rows;
        if (SQLBindCol(statement_, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR,
                       &block.values[first * kSlot], static_cast<SQLLEN>(kSlot),
                       &block.lengths[first]) < 0) {
            return false;
        }
    }
    return true;
}

bool ResultSetRows::Next() {
    if (mostRows_ == 0) {
        return results_.Fetch();
    }
    while (current_ >= rows_) {
        if (failure_) {
            const EasyODBCException failure = *failure_;
            failure_.reset();
            throw failure;
        }
        if (ended_) {
            return false;
        }
        FetchBlock();
    }
    ++current_;
    return true;
}

void ResultSetRows::FetchBlock() {
    // Blocks start small, so that a short result costs little, and grow
    // while the rows keep coming; a driver that refuses a larger block
    // keeps the one it has.
    if (rows_ == block_.rows && block_.rows < mostRows_) {
        BindBlock(std::min(block_.rows * 2, mostRows_));
    }
    rows_ = 0;
    current_ = 0;
    fetched_ = kNotSet;
    std::fill(block_.status.begin(), block_.status.end(), kStatusNotSet);
    const SQLRETURN rc = SQLFetchScroll(statement_, SQL_FETCH_NEXT, 0);
    if (rc == SQL_NO_DATA) {
        ended_ = true;
        return;
    }
    if (rc < 0) {
        rows_ = DeliveredBeforeFailure();
        return;
    }
    rows_ = fetched_ == kNotSet ? block_.rows : std::min<std::size_t>(fetched_, block_.rows);
    // A row the driver marks as failed ends the listing there, as fetching
    // it alone would have.
    for (std::size_t r = 0; r < rows_; ++r) {
        if (!Delivered(block_.status[r]) && block_.status[r] != kStatusNotSet) {
            rows_ = r;
            failure_ = diag_.Read(SQL_HANDLE_STMT, statement_, "SQLFetchScroll");
            ended_ = true;
            break;
        }
    }
}

std::size_t ResultSetRows::DeliveredBeforeFailure() {
    failure_ = diag_.Read(SQL_HANDLE_STMT, statement_, "SQLFetchScroll");
    ended_ = true;
    if (fetched_ == kNotSet || fetched_ >= block_.rows ||
        block_.status[fetched_] != SQL_ROW_ERROR) {
        return 0;
    }
    for (std::size_t r = 0; r < fetched_; ++r) {
        if (!Delivered(block_.status[r])) {
            return 0;
        }
    }
    return fetched_;
}

std::string_view ResultSetRows::Value(int column) {
    if (block_.rows == 0) {
        results_.GetData(static_cast<SQLUSMALLINT>(column), value_, sizeof value_);
        return value_;
    }
    const std::size_t at = static_cast<std::size_t>(column - 1) * block_.rows + current_ - 1;
    const SQLLEN length = block_.lengths[at];
    // As in a row-at-a-time read, a NULL shows as NULL.
    if (length == SQL_NULL_DATA) {
        return "NULL";
    }
    const bool complete = length >= 0 && static_cast<std::size_t>(length) < kSlot;
    const std::size_t known = complete ? static_cast<std::size_t>(length) : kSlot - 1;
    const char* text = &block_.values[at * kSlot];
    return {text, ShownLength({text, known}, kValueLimit, complete)};
}

} // namespace easyodbc
