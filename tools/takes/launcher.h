#pragma once
// lumaset-takes --launch: starts the game with lumaset.dll loaded before the game's own code runs,
// as any loader loads it. The game's process is created suspended; its first thread, on its way
// from the system's start to the game's entry point, is sent through a few instructions written
// into the process that load the DLL, note how that went and go on to the entry point. The DLL
// attaches there as it does wherever it is loaded; the game's code is in its image already.
#include <windows.h>

#include <string>

namespace takes {

struct Launch {
  std::wstring game;       // the game's program
  std::wstring arguments;  // its command line after its own name, quoted as it is to be read
  std::wstring dll;        // the DLL to load into it
};

struct Launched {
  HANDLE process = nullptr;  // the game's, when it was started and goes on (with Lumaset or not)
  DWORD processId = 0;
  bool dllLoaded = false;
  std::string failure;  // what went wrong, for the user; "" when the DLL is in the game
};

// Starts the game in its own folder, and waits until the DLL is loaded or refused (or the game
// ended first). A refused DLL leaves the game running on without it; a game that cannot be made
// to load it is ended before any of its code ran.
Launched launchWithTheDll(const Launch& launch);

// The system's words for an error code, without the closing full stop and line end.
std::string systemMessage(DWORD error);

// One argument quoted as a program's command line is read (CommandLineToArgvW's rules).
std::wstring quotedArgument(const std::wstring& argument);

}  // namespace takes
