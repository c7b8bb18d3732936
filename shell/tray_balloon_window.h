#pragma once
// The balloon the program draws itself where the desktop's tray takes icons but shows no
// notifications of its own (an XEmbed tray on X11). Qt's balloon there is a new window with a new
// palette and a new icon for every message, and each one leaves about half a kilobyte in Qt's
// pixmap cache for good: a port that keeps filling the receive buffer would grow the process
// without end. This window is made once and only given new words.
#include <QPixmap>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

class TrayBalloonWindow : public QWidget {
 public:
  TrayBalloonWindow();

  // Shows the title and the text (as plain text, never markup: the text may be received data)
  // beside `anchor`, the tray icon's rectangle on the screen (invalid: the screen's corner), for
  // `timeoutMs`. An empty text takes the balloon down.
  void ShowMessage(const QString& title, const QString& text, const QRect& anchor, int timeoutMs);

  // Without a tray icon to stand beside. On Wayland, where a program cannot place a window of its
  // own on the screen, the balloon is a popup of `window` (the main window, when it is shown),
  // beside it as beside an icon; elsewhere at the screen's corner.
  void ShowWithoutIcon(const QString& title, const QString& text, QWidget* window, int timeoutMs);

  QString Title() const { return title_; }
  QString Text() const { return text_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap icon_;
  QString title_;
  QString text_;
  QTextLayout titleLines_;
  QTextLayout textLines_;
  QPoint titleAt_, textAt_;
  QTimer hideTimer_;
};

// Where a balloon of `size` goes: its right edge lined up with the icon's, above an icon in the
// lower half of `screen` and below one in the upper half, moved inside `screen` when it would
// stick out. With no icon rectangle: the bottom-right corner of `screen`.
QPoint BalloonPosition(const QSize& size, const QRect& anchor, const QRect& screen);
