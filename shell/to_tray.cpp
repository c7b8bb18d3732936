#include "to_tray.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>

namespace {
struct TrayRecord {
  QPointer<QSystemTrayIcon> icon;
  std::function<void(int)> notify;
};

TrayRecord& Record() {
  static TrayRecord record;
  return record;
}
}  // namespace

QString TrayText(const std::string& text, int limit) {
  const std::string untilZero = text.substr(0, text.find('\0'));
  return QString::fromUtf8(untilZero.data(), static_cast<qsizetype>(untilZero.size())).left(limit);
}

int TrayNotifyCode(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger: return tray_code::kLeftDown;
    case QSystemTrayIcon::DoubleClick: return tray_code::kLeftDoubleClick;
    case QSystemTrayIcon::Context: return tray_code::kRightUp;
    case QSystemTrayIcon::MiddleClick: return tray_code::kMiddleDown;
    default: return 0;
  }
}

void TrayIconInit(QObject* owner, std::function<void(int)> notify) {
  TrayRecord& record = Record();
  delete record.icon.data();
  record.icon = new QSystemTrayIcon(owner);
  record.notify = std::move(notify);
  QObject::connect(record.icon.data(), &QSystemTrayIcon::activated,
                   [](QSystemTrayIcon::ActivationReason reason) {
                     const int code = TrayNotifyCode(reason);
                     if (code != 0 && Record().notify) Record().notify(code);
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
  // A balloon without title and text is not shown, and showing it takes down the current one.
  icon->showMessage(balloon.title, balloon.text,
                    balloon.text.isEmpty() ? QSystemTrayIcon::NoIcon : QSystemTrayIcon::Information,
                    kTrayBalloonTimeoutMs);
}
