#pragma once
// The channel between the program running on a settings file and a later start on the same file
// (single_instance.h): the later start connects, sends one line asking for the window, and takes
// the running program's one-line answer as the sign that it was heard. On Linux a Unix-domain
// socket in the instance folder, watched from the event loop (instance_channel_linux.cpp); on
// Windows a named pipe in the session's namespace, through Qt's local sockets
// (instance_channel_windows.cpp).
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// One line each way: the later start's request, and the running program's answer once read.
inline constexpr char kShowRequest[] = "show\n";
inline constexpr char kShownAnswer[] = "shown\n";

// Answers later starts while it lives. Used on the UI thread.
class InstanceListener {
 public:
  virtual ~InstanceListener() = default;
};

// Listens on `name` (a socket's path, a pipe's name on Windows); `onShow` runs from the event loop
// for each show request read, never while this listener has gone. Null when nothing can listen
// there (said on stderr): the lock still keeps later starts off the file.
std::unique_ptr<InstanceListener> ListenForLaterStarts(const QString& name, std::function<void()> onShow);

// Asks the program listening on `name` to bring its window forward. True once it has answered
// that it read the request, within `patience`. No more than the answer's length is read, whatever
// the other side sends.
bool AskRunningProgramToShow(const QString& name, std::chrono::milliseconds patience);
