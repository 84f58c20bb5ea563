// What the dialog hands the engine for one run: the arguments of RunScript
// and the NT-authentication setting. It travels on the engine's standard
// input only, so the password never shows in its command line or environment.
#pragma once

#include "core/DbType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

struct Request {
    std::string path;
    core::DbType kind = core::DbTypeNone;
    std::string target;
    std::string database;
    core::DbType credentialKind = core::DbTypeSqlServer;
    std::string user;
    std::string password;
    std::int32_t authType = 1;
};

// The request as bytes: each field a 4-byte little-endian length and its
// bytes, integers as 4-byte little-endian values.
std::string EncodeRequest(const Request& request);

// Reads one whole request from `fd`; nothing when the stream ends early or a
// field does not fit.
std::optional<Request> ReadRequest(int fd);

} // namespace engine
