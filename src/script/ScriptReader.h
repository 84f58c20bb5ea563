// A script's statements one by one, cut by the rules the run was asked for:
// the program's own line-based format, or the rules of PostgreSQL's psql.
#pragma once

#include "core/RunRequest.h"
#include "script/ScriptStream.h"
#include "script/StatementLimit.h"

#include <cstddef>
#include <memory>
#include <string>

namespace script {

class ScriptReader {
public:
    virtual ~ScriptReader() = default;

    // Replaces `statement` with the next statement. False when no statement
    // is left, or when one over the limit failed the input; an empty
    // statement with true is a line holding only ";", where a run ends.
    virtual bool ReadNextStatement(ScriptStream& input, std::string& statement) = 0;
    // The script lines (from 1) of the last statement read.
    virtual int FirstLine() const = 0;
    virtual int LastLine() const = 0;
    // True when no further statement can come from `input`: a reader may
    // hold the rest of a line that the stream has already given.
    virtual bool AtEnd(const ScriptStream& input) const { return input.Eof(); }
    // False when the statement read last was ended by the end of the input
    // rather than by its terminator, so that its writer may not be done.
    virtual bool Terminated() const = 0;
};

std::unique_ptr<ScriptReader> MakeScriptReader(core::ScriptDialect dialect,
                                               std::size_t maxStatementBytes = kMaxStatementBytes);

} // namespace script
