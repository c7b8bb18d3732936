#pragma once
// Hands work to the Qt event loop of the thread that owns `context` (the UI thread).
#include <QObject>
#include <QPointer>

#include "base/ui_poster.h"

class QtUiPoster : public UiPoster {
 public:
  explicit QtUiPoster(QObject* context) : context_(context) {}
  // Queued: never runs the work inside the caller, never blocks. Work posted after the context
  // object is gone is dropped.
  void Post(std::function<void()> work) override;

 private:
  QPointer<QObject> context_;
};
