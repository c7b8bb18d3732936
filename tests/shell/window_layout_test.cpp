// The window's controls: places, sizes, hints, colours, drawing order, and what a render shows.
#include <QLabel>
#include <QMenu>

#include "indicator_circle.h"
#include "main_window_fixture.h"
#include "picture_box.h"
#include "wire.h"

namespace {
using WindowLayout = MainWindowFixture;

// QColor built from a QRgb drops the alpha channel and is always opaque, so these comparisons
// against opaque colours hold whatever the image's format carries in alpha.
QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

TEST_F(WindowLayout, WindowIsFramelessWhiteAndOfClientSize) {
  // 436 by 232 is the client area; the frameless flag means no title bar or border is added around
  // it.
  EXPECT_EQ(window_->size(), QSize(436, 232));
  EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window_->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(window_->font().pixelSize(), 11);
  // The font checks here back up the later render tests: an 11-pixel font with antialiasing off is
  // what lets captions be pure black on white.
  EXPECT_EQ(window_->font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
  // Double buffered: Qt paints every widget through its back buffer unless told to paint on screen.
  EXPECT_FALSE(window_->testAttribute(Qt::WA_PaintOnScreen));
  // Children are found recursively, so nested widgets such as the inner ground wire are covered
  // too; the object name in the message identifies which one failed.
  for (const QWidget* child : window_->findChildren<QWidget*>())
    EXPECT_FALSE(child->testAttribute(Qt::WA_PaintOnScreen)) << child->objectName().toStdString();
}

TEST_F(WindowLayout, ControlsSitAtTheirPlacesWithTheirHints) {
  struct Case {
    QWidget* control;
    QRect geometry;
    const char* hint;
  };
  const MainWindow& f = *window_;
  // Geometries are relative to each control's parent, so groundBarInnerWire's 0,0 is the top-left
  // of groundBarWire (checked below), not of the window; wires have no hint and show an empty
  // string.
  const Case cases[] = {
      {f.connectorPicture, {0, 32, 181, 76}, "DBClick for select number COM port"},
      {f.barrierPicture, {278, 32, 150, 190}, "Мнемоника контроля шлагбаумом"},
      {f.carPicture, {346, 166, 82, 57}, "Мнемоника наличия автомашины"},
      {f.remoteOptocouplerPicture, {187, 12, 82, 57}, "Мнемоника оптрона-2"},
      {f.beamOptocouplerPicture, {61, 166, 82, 57}, "Мнемоника оптрона-1"},
      {f.remoteControlPicture, {295, 15, 30, 51}, "Мнемоника пульта ДУ"},
      {f.dcdPin, {11, 49, 15, 15}, "Input - Pin 1"},
      {f.rxPin, {46, 49, 15, 15}, "Input - Pin 2"},
      {f.txPin, {82, 49, 15, 15}, "Enable transmission of the packet $FE"},
      {f.dtrPin, {117, 49, 15, 15}, "Output - Pin 4"},
      {f.gndPin, {153, 49, 15, 15}, "GND"},
      {f.dsrPin, {28, 84, 15, 15}, "Input - Pin 6"},
      {f.rtsPin, {64, 84, 15, 15}, "Output - Pin 7"},
      {f.ctsPin, {100, 84, 15, 15}, "Input - Pin 8"},
      {f.riPin, {135, 84, 15, 15}, "Input - Pin 9"},
      {f.groundBarWire, {153, 70, 15, 1}, ""},
      {f.groundBarInnerWire, {0, 0, 15, 1}, ""},
      {f.groundDropWire, {160, 62, 1, 9}, ""},
      {f.dtrToOptocouplerWire, {124, 26, 70, 1}, ""},
      {f.groundToOptocouplerWire, {167, 56, 29, 1}, ""},
      {f.dtrRiserWire, {124, 26, 1, 24}, ""},
      {f.rtsToOptocouplerWire, {71, 97, 1, 81}, ""},
      {f.dsrDropWire, {35, 97, 1, 113}, ""},
      {f.dsrToOptocouplerWire, {35, 209, 35, 1}, ""},
      {f.photocellLowerWire, {134, 209, 148, 1}, ""},
      {f.photocellUpperWire, {134, 180, 148, 1}, ""},
      {f.remoteButtonLowerWire, {261, 56, 39, 1}, ""},
      {f.remoteButtonUpperWire, {261, 26, 39, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(c.control->geometry(), c.geometry);
    // The hints are UTF-8 byte strings in the source, so they are decoded with fromUtf8 before
    // comparing with the QString tooltip.
    EXPECT_EQ(c.control->toolTip(), QString::fromUtf8(c.hint));
  }
  EXPECT_EQ(f.groundBarInnerWire->parentWidget(), f.groundBarWire);
}

TEST_F(WindowLayout, LabelsShowTheirTextsInTheirColours) {
  struct Case {
    QLabel* label;
    QPoint position;
    const char* text;
    bool grey;
    const char* hint;
  };
  const MainWindow& f = *window_;
  // Each pin number carries the same hint as its pin in the table above, and pin numbers are grey
  // (128,128,128) while names and headings are black.
  const Case cases[] = {
      {f.dcdLabel, {25, 39}, "DCD", false, ""},     {f.rxLabel, {60, 39}, "RX", false, ""},
      {f.txLabel, {95, 39}, "TX", false, ""},      {f.dtrLabel, {131, 39}, "DTR", false, ""},
      {f.dsrLabel, {27, 71}, "DSR", false, ""},     {f.rtsLabel, {63, 71}, "RTS", false, ""},
      {f.ctsLabel, {99, 71}, "CTS", false, ""},     {f.riLabel, {138, 71}, "RI", false, ""},
      {f.dcdPinNumber, {16, 49}, "1", true, "Input - Pin 1"},
      {f.rxPinNumber, {51, 49}, "2", true, "Input - Pin 2"},
      {f.txPinNumber, {87, 49}, "3", true, "Enable transmission of the packet $FE"},
      {f.dtrPinNumber, {122, 49}, "4", true, "Output - Pin 4"},
      {f.gndPinNumber, {158, 49}, "5", true, "GND"},
      {f.dsrPinNumber, {33, 84}, "6", true, "Input - Pin 6"},
      {f.rtsPinNumber, {69, 84}, "7", true, "Output - Pin 7"},
      {f.ctsPinNumber, {105, 84}, "8", true, "Input - Pin 8"},
      {f.riPinNumber, {140, 84}, "9", true, "Input - Pin 9"},
      {f.beamSensorHeading, {85, 153}, "Контроль датчика прерывания луча", false, ""},
      {f.remoteControlHeading, {199, 0}, "Контроль пульта ДУ (параллельно кнопке)", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.label->pos(), c.position);
    EXPECT_EQ(c.label->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(c.label->toolTip(), QString::fromUtf8(c.hint));
    EXPECT_EQ(c.label->palette().color(QPalette::WindowText),
              c.grey ? QColor(128, 128, 128) : QColor(Qt::black));
    EXPECT_FALSE(c.label->wordWrap());
    EXPECT_FALSE(c.label->autoFillBackground());
    // Equal to sizeHint means the label was sized to fit its text, with no extra width or
    // wrapping.
    EXPECT_EQ(c.label->size(), c.label->sizeHint());  // sized to the text
  }
  // Sized to the text in an 11-pixel font: one line high, and the headings about as wide as laid
  // out for Tahoma (187 and 222 pixels).
  EXPECT_LE(f.beamSensorHeading->height(), 15);
  // The 25-pixel tolerance allows another font with different metrics: 187 accepts 162 to 212, 222
  // accepts 197 to 247.
  EXPECT_NEAR(f.beamSensorHeading->width(), 187, 25);
  EXPECT_NEAR(f.remoteControlHeading->width(), 222, 25);
}

// Among siblings, a later entry in children() is painted above earlier ones and wins childAt, so
// the list must appear in strictly rising index order; a control that is not a direct child gives
// index -1 and fails the check.
TEST_F(WindowLayout, LaterControlsLieOverEarlierOnesAndWiresOverAll) {
  const MainWindow& f = *window_;
  const QWidget* order[] = {f.connectorPicture, f.barrierPicture, f.rtsPin, f.dtrPin, f.rtsLabel, f.dtrLabel, f.dsrPin, f.ctsPin,
                            f.dsrLabel, f.ctsLabel, f.riPin, f.riLabel, f.dcdLabel, f.dcdPin, f.rxPin, f.txPin,
                            f.gndPin, f.rxLabel, f.txLabel, f.dcdPinNumber, f.rxPinNumber, f.txPinNumber,
                            f.dtrPinNumber, f.gndPinNumber, f.dsrPinNumber, f.rtsPinNumber, f.ctsPinNumber, f.riPinNumber,
                            f.carPicture, f.remoteOptocouplerPicture, f.beamOptocouplerPicture, f.beamSensorHeading, f.remoteControlHeading, f.remoteControlPicture};
  const QObjectList children = window_->children();
  int previous = -1;
  for (const QWidget* control : order) {
    const int index = children.indexOf(const_cast<QWidget*>(control));
    EXPECT_GT(index, previous) << control->toolTip().toStdString();
    previous = index;
  }
  // The wires only have to come after the last ordered control, the remote control picture; their
  // order among themselves is not checked, and groundBarInnerWire is left out because its parent
  // is groundBarWire.
  for (const QWidget* wire : {f.groundBarWire, f.groundDropWire, f.dtrToOptocouplerWire, f.groundToOptocouplerWire, f.dtrRiserWire, f.rtsToOptocouplerWire,
                              f.dsrDropWire, f.dsrToOptocouplerWire, f.photocellLowerWire, f.photocellUpperWire, f.remoteButtonLowerWire, f.remoteButtonUpperWire})
    EXPECT_GT(children.indexOf(const_cast<QWidget*>(wire)), previous);
  // Mouse presses go to the topmost control: the pin number over its circle, the car over the
  // barrier, the key fob over the barrier.
  EXPECT_EQ(window_->childAt(90, 55), f.txPinNumber);
  EXPECT_EQ(window_->childAt(400, 200), f.carPicture);
  EXPECT_EQ(window_->childAt(300, 40), f.remoteControlPicture);
}

TEST_F(WindowLayout, RenderShowsCirclesWiresAndWhiteBackground) {
  // Only RTS and DSR are switched on; CTS keeps its unset colour, which the cases below expect to
  // be black.
  window_->SetIndicatorColour(Indicator::Rts, kOutputOnColour);
  window_->SetIndicatorColour(Indicator::Dsr, kInputOnColour);
  const QImage image = window_->grab().toImage();
  ASSERT_EQ(image.size(), QSize(436, 232));
  struct Case {
    QPoint point;
    QColor colour;
    const char* what;
  };
  // Points are offsets inside the 15 by 15 circle boxes: +3,+7 falls in the fill, +7,0 and +14,+7
  // on the outline. At 64+7, 84+14 = 71,98 the RTS-to-optocoupler wire (x 71, y 97 to 177) lies
  // over the outline, so grey wins there.
  const Case cases[] = {
      {{64 + 3, 84 + 7}, QColor(0, 255, 0), "rts fill, lime"},
      {{28 + 3, 84 + 7}, QColor(255, 255, 0), "dsr fill, yellow"},
      {{100 + 3, 84 + 7}, QColor(0, 0, 0), "cts fill, black"},
      {{64 + 7, 84}, QColor(0, 0, 0), "rts outline"},
      {{64 + 14, 84 + 7}, QColor(0, 0, 0), "rts outline right"},
      {{64 + 7, 84 + 14}, QColor(128, 128, 128), "wire rtsToOptocouplerWire over the rts outline"},
      {{64, 84 + 7}, QColor(0, 0, 0), "rts outline left"},
      {{50, 209}, QColor(128, 128, 128), "wire dsrToOptocouplerWire"},
      {{200, 180}, QColor(128, 128, 128), "wire photocellUpperWire"},
      {{35, 150}, QColor(128, 128, 128), "wire dsrDropWire"},
      {{5, 5}, QColor(255, 255, 255), "background"},
      {{220, 120}, QColor(255, 255, 255), "background between the parts"},
      {{430, 5}, QColor(255, 255, 255), "background right of the heading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(At(image, c.point.x(), c.point.y()), c.colour);
  }
  // The corner pixels of a circle's box are outside the circle and show what lies beneath.
  EXPECT_NE(At(image, 64, 84), QColor(0, 255, 0));
}

TEST_F(WindowLayout, TextIsDrawnWithoutGreyFringe) {
  // Over white, a label's pixels are pure white or its own colour: nothing blended to spoil the
  // white see-through colour.
  const QImage image = window_->RenderWindow();
  for (QLabel* label : {window_->beamSensorHeading, window_->remoteControlHeading}) {
    int inked = 0;
    // Clipped to the window because a heading near the right edge can overrun it: 199 plus a width
    // of up to 247 reaches 446, past 436.
    const QRect area = label->geometry().intersected(window_->rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = At(image, x, y);
        if (c == QColor(Qt::white)) continue;
        // Where a wire or picture lies on top of this heading, the pixel belongs to that control
        // and is not judged as text.
        if (label == window_->remoteControlHeading && window_->childAt(x, y) != label) continue;  // wires, pictures
        EXPECT_EQ(c, QColor(Qt::black)) << x << "," << y;
        ++inked;
      }
    // Requiring over 100 inked pixels stops an all-white render, where the heading drew nothing,
    // from passing.
    EXPECT_GT(inked, 100);
  }
}

// At double scale the shape is still made of whole window pixels: each caption is drawn in whole
// window pixels too (2 by 2 blocks of one colour), so no white from inside a glyph's pixel shows
// as a halo on a dark desktop.
TEST_F(WindowLayout, AtDoubleScaleCaptionsFillWholeWindowPixels) {
  for (QLabel* caption : {window_->beamSensorHeading, window_->remoteControlHeading}) {
    // The image is twice the caption's size in device pixels with a ratio of 2, so the render lays
    // each window pixel over a 2 by 2 block of device pixels.
    QImage image(caption->size() * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    caption->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int blackPixels = 0, splitBlocks = 0;
    // The stride of 2 walks whole blocks; a block counts as split when any of its four pixels
    // differs from its top-left one, and a dark top-left (grey below 128) counts as ink.
    for (int y = 0; y + 1 < image.height(); y += 2)
      for (int x = 0; x + 1 < image.width(); x += 2) {
        const QRgb corner = image.pixel(x, y);
        if (image.pixel(x + 1, y) != corner || image.pixel(x, y + 1) != corner || image.pixel(x + 1, y + 1) != corner)
          ++splitBlocks;
        if (qGray(corner) < 128) ++blackPixels;
      }
    EXPECT_GT(blackPixels, 50) << caption->text().toStdString() << ": the caption is drawn";
    EXPECT_EQ(splitBlocks, 0) << caption->text().toStdString();
  }
}

TEST_F(WindowLayout, WindowShapeKeepsExactlyTheNonWhitePixels) {
  const QImage image = window_->RenderWindow();
  const QRegion shape = window_->mask();
  int mismatches = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (shape.contains(QPoint(x, y)) == (QColor(image.pixel(x, y)) == QColor(Qt::white))) ++mismatches;
  EXPECT_EQ(mismatches, 0);
  // 71,91 is the centre of the RTS circle box at 64,84 (plus 7,7).
  EXPECT_TRUE(shape.contains(QPoint(71, 91)));   // rts
  EXPECT_TRUE(shape.contains(QPoint(50, 209)));  // a wire
  EXPECT_FALSE(shape.contains(QPoint(5, 5)));
}

TEST_F(WindowLayout, PopupMenuOffersAboutSeparatorCloseThenTheTimelineThePortChoiceAndTheEnduranceRun) {
  const QList<QAction*> actions = window_->popupMenu->actions();
  // Exactly seven entries in this order; the separators at indices 1 and 3 split About, Close and
  // the three tool entries.
  ASSERT_EQ(actions.size(), 7);
  EXPECT_EQ(actions[0]->text(), "About");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "Close");
  EXPECT_TRUE(actions[3]->isSeparator());
  EXPECT_EQ(actions[4]->text(), "Timeline...");
  EXPECT_EQ(actions[5]->text(), "Choose port...");
  EXPECT_EQ(actions[6]->text(), "Endurance run...");
  // Only the endurance run is checked for being checkable; it works as an on/off toggle.
  EXPECT_TRUE(actions[6]->isCheckable());
}

TEST(AboutBalloon, HasFourLinesWithTheRuleOf53Hyphens) {
  // Splitting on newlines must give exactly four parts, so the text has no trailing newline; one
  // would add an empty fifth part.
  const QStringList lines = QString::fromStdString(AboutBalloonText()).split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "• авто-управление приводом шлагбаума через пульт ДУ");
  EXPECT_EQ(lines[1], "• мониторинг датчика прерывания луча");
  // QString(53, '-') builds the rule from 53 hyphens.
  EXPECT_EQ(lines[2], QString(53, '-'));
  EXPECT_EQ(lines[3], "Разработчик:  Вирелан");
}
}  // namespace
