#pragma once
// Answers the modal boxes a test provokes: polls QApplication::activeModalWidget() from a short
// timer, records what each box showed and closes it.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <vector>

struct SeenBox {
  QString className;
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

class ModalAnswerer {
 public:
  // `answer` may edit the dialog before it is closed; by default it is accepted (OK).
  explicit ModalAnswerer(std::function<void(QDialog*)> answer = nullptr) : answer_(std::move(answer)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  const std::vector<SeenBox>& Seen() const { return seen_; }

 private:
  void Poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    SeenBox seen;
    seen.className = dialog->metaObject()->className();
    seen.caption = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
      // As the operator reads it: the invisible word joiners that keep "RS-232/USB" whole left out.
      seen.text = box->text().remove(QChar(0x2060));
      seen.icon = box->icon();
      seen.buttons = static_cast<int>(box->standardButtons());
    }
    seen_.push_back(seen);
    if (answer_)
      answer_(dialog);
    else
      dialog->accept();
  }

  QTimer timer_;
  std::function<void(QDialog*)> answer_;
  std::vector<SeenBox> seen_;
};
