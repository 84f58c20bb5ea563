// Set-up that a program holding a password does once, early in main.
#pragma once

namespace platform {

// Keeps this process out of core dumps and out of reach of debuggers that
// other processes would attach (only a privileged one still can), so its
// memory, the password in it, cannot be read from outside. False when the
// system refused.
bool KeepMemoryPrivate() noexcept;

// Makes a write to a pipe or socket whose reader has gone fail with an error
// the writer can report, instead of ending the whole process by a signal.
void TakeBrokenPipeAsWriteError() noexcept;

} // namespace platform
