#pragma once
// The notification-area icon: one record for the whole run, reused by every call.
#include <QSystemTrayIcon>
#include <functional>
#include <optional>
#include <string>

#include "emulator/tray_icon.h"

enum class TrayAction { Add, Remove };

// What the operator did to the icon: a click of the left button, its double click, the right
// button (the desktop's request for the icon's menu), a click of the middle button.
enum class TrayEvent { Click, DoubleClick, ContextMenu, MiddleClick };

inline constexpr int kTrayTipLimit = 127;
inline constexpr int kTrayBalloonTextLimit = 255;
inline constexpr int kTrayBalloonTitleLimit = 63;
inline constexpr int kTrayBalloonTimeoutMs = 5000;

// Sets the owner of the record: the icon lives as a child of `owner`, and every mouse event on it
// that is one of the events above reaches `onEvent`.
void TrayIconInit(QObject* owner, std::function<void(TrayEvent)> onEvent);

// Add: shows the icon with the information icon and the tip (cut to 127 characters and at its
// first zero character). Remove: takes it away.
void TrayIconSet(TrayAction action, const std::string& tip = std::string());

// Changes the tip of the icon (cut as above) without showing or hiding it.
void TrayTipSet(const std::string& tip);

// An information balloon from the icon for 5000 ms; text cut to 255 characters, title to 63,
// both at their first zero character. An empty text shows nothing and takes down a balloon that
// is showing. Without a tray host the balloon goes to the desktop's notification service
// (desktop_notifications.h) or, where none runs or it turns the message down, to the program's
// own balloon window at the screen's corner: a message is never lost silently.
void TrayBalloonShow(const std::string& text, const std::string& title);

// Whether a tray host shows the icon now (the probe below). The desktop's tray can come and go
// (a panel restarted, an extension switched off): the record learns of it from the desktop's
// events (tray_host_watch.h), asks again then, and tells the listener of each change, on the UI
// thread.
bool TrayHostPresent();
void TraySetHostListener(std::function<void(bool present)> onChange);
// Asks the probe now and tells the listener if the answer changed (what the host's events do).
void TrayCheckHost();
// The question asked; by default QSystemTrayIcon::isSystemTrayAvailable. Tests set their own; an
// empty function restores the default.
void TraySetHostProbe(std::function<bool()> probe);

// What TrayBalloonShow hands to the icon: both cut to their limits; both empty when the text is
// empty, which takes a showing balloon down.
struct TrayBalloon {
  QString title;
  QString text;
};
TrayBalloon MakeTrayBalloon(const std::string& text, const std::string& title);

// The event for an activation reason; none for reasons the program does not answer.
std::optional<TrayEvent> TrayEventFor(QSystemTrayIcon::ActivationReason reason);

// `text` up to its first zero character, then at most `limit` characters.
QString TrayText(const std::string& text, int limit);

// The record's icon, for inspection; null before TrayIconInit.
QSystemTrayIcon* TrayIconObject();

// The core's view of the icon, over the functions above.
class ShellTrayIcon : public TrayIcon {
 public:
  void Add(const std::string& tip) override { TrayIconSet(TrayAction::Add, tip); }
  void Remove() override { TrayIconSet(TrayAction::Remove); }
  void SetTip(const std::string& tip) override { TrayTipSet(tip); }
  void ShowBalloon(const std::string& text, const std::string& title) override {
    TrayBalloonShow(text, title);
  }
};
