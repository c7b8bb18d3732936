#pragma once
// The program's pictures, drawn with QPainter: the design-time pictures the window starts with
// and the ten run-time picture files (written by tools/make_pictures). Edges are drawn without
// antialiasing and nothing inside a picture is pure white, because white is the window's
// see-through colour; every picture keeps a white bottom-left pixel, its transparent colour.
#include <QImage>
#include <QString>
#include <vector>

QImage DrawConnectorOutline();                        // 181 x 76
QImage DrawBarrier(bool open);                        // 150 x 190
QImage DrawCar(bool present);                         // 126 x 87; without a car: the empty lane
QImage DrawOptocoupler(bool lit, bool diodeOnLeft);   // 68 x 51
QImage DrawKeyFob(bool pressed);                      // 30 x 51

struct NamedPicture {
  QString fileName;  // inside pic/
  QImage image;
};

// The ten picture files the program loads at run time.
std::vector<NamedPicture> RuntimePictures();
