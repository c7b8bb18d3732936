#include "line_input_dialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The widest a text line of the dialog may be: a port name of 255 characters, or a settings file
// whose PORT line runs to kilobytes, would otherwise make the dialog wider than the screen, with
// OK and Cancel off it. Such a line shows its start and its end; the whole text is its hint.
constexpr int kWidestLine = 560;
constexpr int kMostLines = 12;
constexpr int kHintLimit = 1000;

QRect AvailableGeometry(const QWidget* parent) {
  const QScreen* screen = parent != nullptr && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void SetElidedText(QLabel* label, const QString& text, int widest) {
  QStringList lines = text.split('\n');
  const bool cut = lines.size() > kMostLines;
  if (cut) lines = lines.mid(0, kMostLines);
  bool elided = cut;
  for (QString& line : lines) {
    const QString shown = label->fontMetrics().elidedText(line, Qt::ElideMiddle, widest);
    elided = elided || shown != line;
    line = shown;
  }
  if (cut) lines << QStringLiteral("…");
  label->setText(lines.join('\n'));
  label->setToolTip(elided ? text.left(kHintLimit) : QString());
}
}  // namespace

LineInputDialog::LineInputDialog(const QString& caption, const QString& prompt,
                                 const QString& initial, QWidget* parent,
                                 const std::vector<PortSuggestion>& suggestions,
                                 std::function<std::string(const std::string&)> noteFor)
    : QDialog(parent), noteFor_(std::move(noteFor)) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  const QRect available = AvailableGeometry(parent);
  widestLine_ = std::min(kWidestLine, available.width() * 2 / 3);
  auto* label = new QLabel(this);
  label->setTextFormat(Qt::PlainText);
  SetElidedText(label, prompt, widestLine_);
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
  if (noteFor_) {
    // Whatever is typed gets the same check as a listed port: a name this user may not open says
    // why and what helps before OK is pressed.
    note_ = new QLabel(this);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(false);
    layout->addWidget(note_);
    connect(field_, &QLineEdit::textChanged, this, &LineInputDialog::UpdateNote);
    UpdateNote();
  }
  if (!suggestions.empty()) {
    suggestions_ = new QListWidget(this);
    for (const PortSuggestion& port : suggestions) {
      auto* item = new QListWidgetItem(
          QString::fromStdString(port.name) + QStringLiteral("  —  ") + QString::fromStdString(port.description),
          suggestions_);
      item->setData(Qt::UserRole, QString::fromStdString(port.name));
      if (!port.noAccess.empty()) {
        // Still listed and still selectable: the operator may mend the rights and try again.
        item->setText(item->text() + '\n' + QString::fromStdString(port.noAccess));
        item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
      }
      item->setToolTip(item->text());
    }
    // Tab reaches the list after the field, the arrow keys go through it and copy each port into
    // the field, Return accepts (the list leaves the key to the default button).
    suggestions_->setFocusPolicy(Qt::StrongFocus);
    suggestions_->setAccessibleName(QStringLiteral("Порты"));
    setTabOrder(field_, suggestions_);
    setTabOrder(suggestions_, buttons);
    const int rows = std::min<int>(static_cast<int>(suggestions.size()), 6);
    int height = 2 * suggestions_->frameWidth();
    for (int row = 0; row < rows; ++row) height += suggestions_->sizeHintForRow(row);
    suggestions_->setFixedHeight(height);
    // Wide enough for every line, a port's permission note included.
    int widest = 0;
    for (int row = 0; row < suggestions_->count(); ++row)
      for (const QString& line : suggestions_->item(row)->text().split('\n'))
        widest = std::max(widest, suggestions_->fontMetrics().horizontalAdvance(line));
    const int iconAndMargins = suggestions_->iconSize().width() + 40;
    suggestions_->setMinimumWidth(std::min(std::max(360, widest + iconAndMargins), available.width() * 9 / 10));
    connect(suggestions_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
      field_->setText(item->data(Qt::UserRole).toString());
      field_->setFocus();
    });
    connect(suggestions_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
      if (item != nullptr && suggestions_->hasFocus()) field_->setText(item->data(Qt::UserRole).toString());
    });
    connect(suggestions_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
      field_->setText(item->data(Qt::UserRole).toString());
      accept();
    });
    layout->addWidget(suggestions_);
  }
  layout->addWidget(buttons);
  adjustSize();
  resize(std::min(width(), available.width()), std::min(height(), available.height()));
  if (note_ == nullptr) setFixedSize(size());  // a note may need room as it comes and goes
  QRect frame = rect();
  frame.moveCenter(available.center());
  move(frame.topLeft());
}

std::optional<std::string> RunLineInputDialog(const std::string& caption, const std::string& prompt,
                                              const std::string& initial, QWidget* parent,
                                              const std::vector<PortSuggestion>& suggestions,
                                              std::function<std::string(const std::string&)> noteFor) {
  const QString initialText = QString::fromStdString(initial);
  LineInputDialog dialog(QString::fromStdString(caption), QString::fromStdString(prompt),
                         initialText, parent, suggestions, std::move(noteFor));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Field()->text().toStdString();
}

void LineInputDialog::UpdateNote() {
  const std::string note = noteFor_(field_->text().trimmed().toStdString());
  SetElidedText(note_, QString::fromStdString(note), widestLine_);
  note_->setVisible(!note.empty());
  adjustSize();
}
