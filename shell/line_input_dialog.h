#pragma once
// The one-line input dialog: caption, prompt, a 255-character field pre-filled and selected,
// OK (default) and Cancel, centred on the screen. Optional suggestions are listed below the
// field: a click copies one into the field, a double click also accepts it; typing any other
// text still works.
#include <QDialog>
#include <string>
#include <vector>

#include "ports/port_discovery.h"

class QLineEdit;
class QListWidget;

class LineInputDialog : public QDialog {
 public:
  LineInputDialog(const QString& caption, const QString& prompt, const QString& initial,
                  QWidget* parent = nullptr, const std::vector<PortSuggestion>& suggestions = {});
  QLineEdit* Field() const { return field_; }
  QListWidget* Suggestions() const { return suggestions_; }  // null without suggestions

  static constexpr int kMaxLength = 255;

 private:
  QLineEdit* field_;
  QListWidget* suggestions_ = nullptr;
};

// OK yields the edited text; Cancel, Esc or closing yields `initial`.
std::string RunLineInputDialog(const std::string& caption, const std::string& prompt,
                               const std::string& initial, QWidget* parent = nullptr,
                               const std::vector<PortSuggestion>& suggestions = {});
