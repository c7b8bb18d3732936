/*
 * Posts work through QMetaObject::invokeMethod, queued on the thread that owns the guarded
 * context.
 */
#include "qt_ui_poster.h"

#include <QMetaObject>

void QtUiPoster::Post(std::function<void()> work) {
  QObject* context = context_.data();
  if (context == nullptr) return;
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}
