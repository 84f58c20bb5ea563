/*
 * Puts two unrelated statement readers behind one interface, so that a run picks its cutting rules
 * once, by dialect, and then loops without knowing which it has. Each adapter forwards to a reader
 * it owns, whose state carries over between calls, so one object serves one script.
 */
#include "script/ScriptReader.h"

#include "script/PgStatementReader.h"
#include "script/StatementReader.h"

namespace script {
namespace {

// Inherits AtEnd, so this script is over as soon as the stream is.
class DefaultReader final : public ScriptReader {
public:
    explicit DefaultReader(std::size_t limit) : reader_(limit) {}
    bool ReadNextStatement(ScriptStream& input, std::string& statement) override {
        return reader_.ReadNextStatement(input, statement);
    }
    int FirstLine() const override { return reader_.FirstLine(); }
    int LastLine() const override { return reader_.LastLine(); }
    bool Terminated() const override { return reader_.Terminated(); }

private:
    StatementReader reader_;
};

class PgReader final : public ScriptReader {
public:
    explicit PgReader(std::size_t limit) : reader_(limit) {}
    bool ReadNextStatement(ScriptStream& input, std::string& statement) override {
        return reader_.ReadNextStatement(input, statement);
    }
    int FirstLine() const override { return reader_.FirstLine(); }
    int LastLine() const override { return reader_.LastLine(); }
    // With "a; b;" on the last line, the stream can be at its end while "b" is still to come.
    bool AtEnd(const ScriptStream& input) const override { return reader_.AtEnd(input); }
    bool Terminated() const override { return reader_.Terminated(); }

private:
    PgStatementReader reader_;
};

} // namespace

std::unique_ptr<ScriptReader> MakeScriptReader(core::ScriptDialect dialect,
                                               std::size_t maxStatementBytes) {
    switch (dialect) {
    case core::ScriptDialect::Default:
        return std::make_unique<DefaultReader>(maxStatementBytes);
    case core::ScriptDialect::PostgreSql:
        return std::make_unique<PgReader>(maxStatementBytes);
    }
    // Reached only by a value without a case above; a new dialect needs its own, as RunStatements
    // dereferences the result unchecked.
    return nullptr;
}

} // namespace script
