/*
 * Lays out, places and paints one reusable balloon window that hides itself after a timeout or a
 * click. ShowMessage stores the words, breaks title and text into their QTextLayouts through
 * BreakLines and sizes the window from them. It then positions the window with BalloonPosition on
 * the anchor's screen and restarts the hide timer. paintEvent draws the kept layouts at titleAt_
 * and textAt_. ShowWithoutIcon only picks the anchor, or on Wayland a transient parent, before
 * calling ShowMessage.
 */
#include "tray_balloon_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <QtMath>
#include <algorithm>

namespace {
const QColor kBalloonYellow(0xff, 0xff, 0xe1);
constexpr int kMargin = 8;
constexpr int kGap = 4;             // between the icon and the balloon, and inside it
constexpr int kMaxTextWidth = 420;  // longer texts wrap, at spaces where they have any
constexpr int kIconSize = 32;
}  // namespace

QPoint BalloonPosition(const QSize& size, const QRect& anchor, const QRect& screen) {
  QPoint at;
  if (!anchor.isValid()) {
    // With screen 0,0 1280x800 and anchor 1200,770 32x30 (lower half, right edge 1231), a 300x100
    // balloon goes to x 1232-300=932 and y 770-4-100=666.
    at = QPoint(screen.right() + 1 - size.width(), screen.bottom() + 1 - size.height());
  } else {
    const bool iconInLowerHalf = anchor.center().y() > screen.center().y();
    at.setX(anchor.right() + 1 - size.width());
    at.setY(iconInLowerHalf ? anchor.top() - kGap - size.height() : anchor.bottom() + 1 + kGap);
  }
  // The max keeps clamp's upper bound at or above the lower one, so a balloon wider or taller than
  // the screen is pinned to its left or top edge.
  at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
  at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
  return at;
}

TrayBalloonWindow::TrayBalloonWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      icon_(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(kIconSize, kIconSize)) {
  QFont bold = font();
  bold.setBold(true);
  titleLines_.setFont(bold);
  textLines_.setFont(font());
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  titleLines_.setTextOption(wrap);
  textLines_.setTextOption(wrap);
  // Single-shot: each message hides once, and a later start restarts the count.
  hideTimer_.setSingleShot(true);
  connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

namespace {
// Breaks `lines`' text into lines no wider than kMaxTextWidth, at spaces where it can and inside a
// longer word where it must, and at its line feeds; returns the size they take.
QSize BreakLines(QTextLayout& lines, QString text) {
  // QTextLayout breaks at the Unicode line separator, not at a line feed; a lone carriage return
  // becomes a space.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  lines.setText(text);
  lines.beginLayout();
  qreal height = 0, width = 0;
  for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
    line.setLineWidth(kMaxTextWidth);
    line.setPosition(QPointF(0, height));
    height += line.height();
    // The natural width, not the 420 px line width, so a short message gets a narrow window.
    width = std::max(width, line.naturalTextWidth());
  }
  lines.endLayout();
  return QSize(qCeil(width), qCeil(height));
}
}  // namespace

void TrayBalloonWindow::ShowMessage(const QString& title, const QString& text, const QRect& anchor,
                                    int timeoutMs) {
  if (text.isEmpty()) {
    hideTimer_.stop();
    hide();
    return;
  }
  title_ = title;
  text_ = text;
  const QSize titleSize = title.isEmpty() ? QSize(0, 0) : BreakLines(titleLines_, title);
  const QSize textSize = BreakLines(textLines_, text);
  // Left edge of the words: 8 margin + 32 icon + 2×4 gap = 48 px.
  const int left = kMargin + kIconSize + 2 * kGap;
  titleAt_ = QPoint(left, kMargin);
  textAt_ = QPoint(left, kMargin + (title.isEmpty() ? 0 : titleSize.height() + kGap));
  // The height is never less than the icon plus margins: one 16 px line without a title ends at
  // 24, so the height is 40+8=48.
  setFixedSize(left + std::max(titleSize.width(), textSize.width()) + kMargin,
               std::max(textAt_.y() + textSize.height(), kMargin + kIconSize) + kMargin);

  // screenAt gives null for a point on no screen; then the primary screen, and with no screen at
  // all the window stays where it was.
  QScreen* screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) move(BalloonPosition(size(), anchor, screen->availableGeometry()));
  show();
  raise();
  update();
  hideTimer_.start(timeoutMs);
}

void TrayBalloonWindow::ShowWithoutIcon(const QString& title, const QString& text, QWidget* window,
                                        int timeoutMs) {
  const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (!wayland || window == nullptr || !window->isVisible() || window->windowHandle() == nullptr) {
    ShowMessage(title, text, QRect(), timeoutMs);
    return;
  }
  // A popup's place is kept relative to its parent, the one place Wayland lets a program choose.
  if (isVisible() && windowHandle()->transientParent() != window->windowHandle()) hide();
  // create() makes windowHandle() non-null for a window never shown before.
  create();
  windowHandle()->setTransientParent(window->windowHandle());
  ShowMessage(title, text, window->frameGeometry(), timeoutMs);
}

void TrayBalloonWindow::mousePressEvent(QMouseEvent*) {
  hideTimer_.stop();
  hide();
}

void TrayBalloonWindow::paintEvent(QPaintEvent*) {
  // Laid-out plain text: received data shows as it came, never read as markup.
  QPainter painter(this);
  painter.fillRect(rect(), kBalloonYellow);
  painter.setPen(Qt::black);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.drawPixmap(kMargin, kMargin, icon_);
  if (!title_.isEmpty()) titleLines_.draw(&painter, titleAt_);
  textLines_.draw(&painter, textAt_);
}
