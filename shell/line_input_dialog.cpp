#include "line_input_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

LineInputDialog::LineInputDialog(const QString& caption, const QString& prompt,
                                 const QString& initial, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(prompt, this);
  field_ = new QLineEdit(this);
  field_->setMaxLength(kMaxLength);
  field_->setText(initial);
  field_->selectAll();
  field_->setMinimumWidth(220);
  label->setBuddy(field_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(label);
  layout->addWidget(field_);
  layout->addWidget(buttons);
  adjustSize();
  setFixedSize(size());
  const QScreen* screen = parent != nullptr && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    QRect frame = rect();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

std::string RunLineInputDialog(const std::string& caption, const std::string& prompt,
                               const std::string& initial, QWidget* parent) {
  const QString initialText = QString::fromStdString(initial);
  LineInputDialog dialog(QString::fromStdString(caption), QString::fromStdString(prompt),
                         initialText, parent);
  if (dialog.exec() != QDialog::Accepted) return initial;
  return dialog.Field()->text().toStdString();
}
