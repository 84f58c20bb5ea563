// What the dialog hands the engine for one run, as bytes. The request travels
// on the engine's standard input only, so the password never shows in its
// command line or environment.
#pragma once

#include "core/RunRequest.h"

#include <optional>
#include <string>

namespace engine {

// The request as bytes: each field a 4-byte little-endian length and its
// bytes, integers as 4-byte little-endian values.
std::string EncodeRequest(const core::RunRequest& request);

// Reads one whole request from `fd`; nothing when the stream ends early or a
// field does not fit.
std::optional<core::RunRequest> ReadRequest(int fd);

} // namespace engine
