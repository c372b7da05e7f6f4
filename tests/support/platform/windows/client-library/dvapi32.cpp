// The stand-in of the David client library: the session only loads it by
// name, as the sign that a David client is installed, and calls nothing in it.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}
