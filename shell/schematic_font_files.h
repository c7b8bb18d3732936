#pragma once
// Where a Tahoma file may be found that the system does not offer by itself. The build picks the
// file for the platform: on Linux Wine's metric-compatible Tahoma (fonts-wine; fontconfig does not
// search Wine's font folder), on Windows none (Tahoma is one of the system's own fonts).
#include <QStringList>

QStringList TahomaFileCandidates();
