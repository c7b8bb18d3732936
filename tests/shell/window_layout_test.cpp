// The window's controls: places, sizes, hints, colours, drawing order, and what a render shows.
#include <QLabel>
#include <QMenu>

#include "form_fixture.h"
#include "indicator_circle.h"
#include "picture_box.h"
#include "wire.h"

namespace {
using WindowLayout = FormFixture;

QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

TEST_F(WindowLayout, WindowIsFramelessWhiteAndOfClientSize) {
  EXPECT_EQ(form_->size(), QSize(436, 232));
  EXPECT_TRUE(form_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form_->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(form_->font().pixelSize(), 11);
  EXPECT_EQ(form_->font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
}

TEST_F(WindowLayout, ControlsSitAtTheirPlacesWithTheirHints) {
  struct Case {
    QWidget* control;
    QRect geometry;
    const char* hint;
  };
  const TForm1& f = *form_;
  const Case cases[] = {
      {f.Image3, {0, 32, 181, 76}, "DBClick for select number COM port"},
      {f.fon, {278, 32, 150, 190}, "Мнемоника контроля шлагбаумом"},
      {f.cars, {346, 166, 82, 57}, "Мнемоника наличия автомашины"},
      {f.optron2, {187, 12, 82, 57}, "Мнемоника оптрона-2"},
      {f.optron1, {61, 166, 82, 57}, "Мнемоника оптрона-1"},
      {f.pult, {295, 15, 30, 51}, "Мнемоника пульта ДУ"},
      {f.dcd, {11, 49, 15, 15}, "Input - Pin 1"},
      {f.rx, {46, 49, 15, 15}, "Input - Pin 2"},
      {f.tx, {82, 49, 15, 15}, "Enable transmission of the packet $FE"},
      {f.dtr, {117, 49, 15, 15}, "Output - Pin 4"},
      {f.gnd, {153, 49, 15, 15}, "GND"},
      {f.dsr, {28, 84, 15, 15}, "Input - Pin 6"},
      {f.rts, {64, 84, 15, 15}, "Output - Pin 7"},
      {f.cts, {100, 84, 15, 15}, "Input - Pin 8"},
      {f.ri, {135, 84, 15, 15}, "Input - Pin 9"},
      {f.Panel1, {153, 70, 15, 1}, ""},
      {f.Panel2, {0, 0, 15, 1}, ""},
      {f.Panel3, {160, 62, 1, 9}, ""},
      {f.Panel4, {124, 26, 70, 1}, ""},
      {f.Panel5, {167, 56, 29, 1}, ""},
      {f.Panel6, {124, 26, 1, 24}, ""},
      {f.Panel7, {71, 97, 1, 81}, ""},
      {f.Panel8, {35, 97, 1, 113}, ""},
      {f.Panel9, {35, 209, 35, 1}, ""},
      {f.Panel10, {134, 209, 148, 1}, ""},
      {f.Panel11, {134, 180, 148, 1}, ""},
      {f.Panel12, {261, 56, 39, 1}, ""},
      {f.Panel13, {261, 26, 39, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(c.control->geometry(), c.geometry);
    EXPECT_EQ(c.control->toolTip(), QString::fromUtf8(c.hint));
  }
  EXPECT_EQ(f.Panel2->parentWidget(), f.Panel1);
}

TEST_F(WindowLayout, LabelsShowTheirTextsInTheirColours) {
  struct Case {
    QLabel* label;
    QPoint position;
    const char* text;
    bool grey;
    const char* hint;
  };
  const TForm1& f = *form_;
  const Case cases[] = {
      {f.Label6, {25, 39}, "DCD", false, ""},     {f.Label7, {60, 39}, "RX", false, ""},
      {f.Label8, {95, 39}, "TX", false, ""},      {f.Label2, {131, 39}, "DTR", false, ""},
      {f.Label3, {27, 71}, "DSR", false, ""},     {f.Label1, {63, 71}, "RTS", false, ""},
      {f.Label4, {99, 71}, "CTS", false, ""},     {f.Label5, {138, 71}, "RI", false, ""},
      {f.Label9, {16, 49}, "1", true, "Input - Pin 1"},
      {f.Label10, {51, 49}, "2", true, "Input - Pin 2"},
      {f.Label11, {87, 49}, "3", true, "Enable transmission of the packet $FE"},
      {f.Label12, {122, 49}, "4", true, "Output - Pin 4"},
      {f.Label13, {158, 49}, "5", true, "GND"},
      {f.Label14, {33, 84}, "6", true, "Input - Pin 6"},
      {f.Label15, {69, 84}, "7", true, "Output - Pin 7"},
      {f.Label16, {105, 84}, "8", true, "Input - Pin 8"},
      {f.Label17, {140, 84}, "9", true, "Input - Pin 9"},
      {f.Label18, {85, 153}, "Контроль датчика прерывания луча", false, ""},
      {f.Label19, {199, 0}, "Контроль пульта ДУ (параллельно кнопке)", false, ""},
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
    EXPECT_EQ(c.label->size(), c.label->sizeHint());  // sized to the text
  }
  // Sized to the text in an 11-pixel font: one line high, and the headings about as wide as laid
  // out for Tahoma (187 and 222 pixels).
  EXPECT_LE(f.Label18->height(), 15);
  EXPECT_NEAR(f.Label18->width(), 187, 25);
  EXPECT_NEAR(f.Label19->width(), 222, 25);
}

TEST_F(WindowLayout, LaterControlsLieOverEarlierOnesAndWiresOverAll) {
  const TForm1& f = *form_;
  const QWidget* order[] = {f.Image3, f.fon, f.rts, f.dtr, f.Label1, f.Label2, f.dsr, f.cts,
                            f.Label3, f.Label4, f.ri, f.Label5, f.Label6, f.dcd, f.rx, f.tx,
                            f.gnd, f.Label7, f.Label8, f.Label9, f.Label10, f.Label11,
                            f.Label12, f.Label13, f.Label14, f.Label15, f.Label16, f.Label17,
                            f.cars, f.optron2, f.optron1, f.Label18, f.Label19, f.pult};
  const QObjectList children = form_->children();
  int previous = -1;
  for (const QWidget* control : order) {
    const int index = children.indexOf(const_cast<QWidget*>(control));
    EXPECT_GT(index, previous) << control->toolTip().toStdString();
    previous = index;
  }
  for (const QWidget* wire : {f.Panel1, f.Panel3, f.Panel4, f.Panel5, f.Panel6, f.Panel7,
                              f.Panel8, f.Panel9, f.Panel10, f.Panel11, f.Panel12, f.Panel13})
    EXPECT_GT(children.indexOf(const_cast<QWidget*>(wire)), previous);
  // Mouse presses go to the topmost control: the pin number over its circle, the car over the
  // barrier, the key fob over the barrier.
  EXPECT_EQ(form_->childAt(90, 55), f.Label11);
  EXPECT_EQ(form_->childAt(400, 200), f.cars);
  EXPECT_EQ(form_->childAt(300, 40), f.pult);
}

TEST_F(WindowLayout, RenderShowsCirclesWiresAndWhiteBackground) {
  form_->SetIndicatorColour(Indicator::Rts, kOutputOnColour);
  form_->SetIndicatorColour(Indicator::Dsr, kInputOnColour);
  const QImage image = form_->grab().toImage();
  ASSERT_EQ(image.size(), QSize(436, 232));
  struct Case {
    QPoint point;
    QColor colour;
    const char* what;
  };
  const Case cases[] = {
      {{64 + 3, 84 + 7}, QColor(0, 255, 0), "rts fill, lime"},
      {{28 + 3, 84 + 7}, QColor(255, 255, 0), "dsr fill, yellow"},
      {{100 + 3, 84 + 7}, QColor(0, 0, 0), "cts fill, black"},
      {{64 + 7, 84}, QColor(0, 0, 0), "rts outline"},
      {{64 + 14, 84 + 7}, QColor(0, 0, 0), "rts outline right"},
      {{64 + 7, 84 + 14}, QColor(128, 128, 128), "wire Panel7 over the rts outline"},
      {{64, 84 + 7}, QColor(0, 0, 0), "rts outline left"},
      {{50, 209}, QColor(128, 128, 128), "wire Panel9"},
      {{200, 180}, QColor(128, 128, 128), "wire Panel11"},
      {{35, 150}, QColor(128, 128, 128), "wire Panel8"},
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
  const QImage image = form_->RenderWindow();
  for (QLabel* label : {form_->Label18, form_->Label19}) {
    int inked = 0;
    const QRect area = label->geometry().intersected(form_->rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = At(image, x, y);
        if (c == QColor(Qt::white)) continue;
        if (label == form_->Label19 && form_->childAt(x, y) != label) continue;  // wires, pictures
        EXPECT_EQ(c, QColor(Qt::black)) << x << "," << y;
        ++inked;
      }
    EXPECT_GT(inked, 100);
  }
}

TEST_F(WindowLayout, WindowShapeKeepsExactlyTheNonWhitePixels) {
  const QImage image = form_->RenderWindow();
  const QRegion shape = form_->mask();
  int mismatches = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (shape.contains(QPoint(x, y)) == (QColor(image.pixel(x, y)) == QColor(Qt::white))) ++mismatches;
  EXPECT_EQ(mismatches, 0);
  EXPECT_TRUE(shape.contains(QPoint(71, 91)));   // rts
  EXPECT_TRUE(shape.contains(QPoint(50, 209)));  // a wire
  EXPECT_FALSE(shape.contains(QPoint(5, 5)));
}

TEST_F(WindowLayout, PopupMenuOffersAboutSeparatorCloseThenTheTimeline) {
  const QList<QAction*> actions = form_->pm->actions();
  ASSERT_EQ(actions.size(), 5);
  EXPECT_EQ(actions[0]->text(), "About");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "Close");
  EXPECT_TRUE(actions[3]->isSeparator());
  EXPECT_EQ(actions[4]->text(), "Временная диаграмма...");
}

TEST(AboutBalloon, HasFourLinesWithTheRuleOf53Hyphens) {
  const QStringList lines = QString::fromStdString(AboutBalloonText()).split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "• авто-управление приводом шлагбаума через пульт ДУ");
  EXPECT_EQ(lines[1], "• мониторинг датчика прерывания луча");
  EXPECT_EQ(lines[2], QString(53, '-'));
  EXPECT_EQ(lines[3], "Разработчик:  Вирелан");
}
}  // namespace
