// CM_Register_Notification behind ComArrivals (compiled on Windows only). The functions are looked
// up in cfgmgr32.dll at run time: Windows 7 and Wine 8 lack them (the port list is then looked at
// every second instead), and MinGW's headers do not declare them.
#include <windows.h>

#include <cfgmgr32.h>

#include <stdexcept>
#include <utility>

#include "serial/win32/com_port_interface_guid.h"
#include "serial/win32/com_return_source.h"

namespace {

using RegisterFunction = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK, PHCMNOTIFICATION);
using UnregisterFunction = CONFIGRET(WINAPI*)(HCMNOTIFICATION);

// A function of `library` by name; none when it lacks it.
template <typename Function>
Function Lookup(HMODULE library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

class Subscription final : public ComArrivalSubscription {
 public:
  Subscription(std::function<void()> arrived, UnregisterFunction unregister)
      : arrived_(std::move(arrived)), unregister_(unregister) {}
  // Returns once no callback runs any more.
  ~Subscription() override {
    if (handle_) unregister_(handle_);
  }

  static DWORD CALLBACK Callback(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA,
                                 DWORD) {
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL) static_cast<Subscription*>(context)->arrived_();
    return ERROR_SUCCESS;
  }

  HCMNOTIFICATION handle_ = nullptr;

 private:
  const std::function<void()> arrived_;
  const UnregisterFunction unregister_;
};

class RealArrivals final : public ComArrivals {
 public:
  std::unique_ptr<ComArrivalSubscription> Subscribe(std::function<void()> arrived) override {
    const HMODULE library = LoadLibraryW(L"cfgmgr32.dll");  // kept loaded: callbacks live in it
    const auto registerNotification = Lookup<RegisterFunction>(library, "CM_Register_Notification");
    const auto unregisterNotification = Lookup<UnregisterFunction>(library, "CM_Unregister_Notification");
    if (!registerNotification || !unregisterNotification)  // before Windows 8, and Wine 8
      return PeriodicArrivals(kComArrivalLookInterval).Subscribe(std::move(arrived));
    auto subscription = std::make_unique<Subscription>(std::move(arrived), unregisterNotification);
    CM_NOTIFY_FILTER filter{};
    filter.cbSize = sizeof filter;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = kComPortInterface;
    const CONFIGRET result =
        registerNotification(&filter, subscription.get(), &Subscription::Callback, &subscription->handle_);
    if (result != CR_SUCCESS) {
      subscription->handle_ = nullptr;
      throw std::runtime_error("CM_Register_Notification: ошибка (" + std::to_string(result) + ")");
    }
    return subscription;
  }
};

}  // namespace

std::shared_ptr<ComArrivals> RealComArrivals() { return std::make_shared<RealArrivals>(); }
