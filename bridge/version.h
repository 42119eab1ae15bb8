#pragma once
// The system's version, in this one place: the welcome text, the DLL's report of what it did and
// its version resource, lumaset-sim --version and the release bundle all take it from here
// (CMake reads the two numbers out of this file). Plain macros, so that the resource compiler
// reads them too.
#define LUMASET_VERSION_MAJOR 2
#define LUMASET_VERSION_MINOR 2

#define LUMASET_VERSION_TEXT_(major, minor) #major "." #minor
#define LUMASET_VERSION_TEXT(major, minor) LUMASET_VERSION_TEXT_(major, minor)
#define LUMASET_VERSION LUMASET_VERSION_TEXT(LUMASET_VERSION_MAJOR, LUMASET_VERSION_MINOR)
