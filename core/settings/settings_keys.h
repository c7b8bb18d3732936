#pragma once
// Every key of the settings file and the value a new file gives it, written once. A new file
// (DefaultSettingsLines) holds these values in this order, and a reader that finds a number key
// missing or unreadable falls back to the same value, so a file without the line behaves as a new
// one. Stored files hold these names and values: they never change.
#include <cstdint>

struct TextSetting {
  const char* name;
  const char* byDefault;  // raw Windows-1251 bytes, as the file holds them
};
struct NumberSetting {
  const char* name;
  std::int32_t byDefault;
};
// Written "1" or "0".
struct FlagSetting {
  const char* name;
  bool byDefault;
};

inline const char* FlagText(bool on) { return on ? "1" : "0"; }

namespace settings_key {
// The keys the program owns: written back at every change and at exit.
inline constexpr TextSetting kPort{"PORT", "COM1"};
inline constexpr FlagSetting kRts{"RTS", true};  // written, never read back
inline constexpr FlagSetting kDtr{"DTR", false};
inline constexpr FlagSetting kTxEnabled{"TX_EN", false};

// The operator's: read, never written after the file is made.
inline constexpr TextSetting kTxChar{"TX_CHAR", "FE"};  // a missing key sends nothing
inline constexpr NumberSetting kTxInterval{"TX_INTERVAL", 1000};
inline constexpr NumberSetting kCheckPeriod{"Check Period In Seconds", 5};
inline constexpr NumberSetting kCheckInterval{"Check Interval In Seconds", 1};
inline constexpr TextSetting kAuthor{"Author", "\xC2\xE8\xF0\xE5\xEB\xE0\xED"};  // the author's name
inline constexpr TextSetting kHomePage{"H-page", "https://example.org/barrier-emulator"};

// The endurance run's pause between cycles, in milliseconds: in no new file, written only when the
// operator sets it; missing, it is the check period.
inline constexpr const char* kEndurancePause = "ENDURANCE_PAUSE_MS";
}  // namespace settings_key
