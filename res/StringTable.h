// The program's string table: numbered texts shared by the engine and the dialog.
#pragma once

#include <string>

// <windows.h> makes LoadString a macro for LoadStringA; with it included once
// here and the macro gone, no later include can rename this one.
#ifdef _WIN32
#include <windows.h>
#undef LoadString
#endif

namespace res {

inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_UNABLE_TO_CONNECT = 109;

// The text of entry `id`, or an empty text when the table has no such entry.
std::string LoadString(int id);

} // namespace res
