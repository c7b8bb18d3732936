#pragma once
// The one-line input dialog: caption, prompt, a 255-character field pre-filled and selected,
// OK (default) and Cancel, centred on the screen and never larger than it: a prompt or note line
// wider than the dialog's limit shows its start and end, the whole text as its hint. Optional
// suggestions are listed below the field: a click copies one into the field, a double click also
// accepts it; Tab reaches the list and the arrow keys copy each port they reach; typing any other
// text still works. An optional note function gives, for the name in the field as it is typed,
// why this user could not open it (shown below the field; empty hides it).
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ports/port_discovery.h"

class QLabel;
class QLineEdit;
class QListWidget;

class LineInputDialog : public QDialog {
 public:
  LineInputDialog(const QString& caption, const QString& prompt, const QString& initial,
                  QWidget* parent = nullptr, const std::vector<PortSuggestion>& suggestions = {},
                  std::function<std::string(const std::string&)> noteFor = {});
  QLineEdit* Field() const { return field_; }
  QListWidget* Suggestions() const { return suggestions_; }  // null without suggestions
  QLabel* Note() const { return note_; }                     // null without a note function

  static constexpr int kMaxLength = 255;

 private:
  void UpdateNote();

  QLineEdit* field_;
  QListWidget* suggestions_ = nullptr;
  QLabel* note_ = nullptr;
  std::function<std::string(const std::string&)> noteFor_;
  int widestLine_ = 0;  // the prompt's and the note's lines are cut to this many pixels
};

// OK yields the edited text; Cancel, Esc or closing yields nothing.
std::optional<std::string> RunLineInputDialog(const std::string& caption, const std::string& prompt,
                                              const std::string& initial, QWidget* parent = nullptr,
                                              const std::vector<PortSuggestion>& suggestions = {},
                                              std::function<std::string(const std::string&)> noteFor = {});
