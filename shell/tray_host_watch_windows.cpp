// The tray host on Windows is the taskbar: when Explorer starts again it sends "TaskbarCreated"
// to every top-level window.
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include "tray_host_watch.h"

namespace {
class TaskbarCreatedFilter : public QObject, public QAbstractNativeEventFilter {
 public:
  TaskbarCreatedFilter(QObject* owner, std::function<void()> onChange)
      : QObject(owner), message_(RegisterWindowMessageW(L"TaskbarCreated")), onChange_(std::move(onChange)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~TaskbarCreatedFilter() override {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (message_ != 0 && type == "windows_generic_MSG" && static_cast<const MSG*>(message)->message == message_)
      onChange_();
    return false;  // Qt puts its own icon back on it too
  }

 private:
  UINT message_;
  std::function<void()> onChange_;
};
}  // namespace

void WatchTrayHost(QObject* owner, std::function<void()> onChange) {
  new TaskbarCreatedFilter(owner, std::move(onChange));
}
