// An open key of a MachineStore. It has exactly one owner and is closed when
// that owner lets go of it, by Close() or by being destroyed.
#pragma once

#include <memory>
#include <utility>

namespace machinestore {

class StoreKey {
public:
    // What a store keeps about one of its open keys; each store derives its own.
    class State {
    public:
        virtual ~State() = default;
    };

    StoreKey() noexcept = default;
    explicit StoreKey(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}

    bool IsOpen() const noexcept { return state_ != nullptr; }
    void Close() noexcept { state_.reset(); }
    State* Get() const noexcept { return state_.get(); }

private:
    std::unique_ptr<State> state_;
};

} // namespace machinestore
