#include "picture_art.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kWhite(255, 255, 255);
const QColor kInk(0, 0, 0);
const QColor kSteel(90, 90, 96);
const QColor kLight(232, 232, 226);  // "white" parts: never pure white
const QColor kRed(210, 30, 30);
const QColor kDarkRed(120, 20, 20);
const QColor kYellow(255, 220, 0);
const QColor kOrange(255, 140, 0);
const QColor kGlass(150, 200, 235);
const QColor kAsphalt(110, 110, 110);
const QColor kGrass(70, 150, 60);

QImage Blank(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(kWhite);
  return image;
}

// A painter without antialiasing: the pixels next to white stay free of blended colours.
struct CrispPainter : QPainter {
  explicit CrispPainter(QImage* image) : QPainter(image) {
    setRenderHint(QPainter::Antialiasing, false);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
  }
  void Box(int x, int y, int w, int h, const QColor& fill, const QColor& edge = kInk) {
    setPen(edge);
    setBrush(fill);
    drawRect(x, y, w - 1, h - 1);
  }
  void Line(int x1, int y1, int x2, int y2, const QColor& colour, int width = 1) {
    setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    drawLine(x1, y1, x2, y2);
  }
  void Polygon(const QPolygon& points, const QColor& fill, const QColor& edge = kInk) {
    setPen(edge);
    setBrush(fill);
    drawPolygon(points);
  }
  void Ellipse(int x, int y, int w, int h, const QColor& fill, const QColor& edge = kInk) {
    setPen(edge);
    setBrush(fill);
    drawEllipse(x, y, w - 1, h - 1);
  }
};

// The boom: red and light stripes along a bar from the pivot, horizontal or upright.
void DrawBoom(CrispPainter& p, bool upright) {
  const int pivotX = 27, pivotY = 104;
  const int length = 118, thickness = 8;
  for (int i = 0; i < length; i += 12) {
    const QColor stripe = (i / 12) % 2 == 0 ? kRed : kLight;
    const int part = std::min(12, length - i);
    if (upright)
      p.fillRect(pivotX - thickness / 2, pivotY - i - part, thickness, part, stripe);
    else
      p.fillRect(pivotX + i, pivotY - thickness / 2, part, thickness, stripe);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(kInk);
  if (upright)
    p.drawRect(pivotX - thickness / 2, pivotY - length, thickness - 1, length - 1);
  else
    p.drawRect(pivotX, pivotY - thickness / 2, length - 1, thickness - 1);
}
}  // namespace

QImage DrawConnectorOutline() {
  QImage image = Blank(181, 76);
  CrispPainter p(&image);
  // The D-shaped shell of a 9-pin plug, seen from the pin side.
  const QPolygon shell({{3, 4}, {177, 4}, {160, 71}, {20, 71}});
  p.Polygon(shell, kSteel);
  const QPolygon face({{7, 7}, {173, 7}, {157, 68}, {23, 68}});
  p.Polygon(face, QColor(214, 214, 206), QColor(60, 60, 60));
  // Pin sockets behind the circles, so a circle that is off still sits on a visible ring.
  const int upperX[] = {11, 46, 82, 117, 153};
  const int lowerX[] = {28, 64, 100, 135};
  for (int x : upperX) p.Ellipse(x - 2, 15, 19, 19, QColor(170, 170, 160), QColor(110, 110, 100));
  for (int x : lowerX) p.Ellipse(x - 2, 50, 19, 19, QColor(170, 170, 160), QColor(110, 110, 100));
  return image;
}

QImage DrawBarrier(bool open) {
  QImage image = Blank(150, 190);
  CrispPainter p(&image);
  // Ground strip of the lane.
  p.fillRect(2, 184, 147, 4, kAsphalt);
  // Beam sensor post on the left edge, where the sensor wires arrive; its beam crosses the lane.
  p.Box(2, 140, 10, 44, QColor(60, 60, 66));
  p.Ellipse(4, 154, 7, 7, open ? kYellow : kOrange);
  for (int x = 14; x < 148; x += 8) p.Line(x, 157, x + 3, 157, kRed);
  // Cabinet of the drive with its door and the pivot of the boom.
  p.Box(16, 98, 24, 86, kYellow);
  p.Box(20, 124, 16, 50, QColor(235, 200, 0));
  p.Line(22, 110, 34, 110, kSteel);
  p.Line(22, 114, 34, 114, kSteel);
  DrawBoom(p, open);
  p.Ellipse(23, 100, 9, 9, kSteel);
  // Support fork at the far end, holding the boom when it is down.
  p.Box(138, 110, 6, 74, kSteel);
  p.Line(134, 108, 147, 108, kSteel, 2);
  return image;
}

QImage DrawCar(bool present) {
  QImage image = Blank(126, 87);
  CrispPainter p(&image);
  // The lane: asphalt with a dashed middle line.
  p.fillRect(2, 78, 122, 8, kAsphalt);
  for (int x = 6; x < 120; x += 16) p.fillRect(x, 81, 8, 2, kYellow);
  if (!present) return image;
  // Tyres, body, roof with windscreen, lights, grille and number plate of a car facing us.
  p.Box(12, 62, 16, 18, kInk);
  p.Box(98, 62, 16, 18, kInk);
  p.Polygon(QPolygon({{30, 8}, {96, 8}, {108, 34}, {18, 34}}), kRed);
  p.Polygon(QPolygon({{34, 13}, {92, 13}, {101, 32}, {25, 32}}), kGlass, kDarkRed);
  p.Box(6, 34, 114, 32, kRed);
  p.Box(2, 36, 6, 6, kRed);    // mirrors
  p.Box(118, 36, 6, 6, kRed);
  p.Ellipse(11, 40, 18, 12, kYellow);
  p.Ellipse(97, 40, 18, 12, kYellow);
  p.Box(38, 40, 50, 12, QColor(50, 50, 50));
  for (int x = 42; x < 86; x += 6) p.Line(x, 42, x, 49, kSteel);
  p.Box(4, 62, 118, 6, kSteel);
  p.Box(46, 55, 34, 8, kLight);
  return image;
}

QImage DrawOptocoupler(bool lit, bool diodeOnLeft) {
  // Drawn with the diode on the left, then mirrored when the diode belongs on the right.
  QImage image = Blank(68, 51);
  {
    CrispPainter p(&image);
    // Leads at the four corners reach the edges, where the wires meet the picture.
    for (int y : {10, 40}) {
      p.Line(0, y, 14, y, kInk, 2);
      p.Line(53, y, 67, y, kInk, 2);
    }
    // Package.
    p.Box(10, 2, 48, 47, lit ? QColor(255, 244, 200) : QColor(208, 208, 208));
    // Diode: anode at the top lead, triangle pointing down to its bar, cathode at the bottom.
    p.Line(21, 11, 21, 18, kInk);
    p.Line(21, 32, 21, 40, kInk);
    p.Line(10, 11, 21, 11, kInk);
    p.Line(10, 40, 21, 40, kInk);
    p.Polygon(QPolygon({{14, 18}, {28, 18}, {21, 30}}), lit ? kRed : QColor(120, 120, 120));
    p.Line(14, 31, 28, 31, kInk, 2);
    // Light arrows from the diode to the transistor.
    const QColor arrow = lit ? kOrange : QColor(140, 140, 140);
    for (int y : {20, 27}) {
      p.Line(31, y, 38, y, arrow, 2);
      p.Polygon(QPolygon({{38, y - 3}, {42, y}, {38, y + 3}}), arrow, arrow);
    }
    // Phototransistor: base bar, collector to the top lead, emitter with its arrow to the bottom.
    p.Line(45, 16, 45, 34, kInk, 2);
    p.Line(46, 21, 52, 13, kInk);
    p.Line(52, 13, 52, 11, kInk);
    p.Line(52, 11, 58, 11, kInk);
    p.Line(46, 29, 52, 37, kInk);
    p.Line(52, 37, 52, 40, kInk);
    p.Line(52, 40, 58, 40, kInk);
    p.Polygon(QPolygon({{48, 35}, {52, 37}, {51, 32}}), kInk);
  }
  if (!diodeOnLeft) image = image.mirrored(true, false);
  return image;
}

QImage DrawKeyFob(bool pressed) {
  QImage image = Blank(30, 51);
  CrispPainter p(&image);
  // Key ring eye, body, the signal lamp and the one button.
  p.Ellipse(11, 0, 8, 8, kSteel);
  p.Ellipse(13, 2, 4, 4, QColor(250, 250, 250), QColor(250, 250, 250));
  p.Box(3, 6, 24, 42, QColor(45, 45, 55));
  p.Line(0, 11, 3, 11, kInk);  // contacts where the optocoupler's output is soldered
  p.Line(0, 41, 3, 41, kInk);
  p.Ellipse(12, 10, 6, 6, pressed ? kRed : QColor(90, 30, 30));
  if (pressed) {
    p.Ellipse(8, 24, 14, 14, QColor(150, 150, 150), kInk);
    p.Ellipse(10, 26, 10, 10, QColor(120, 120, 120), QColor(90, 90, 90));
  } else {
    p.Ellipse(7, 22, 16, 16, QColor(200, 200, 200), kInk);
    p.Ellipse(9, 23, 12, 12, QColor(225, 225, 225), QColor(170, 170, 170));
  }
  return image;
}

std::vector<NamedPicture> RuntimePictures() {
  return {
      {"Nice Signo 6_open.bmp", DrawBarrier(true)},
      {"Nice Signo 6_close.bmp", DrawBarrier(false)},
      {"car_on.bmp", DrawCar(true)},
      {"car_off.bmp", DrawCar(false)},
      {"optron1_on.bmp", DrawOptocoupler(true, false)},
      {"optron1_off.bmp", DrawOptocoupler(false, false)},
      {"optron2_on.bmp", DrawOptocoupler(true, true)},
      {"optron2_off.bmp", DrawOptocoupler(false, true)},
      {"pult_on.bmp", DrawKeyFob(true)},
      {"pult_off.bmp", DrawKeyFob(false)},
  };
}
