#pragma once
// The notification-area icon as the core uses it.
#include <string>

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void Add(const std::string& tip) = 0;
  virtual void Remove() = 0;
  // Changes the tip of the icon that is shown (cut as at Add).
  virtual void SetTip(const std::string& tip) = 0;
  // An information balloon; the tray cuts the text at its first zero character and at 255
  // characters, the title at 63. An empty text takes down a balloon that is showing.
  virtual void ShowBalloon(const std::string& text, const std::string& title) = 0;
};
