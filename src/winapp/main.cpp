// nrvsqldivevi.exe: the dialog program on Windows. It reads no command line.
#include "winapp/CNrvSqlDiveviApp.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    winapp::CNrvSqlDiveviApp theApp(instance);
    theApp.InitInstance();
    return 0;
}
