#include "script/RunInterrupt.h"

namespace script {

void RunInterrupt::Request(std::string reason, bool cancel) {
    const std::lock_guard lock(mutex_);
    RequestLocked(std::move(reason), cancel);
}

void RunInterrupt::RequestLocked(std::string reason, bool cancel) {
    if (requested_.load()) {
        return;
    }
    reason_ = std::move(reason);
    cancel_ = cancel;
    requested_.store(true);
    if (cancel_ && current_ != nullptr) {
        current_->Cancel();
    }
}

bool RunInterrupt::TakeInterrupt(std::string reason, const std::function<void()>& lastWords) {
    // Decided and requested at once, so that a Close in between cannot leave
    // a taken interrupt unseen.
    const std::lock_guard lock(mutex_);
    if (!begun_ || closed_) {
        if (lastWords) {
            // Whatever would begin now, before the program has ended, is
            // never sent.
            RequestLocked(std::move(reason), true);
            lastWords();
        }
        return false;
    }
    RequestLocked(std::move(reason), true);
    return true;
}

bool RunInterrupt::Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    return requested_.load();
}

bool RunInterrupt::Cancelling() const {
    const std::lock_guard lock(mutex_);
    return requested_.load() && cancel_;
}

std::string RunInterrupt::Reason() const {
    const std::lock_guard lock(mutex_);
    return reason_;
}

RunInterrupt::Scope::Scope(RunInterrupt* interrupt, easyodbc::Connection& connection)
    : interrupt_(interrupt) {
    if (interrupt_ == nullptr) {
        return;
    }
    const std::lock_guard lock(interrupt_->mutex_);
    interrupt_->current_ = &connection;
    interrupt_->begun_ = true;
    // A cancel asked for before this statement began keeps it from being sent.
    if (interrupt_->requested_.load() && interrupt_->cancel_) {
        connection.Cancel();
    }
}

RunInterrupt::Scope::~Scope() {
    if (interrupt_ != nullptr) {
        const std::lock_guard lock(interrupt_->mutex_);
        interrupt_->current_ = nullptr;
    }
}

} // namespace script
