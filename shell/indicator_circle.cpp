/*
 * Draws a pin's circle and shows it to assistive technology through a factory installed the first
 * time any circle is made. The accessible object reads everything from the widget at each query:
 * the name from AccessibleText, the description from the tool tip, checked from On. SetFill is
 * where a change between on and off is noticed, and it sends the state and name events so a screen
 * reader reads the circle again. SetLine sets the kind and the press, which decide Tab focus,
 * checkability and the press and toggle actions.
 */
#include "indicator_circle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {
// The circle as assistive technology sees it: an output a toggle button, an input an indicator,
// both checked while their line is on.
class IndicatorCircleAccessible : public QAccessibleWidget {
 public:
  // The role is chosen from the kind when Qt makes this object.
  explicit IndicatorCircleAccessible(IndicatorCircle* circle)
      : QAccessibleWidget(circle, circle->Kind() == PinKind::Output ? QAccessible::Button : QAccessible::Indicator) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return Circle()->AccessibleText();
    if (t == QAccessible::Description) return Circle()->toolTip();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // A fixed pin is neither checkable nor checked.
    s.checkable = Circle()->Kind() != PinKind::Fixed;
    s.checked = Circle()->Kind() != PinKind::Fixed && Circle()->On();
    return s;
  }
  QStringList actionNames() const override {
    if (Circle()->Kind() != PinKind::Output) return QAccessibleWidget::actionNames();
    // Press and toggle both run the same press, listed before the widget's own actions.
    return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (Circle()->Kind() == PinKind::Output && (name == pressAction() || name == toggleAction())) {
      Circle()->Press();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  IndicatorCircle* Circle() const { return static_cast<IndicatorCircle*>(widget()); }
};

QAccessibleInterface* CircleAccessibleFactory(const QString&, QObject* object) {
  // Null for any other object, so Qt makes its usual interface for it.
  if (auto* circle = dynamic_cast<IndicatorCircle*>(object)) return new IndicatorCircleAccessible(circle);
  return nullptr;
}
}  // namespace

IndicatorCircle::IndicatorCircle(QWidget* parent, const QPoint& position, const QString& hint)
    : QWidget(parent) {
  // A function-local static is set once per program, so the factory is installed by the first
  // circle only.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(CircleAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  setGeometry(QRect(position, QSize(kSize, kSize)));
  setToolTip(hint);
}

void IndicatorCircle::SetFill(const QColor& fill) {
  // The same colour again: no repaint and no events.
  if (fill == fill_) return;
  const bool wasOn = On();
  fill_ = fill;
  update();
  // Events go out only when the on state flips, for pins that are not fixed, and only while an
  // accessibility client is active.
  if (wasOn != On() && kind_ != PinKind::Fixed && QAccessible::isActive()) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent stateChange(this, changed);
    QAccessible::updateAccessibility(&stateChange);
    QAccessibleEvent nameChange(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChange);
  }
}

void IndicatorCircle::SetLine(const QString& name, PinKind kind, std::function<void()> press) {
  line_ = name;
  kind_ = kind;
  press_ = std::move(press);
  // Only an output takes the focus, and only from Tab, not from a click.
  setFocusPolicy(kind == PinKind::Output ? Qt::TabFocus : Qt::NoFocus);
}

QString IndicatorCircle::AccessibleText() const {
  switch (kind_) {
    case PinKind::Output: return line_ + (On() ? QStringLiteral(", output, on") : QStringLiteral(", output, off"));
    case PinKind::Input: return line_ + (On() ? QStringLiteral(", input, on") : QStringLiteral(", input, off"));
    case PinKind::Fixed: return line_;
  }
  // Reached only by a value outside the enum's three kinds.
  return line_;
}

void IndicatorCircle::Press() const {
  if (kind_ == PinKind::Output && press_) press_();
}

void IndicatorCircle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);  // no blended rim against the white key
  painter.setPen(Qt::black);
  painter.setBrush(fill_);
  const int side = std::min(width(), height());
  // With kSize 15 the side is 15; the rectangle 0..14 plus the one-pixel pen keeps the outline
  // within pixels 0 to 14, centred in a box that is not square.
  painter.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side - 1, side - 1));
  // The window's focus child: the pin Tab reached, also while the desktop has not activated the
  // window (keys still reach it).
  if (kind_ == PinKind::Output && window()->focusWidget() == this) {
    // The keyboard's focus: a dotted square along the box, touching the circle only at its sides.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // Shrunk by one so the dotted square's right and bottom edges stay inside the box.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}
