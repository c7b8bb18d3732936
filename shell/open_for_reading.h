#pragma once
// Opens a file for reading its bytes, as std::fopen(path, "rb") does (errno says why not). The
// build picks the file:
//   open_for_reading_linux.cpp    the path in the file system's encoding
//   open_for_reading_windows.cpp  through the wide API, so that a path in any letters opens
//                                 whatever the ANSI code page (std::fopen reads a path in it)
#include <QString>
#include <cstdio>

FILE* OpenForReading(const QString& path);
