#pragma once
// The one-line input dialog: caption, prompt, a 255-character field pre-filled and selected,
// OK (default) and Cancel, centred on the screen.
#include <QDialog>
#include <string>

class QLineEdit;

class LineInputDialog : public QDialog {
 public:
  LineInputDialog(const QString& caption, const QString& prompt, const QString& initial,
                  QWidget* parent = nullptr);
  QLineEdit* Field() const { return field_; }

  static constexpr int kMaxLength = 255;

 private:
  QLineEdit* field_;
};

// OK yields the edited text; Cancel, Esc or closing yields `initial`.
std::string RunLineInputDialog(const std::string& caption, const std::string& prompt,
                               const std::string& initial, QWidget* parent = nullptr);
