// A request, from any thread, that a run stop: no further statement starts,
// and the statement under way is either cancelled or left to finish. The run
// itself says in its log what became of that statement.
#pragma once

#include "easyodbc/Connection.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace script {

class RunInterrupt {
public:
    // Only the first request counts. `reason` says why, for the log and the
    // summary ("interrupted by SIGINT"). With `cancel` the driver is asked to
    // stop the statement under way, and a statement not yet sent is not sent.
    void Request(std::string reason, bool cancel);
    // An interrupt of the program: a request to cancel once a statement of
    // the run has begun, and true. Before that (the data source, a wait for
    // another run, the control connection) there is nothing to cancel or to
    // log: false, and the caller lets the interrupt end the program as it
    // would have. After Close, likewise false: the run has nothing left to
    // stop. `lastWords`, when given, then runs at once, while no statement
    // can begin, and a statement that would begin before the program has
    // ended is never sent.
    bool TakeInterrupt(std::string reason, const std::function<void()>& lastWords = {});
    // The run's statements are over. True when a request came before this,
    // which the run may not have seen yet.
    bool Close();

    bool Requested() const noexcept { return requested_.load(); }
    bool Cancelling() const;
    std::string Reason() const;

    // While a Scope lives, its connection is the one a cancel reaches. The
    // run makes one around each statement's connection.
    class Scope {
    public:
        // `interrupt` may be null: nothing is watched then.
        Scope(RunInterrupt* interrupt, easyodbc::Connection& connection);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RunInterrupt* interrupt_;
    };

private:
    void RequestLocked(std::string reason, bool cancel);

    mutable std::mutex mutex_;
    std::atomic<bool> requested_{false};
    bool cancel_ = false;
    bool begun_ = false;
    bool closed_ = false;
    std::string reason_;
    easyodbc::Connection* current_ = nullptr;
};

} // namespace script
