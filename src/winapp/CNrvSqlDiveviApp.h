// The application object on Win32: it starts the common controls and runs
// the main dialog modally; when the dialog ends, so does the program.
#pragma once

#include <windows.h>

namespace winapp {

class CNrvSqlDiveviApp {
public:
    explicit CNrvSqlDiveviApp(HINSTANCE instance) noexcept : instance_(instance) {}

    // Runs the main dialog to its end and returns false: the program has
    // no message loop after it.
    bool InitInstance();

private:
    HINSTANCE instance_;
};

} // namespace winapp
