// The program's string table: numbered texts shared by the engine and the dialog.
#pragma once

#include <string>

namespace res {

inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_UNABLE_TO_CONNECT = 109;

// The text of entry `id`, or an empty text when the table has no such entry.
std::string LoadString(int id);

} // namespace res
