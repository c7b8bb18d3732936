// Dragging the window: on native Wayland and under XWayland the compositor is asked for an
// interactive move (a client cannot place its own window there); on plain X11 the window moves
// itself.
#include <QMouseEvent>

#include "main_window_fixture.h"
#include "platform_choice.h"
#include "window_platform.h"

namespace {
TEST(DragMethod, WaylandPlatformsAndXWaylandAskTheCompositor) {
  for (const bool waylandSession : {false, true}) {
    for (const char* name : {"wayland", "wayland-egl", "wayland-brcm"})
      EXPECT_EQ(DragMethodFor(name, waylandSession), DragMethod::AskCompositor) << name;
    for (const char* name : {"offscreen", "minimal", "eglfs", ""})
      EXPECT_EQ(DragMethodFor(name, waylandSession), DragMethod::MoveItself) << name;
  }
  EXPECT_EQ(DragMethodFor("xcb", true), DragMethod::AskCompositor) << "XWayland keeps a mapped window in place";
  EXPECT_EQ(DragMethodFor("xcb", false), DragMethod::MoveItself) << "plain X11";
}

TEST(SeeThrough, AlphaWhereverAWaylandCompositorShowsTheWindow) {
  EXPECT_TRUE(SeeThroughNeedsAlpha("wayland", true));
  EXPECT_TRUE(SeeThroughNeedsAlpha("wayland-egl", false));
  EXPECT_TRUE(SeeThroughNeedsAlpha("xcb", true)) << "XWayland";
  EXPECT_FALSE(SeeThroughNeedsAlpha("xcb", false)) << "X11: the shape alone, no compositor needed";
}

TEST(PlatformChoice, XWaylandIsPreferredOnlyWhereBothAreThereAndNothingWasChosen) {
  struct Case {
    PlatformEnvironment environment;
    const char* plugins;
  };
  const Case cases[] = {
      {{"", "wayland-0", ":0", false}, "xcb;wayland"},
      {{"", "wayland-0", "", false}, ""},        // no XWayland: Qt's own choice (wayland)
      {{"", "", ":0", false}, ""},               // plain X11
      {{"wayland", "wayland-0", ":0", false}, ""},  // the user's choice stands
      {{"", "wayland-0", ":0", true}, ""},          // -platform on the command line
  };
  for (const Case& c : cases) EXPECT_EQ(PreferredPlatformPlugins(c.environment), c.plugins);
}

class WindowDrag : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    Start();
  }
  // A left-button drag from (300, 200) through (320, 185) to (340, 170) on the screen.
  void DragBy40Minus30() {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(300, 200), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    window_->OnDragPress(&press);
    for (const QPoint global : {QPoint(320, 185), QPoint(340, 170)}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(global), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      window_->OnDragMove(&move);
    }
  }
  int asked_ = 0;
};

TEST_F(WindowDrag, OnX11TheWindowMovesItself) {
  window_->SetDragMethod(DragMethod::MoveItself, [this] { return ++asked_, true; });
  window_->move(100, 80);
  DragBy40Minus30();
  EXPECT_EQ(asked_, 0);
  EXPECT_EQ(window_->pos(), QPoint(140, 50));
}

TEST_F(WindowDrag, OnWaylandTheCompositorIsAskedOncePerDrag) {
  window_->SetDragMethod(DragMethod::AskCompositor, [this] { return ++asked_, true; });
  window_->move(100, 80);
  DragBy40Minus30();
  EXPECT_EQ(asked_, 1) << "one request per press: the compositor follows the pointer itself";
  EXPECT_EQ(window_->pos(), QPoint(100, 80));
  DragBy40Minus30();
  EXPECT_EQ(asked_, 2);
  // A press without a move is a click: nothing is asked.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(300, 200), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  window_->OnDragPress(&press);
  EXPECT_EQ(asked_, 2);
  // Shift+drag moves nothing, there as here.
  QMouseEvent shifted(QEvent::MouseMove, QPointF(5, 5), QPointF(340, 170), Qt::NoButton, Qt::LeftButton,
                      Qt::ShiftModifier);
  window_->OnDragMove(&shifted);
  EXPECT_EQ(asked_, 2);
}

TEST_F(WindowDrag, WhenTheCompositorRefusesTheWindowMovesItself) {
  window_->SetDragMethod(DragMethod::AskCompositor, [this] { return ++asked_, false; });
  window_->move(100, 80);
  DragBy40Minus30();
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(window_->pos(), QPoint(140, 50));
}

TEST_F(WindowDrag, TheProgramPicksTheMethodFromItsPlatform) {
  EXPECT_EQ(window_->Drag(), DragMethodFor(QGuiApplication::platformName()));
}
}  // namespace
