#include "to_tray.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <optional>

#include "desktop_notifications.h"
#include "tray_balloon_window.h"
#include "tray_host_watch.h"
#include "tray_message_service.h"

namespace {
struct TrayRecord {
  QPointer<QSystemTrayIcon> icon;
  std::function<void(TrayEvent)> onEvent;
  QPointer<TrayBalloonWindow> balloon;  // made at the first balloon the program draws itself
  std::optional<bool> ownBalloons;      // decided at the first balloon
  std::optional<bool> hostPresent;      // the last answer
  std::function<void(bool)> onHostChange;
  std::function<bool()> hostProbe;      // empty: Qt's own answer
};

// The desktop's events may come before Qt's own have told it (an X11 tray's selection goes
// before its window does): asked again a little later, once, well within a second.
constexpr int kHostRecheckMs = 300;

TrayRecord& Record() {
  static TrayRecord record;
  return record;
}
}  // namespace

QString TrayText(const std::string& text, int limit) {
  const std::string untilZero = text.substr(0, text.find('\0'));
  return QString::fromUtf8(untilZero.data(), static_cast<qsizetype>(untilZero.size())).left(limit);
}

std::optional<TrayEvent> TrayEventFor(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger: return TrayEvent::Click;
    case QSystemTrayIcon::DoubleClick: return TrayEvent::DoubleClick;
    case QSystemTrayIcon::Context: return TrayEvent::ContextMenu;
    case QSystemTrayIcon::MiddleClick: return TrayEvent::MiddleClick;
    default: return std::nullopt;
  }
}

namespace {
// Qt draws its own balloons only on X11 without a tray host on the session bus; there the program
// draws them (see tray_balloon_window.h). Elsewhere the desktop shows them, or nobody can.
bool ProgramDrawsBalloons() {
  TrayRecord& record = Record();
  if (!record.ownBalloons) {
    record.ownBalloons = QGuiApplication::platformName() == QLatin1String("xcb") &&
                         QSystemTrayIcon::isSystemTrayAvailable() && !DesktopHostsTrayIcons();
  }
  return *record.ownBalloons;
}

TrayBalloonWindow& OwnBalloon() {
  TrayRecord& record = Record();
  if (record.balloon.isNull()) record.balloon = new TrayBalloonWindow;
  return *record.balloon;
}

void TakeOwnBalloonDown() {
  if (TrayBalloonWindow* balloon = Record().balloon.data()) balloon->hide();
}

bool AskHost() {
  const TrayRecord& record = Record();
  return record.hostProbe ? record.hostProbe() : QSystemTrayIcon::isSystemTrayAvailable();
}

// Without a tray host: the desktop's notification service, else the program's own balloon at the
// screen's corner (also when the service turns the message down later).
void ShowWithoutTray(const TrayBalloon& balloon) {
  if (balloon.text.isEmpty()) {
    CloseDesktopNotification();
    TakeOwnBalloonDown();
    return;
  }
  auto ownBalloon = [balloon] {
    if (Record().icon.isNull()) return;  // the program has closed meanwhile
    OwnBalloon().ShowWithoutIcon(balloon.title, balloon.text, qobject_cast<QWidget*>(Record().icon->parent()),
                                 kTrayBalloonTimeoutMs);
  };
  if (SendDesktopNotification(balloon.title, balloon.text, kTrayBalloonTimeoutMs, ownBalloon)) return;
  ownBalloon();
}
}  // namespace

bool TrayHostPresent() {
  TrayRecord& record = Record();
  if (!record.hostPresent) record.hostPresent = AskHost();
  return *record.hostPresent;
}

void TraySetHostListener(std::function<void(bool present)> onChange) { Record().onHostChange = std::move(onChange); }

void TraySetHostProbe(std::function<bool()> probe) {
  TrayRecord& record = Record();
  record.hostProbe = std::move(probe);
  record.hostPresent.reset();
}

void TrayCheckHost() {
  TrayRecord& record = Record();
  const bool present = AskHost();
  const bool changed = record.hostPresent.has_value() && *record.hostPresent != present;
  record.hostPresent = present;
  // Whether Qt or the program draws balloons depends on the host: decided again at the next one.
  if (changed) record.ownBalloons.reset();
  if (changed && record.onHostChange) record.onHostChange(present);
}

void TrayIconInit(QObject* owner, std::function<void(TrayEvent)> onEvent) {
  TrayRecord& record = Record();
  delete record.icon.data();
  delete record.balloon.data();
  record.ownBalloons.reset();
  record.hostPresent.reset();
  record.icon = new QSystemTrayIcon(owner);
  WatchTrayHost(record.icon.data(), [] {
    TrayCheckHost();
    if (QSystemTrayIcon* icon = TrayIconObject()) QTimer::singleShot(kHostRecheckMs, icon, [] { TrayCheckHost(); });
  });
  record.onEvent = std::move(onEvent);
  WatchDesktopServices();
  // The balloon is a window of its own; it goes with the icon, before the application does.
  QObject::connect(record.icon.data(), &QObject::destroyed, [] { delete Record().balloon.data(); });
  QObject::connect(record.icon.data(), &QSystemTrayIcon::activated,
                   [](QSystemTrayIcon::ActivationReason reason) {
                     const std::optional<TrayEvent> event = TrayEventFor(reason);
                     if (event && Record().onEvent) Record().onEvent(*event);
                   });
}

QSystemTrayIcon* TrayIconObject() { return Record().icon.data(); }

void TrayIconSet(TrayAction action, const std::string& tip) {
  QSystemTrayIcon* icon = TrayIconObject();
  if (icon == nullptr) return;
  if (action == TrayAction::Add) {
    icon->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    icon->setToolTip(TrayText(tip, kTrayTipLimit));
    icon->show();
  } else {
    TakeOwnBalloonDown();
    icon->hide();
  }
}

void TrayTipSet(const std::string& tip) {
  QSystemTrayIcon* icon = TrayIconObject();
  if (icon != nullptr) icon->setToolTip(TrayText(tip, kTrayTipLimit));
}

TrayBalloon MakeTrayBalloon(const std::string& text, const std::string& title) {
  const QString message = TrayText(text, kTrayBalloonTextLimit);
  if (message.isEmpty()) return TrayBalloon{};
  return TrayBalloon{TrayText(title, kTrayBalloonTitleLimit), message};
}

void TrayBalloonShow(const std::string& text, const std::string& title) {
  QSystemTrayIcon* icon = TrayIconObject();
  if (icon == nullptr) return;
  const TrayBalloon balloon = MakeTrayBalloon(text, title);
  if (!TrayHostPresent()) {
    ShowWithoutTray(balloon);
    return;
  }
  if (ProgramDrawsBalloons()) {
    if (!icon->isVisible()) return;  // no icon, no balloon: as Qt's own
    OwnBalloon().ShowMessage(balloon.title, balloon.text, icon->geometry(), kTrayBalloonTimeoutMs);
    return;
  }
  // A balloon without title and text is not shown, and showing it takes down the current one.
  icon->showMessage(balloon.title, balloon.text,
                    balloon.text.isEmpty() ? QSystemTrayIcon::NoIcon : QSystemTrayIcon::Information,
                    kTrayBalloonTimeoutMs);
}
