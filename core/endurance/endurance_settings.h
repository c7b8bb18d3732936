#pragma once
// The endurance run's key of the settings file: the pause between cycles, in milliseconds. Read
// from the file as it stands, and saved only when the operator sets it, in place (the file is
// re-read first, every other line kept, the save atomic), so an existing file stays as it is.
// Both on the UI thread, where the emulator saves its own keys too.
#include <cstdint>
#include <optional>
#include <string>

// The pause the file gives; none when the key is missing or not a number from 0.
std::optional<std::int64_t> ReadEndurancePause(const std::string& settingsPath);
// Throws FileError.
void SaveEndurancePause(const std::string& settingsPath, std::int64_t pauseMs);
