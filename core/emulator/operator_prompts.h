#pragma once
// Modal boxes and the one-line dialog. All calls come from the UI thread and block until the
// operator answers (the event loop keeps running meanwhile).
#include <optional>
#include <string>

enum class MessageIcon { None, Information };

class OperatorPrompts {
 public:
  virtual ~OperatorPrompts() = default;

  // A message box with an OK button.
  virtual void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;

  // The standard error box: error icon, OK button, program title as caption. `text` is already
  // formatted (see ErrorBoxText).
  virtual void ShowErrorBox(const std::string& text) = 0;

  // The one-line input dialog, centred, with a 255-character field pre-filled with `initial` and
  // selected. OK yields the edited text; Cancel, Esc or closing yields nothing, so that whoever
  // asked can leave everything as it was.
  virtual std::optional<std::string> AskLine(const std::string& caption, const std::string& prompt,
                                             const std::string& initial) = 0;
};
