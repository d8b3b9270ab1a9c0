// The one place that pulls in the Windows headers; included only by src/platform/*.cpp.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
