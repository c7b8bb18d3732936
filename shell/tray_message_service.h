#pragma once
// Whether Qt hands the tray icon and its balloons to the desktop (a StatusNotifierItem host on
// the session bus, as on KDE, GNOME with an indicator extension, Xfce's status tray) or embeds the
// icon in an XEmbed tray and draws the balloons itself. The same test Qt makes when it creates
// the icon; asked at the first balloon. The answer is the last one the bus gave, never waited for:
// false until the bus has answered (WatchTrayMessageService starts asking).
bool DesktopHostsTrayIcons();
void WatchTrayMessageService();
