// Cuts a script into statements, one per call.
//
// The format: a statement ends with a ";" as the very last character of a
// line, or with a later line that reads "GO" in any letter case (a first line
// must read exactly "GO"). Empty lines and lines beginning with "/*" before a
// statement are skipped. Inside single quotes (each ' flips, so '' stays) no
// terminator counts. Lines are taken as they are and joined with CR LF; one
// final ";" is removed. No statement is ever cut: one longer than the limit is
// refused whole, and reading stops there.
#pragma once

#include "script/ScriptStream.h"
#include "script/StatementLimit.h"

#include <cstddef>
#include <string>

namespace script {

class StatementReader {
public:
    // `maxStatementBytes` is the longest statement accepted, CR LF joins
    // included and the final ";" not counted (tests use a small one).
    explicit StatementReader(std::size_t maxStatementBytes = kMaxStatementBytes)
        : maxStatement_(maxStatementBytes) {}

    // Replaces `statement` with the next statement. False when the input ran
    // out before any statement line. True otherwise, also when the statement
    // is empty because its only line was a lone ";"; a run ends there as at
    // the end of the script. A statement over the limit fails the input, with
    // a text that says so, and gives false and an empty statement.
    bool ReadNextStatement(ScriptStream& input, std::string& statement);

    // The script lines (from 1) of the last statement read: its first line
    // after the skipped ones, and the last line consumed for it, a "GO" line
    // that ended it included.
    int FirstLine() const { return firstLine_; }
    int LastLine() const { return lastLine_; }
    // False when the last statement read came out of the end of the input
    // rather than a ";" at a line end or a "GO" line.
    bool Terminated() const { return terminated_; }

private:
    bool Refuse(ScriptStream& input, std::string& statement);

    std::size_t maxStatement_;
    int firstLine_ = 0;
    int lastLine_ = 0;
    bool terminated_ = false;
};

} // namespace script
