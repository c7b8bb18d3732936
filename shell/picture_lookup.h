#pragma once
// Where a picture file named relative to pic/'s parent ("pic/car_on.bmp") is found: the current
// directory first (running from a source checkout), then beside the executable (a portable
// folder), then barrier-emulator/ in each system data directory (the installed package:
// /usr/share/barrier-emulator/pic/..., after ~/.local/share and /usr/local/share).
#include <QString>
#include <QStringList>
#include <string>

// The directories searched, in order, each without a trailing "/".
QStringList PictureSearchDirectories();

// The first of `directories` holding `relativePath`; when none does, the path in the first
// directory, so that the error names where the picture was expected first.
QString LocatePicture(const std::string& relativePath, const QStringList& directories);
