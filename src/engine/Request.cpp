#include "engine/Request.h"

#include "core/WipeSecret.h"
#include "engine/Record.h"
#include "platform/StreamIo.h"

namespace engine {
namespace {

void PutText(std::string& out, std::string_view text) {
    PutLength(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

void PutInt(std::string& out, std::int32_t value) {
    PutLength(out, 4);
    PutLength(out, static_cast<std::uint32_t>(value));
}

bool GetText(int fd, std::string& text) {
    char header[4];
    if (!platform::ReadExactly(fd, header, sizeof header)) {
        return false;
    }
    const std::uint32_t length = GetLength(header);
    if (length > kMaxPayload) {
        return false;
    }
    text.resize(length);
    return platform::ReadExactly(fd, text.data(), text.size());
}

bool GetInt(int fd, std::int32_t& value) {
    std::string bytes;
    if (!GetText(fd, bytes) || bytes.size() != 4) {
        return false;
    }
    value = static_cast<std::int32_t>(GetLength(bytes.data()));
    return true;
}

bool GetKind(int fd, core::DbType& kind) {
    std::int32_t value = 0;
    if (!GetInt(fd, value)) {
        return false;
    }
    kind = core::DbTypeFromInt(value);
    return true;
}

} // namespace

// The field order is the one of the seven-argument RunScript, then the
// NT-authentication setting.
std::string EncodeRequest(const core::RunRequest& r) {
    // Sized once: a buffer that grew would leave a copy of the password in
    // the block it left.
    std::string out;
    out.reserve(5 * 4 + r.scriptPath.size() + r.target.size() + r.database.size() + r.user.size() +
                r.password.size() + 3 * 8);
    PutText(out, r.scriptPath);
    PutInt(out, core::DbTypeToInt(r.kind));
    PutText(out, r.target);
    PutText(out, r.database);
    PutInt(out, core::DbTypeToInt(r.credentialKind));
    PutText(out, r.user);
    PutText(out, r.password);
    PutInt(out, r.authType);
    return out;
}

std::optional<core::RunRequest> ReadRequest(int fd) {
    // Built in place and returned by its one return statement, so the
    // compiler constructs it in the caller's object: the password is never
    // moved, which would leave a short one in the moved-from string.
    std::optional<core::RunRequest> request(std::in_place);
    core::RunRequest& r = *request;
    if (!(GetText(fd, r.scriptPath) && GetKind(fd, r.kind) && GetText(fd, r.target) &&
          GetText(fd, r.database) && GetKind(fd, r.credentialKind) && GetText(fd, r.user) &&
          GetText(fd, r.password) && GetInt(fd, r.authType))) {
        core::WipeSecret(r.password);
        request.reset();
    }
    return request;
}

} // namespace engine
