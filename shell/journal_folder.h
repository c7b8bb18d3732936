#pragma once
// Which folder a program's journal goes into. Each settings file is one bench (one lane) with its
// own program (single_instance.h), and so its own journal: two programs appending to one folder
// would interleave their runs. The default settings file keeps the usual folder, where existing
// journals are; any other file named with --settings gets a folder of its own beneath it, named so
// an operator can tell which file it belongs to.
#include <QString>
#include <string>

// "<name>-<8 hexadecimal digits>": the file's name without its last suffix, in letters, digits,
// '.', '_' and '-' (anything else becomes '_'; at most 32 characters), and the start of a SHA-256
// of the canonical path, which tells two "settings.ini" in different folders apart.
QString JournalFolderName(const QString& canonicalSettingsPath);

// `baseFolder` (JournalDirectory(): empty when there is none) for the default settings file,
// baseFolder/JournalFolderName(...) for any other. Paths are canonical (CanonicalSettingsPath).
std::string JournalFolderFor(const std::string& baseFolder, const QString& canonicalSettingsPath,
                             const QString& canonicalDefaultSettingsPath);
