// Reads a script as a run would, and tells where it will not run as its
// author most likely meant: a ";" that does not end its statement or ends
// it inside a body, several statements on one line, GO lines that are none,
// statements whose rows will not be listed, a quote left open, a line
// holding only ";". Each warning says what will happen and how to write it
// instead.
#pragma once

#include "core/RunRequest.h"
#include "script/PgStatementReader.h"
#include "script/ScriptStream.h"
#include "script/StatementLimit.h"
#include "script/StatementMask.h"
#include "script/StatementReader.h"

#include <string>
#include <string_view>
#include <vector>

namespace script {

struct ScriptWarning {
    int line = 0;
    std::string text;
};

class ScriptChecker {
public:
    explicit ScriptChecker(core::ScriptDialect dialect,
                           std::size_t maxStatementBytes = kMaxStatementBytes);

    // Reads the next statement exactly as the run's reader does, and replaces
    // `warnings` with what was found in it. After a line holding only ";"
    // (an empty statement), the rest of the script is read to say what of
    // it a run leaves unread.
    bool ReadNextStatement(ScriptStream& input, std::string& statement,
                           std::vector<ScriptWarning>& warnings);

    int FirstLine() const;
    int LastLine() const;
    bool AtEnd(const ScriptStream& input) const;
    // False when the statement read last was ended by the end of the input
    // rather than by its terminator.
    bool Terminated() const;

private:
    // A body ($$ or BEGIN ... END) that an earlier statement ended inside:
    // the pieces that follow are parts of it and get no warnings of their own.
    struct Carried {
        std::string tag;
        int beginDepth = 0;
    };
    struct Lines;
    void Check(const std::string& statement, bool atEnd, std::vector<ScriptWarning>& warnings);
    void CheckSemicolons(const Lines& lines, std::vector<ScriptWarning>& warnings) const;
    void CheckGoLines(const Lines& lines, std::vector<ScriptWarning>& warnings) const;
    int CheckWords(const Lines& lines, const std::string& statement,
                   std::vector<ScriptWarning>& warnings);
    void CheckCommentQuotes(const Lines& lines, const std::string& statement, bool atEnd,
                            std::vector<ScriptWarning>& warnings) const;
    void CheckOpenEnd(const Lines& lines, const std::string& statement,
                      std::vector<ScriptWarning>& warnings) const;
    void CheckFence(ScriptStream& input, std::vector<ScriptWarning>& warnings) const;

    core::ScriptDialect dialect_;
    StatementReader plain_;
    PgStatementReader pg_;
    Carried carried_;
    // Reused for every statement.
    StatementMask mask_;
    std::vector<std::size_t> starts_;
};

} // namespace script
