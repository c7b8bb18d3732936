#pragma once
// A line indicator: the largest circle in its box, a one-pixel black outline and a fill colour.
// To assistive technology (AT-SPI, UI Automation) it is the line it shows, what kind of pin, and
// whether the line is on: "DTR, output, on"; an output's pin can be pressed there too. An output
// pin takes the keyboard focus with Tab and shows it as a dotted square in its box's corners,
// which the circle leaves free.
#include <QColor>
#include <QWidget>
#include <functional>

enum class PinKind { Input, Output, Fixed };

class IndicatorCircle : public QWidget {
 public:
  IndicatorCircle(QWidget* parent, const QPoint& position, const QString& hint);

  void SetFill(const QColor& fill);
  QColor Fill() const { return fill_; }
  bool On() const { return fill_ != QColor(Qt::black); }

  // The line's name ("DTR") and what the pin is; an output's press runs `press`.
  void SetLine(const QString& name, PinKind kind, std::function<void()> press = {});
  PinKind Kind() const { return kind_; }
  // "DTR, output, on", "DSR, input, off", "GND".
  QString AccessibleText() const;
  // An output's press, as a click on it does (nothing for other pins).
  void Press() const;

  static constexpr int kSize = 15;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor fill_ = Qt::black;
  QString line_;
  PinKind kind_ = PinKind::Fixed;
  std::function<void()> press_;
};
