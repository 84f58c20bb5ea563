// The engine's channel on Windows is a pair of pipes, and the dialog closes
// the one the engine reads once the request is written: nothing here tells
// that the dialog has gone while the engine is busy. The engine notices at
// its next record, whose write then fails.
#include "platform/HangupWatch.h"

namespace platform {

struct HangupWatch::State {};

HangupWatch::HangupWatch(int, std::function<void()>) {}

HangupWatch::~HangupWatch() = default;

} // namespace platform
