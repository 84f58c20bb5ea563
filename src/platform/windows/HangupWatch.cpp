// The engine's channel on Windows is a pair of pipes. The dialog keeps the
// one the engine reads open for the whole run, for a stop byte (the engine's
// StopListener); its going shows there only as the end of that stream, which
// just ends the listening. Nothing here tells that the dialog has gone while
// the engine is busy: the engine notices at its next record, whose write
// then fails.
#include "platform/HangupWatch.h"

namespace platform {

struct HangupWatch::State {};

HangupWatch::HangupWatch(int, std::function<void()>) {}

HangupWatch::~HangupWatch() = default;

} // namespace platform
