// The tray unit: text limits, the zero-character cut, the activation events, add and remove.
#include <gtest/gtest.h>

#include <QObject>

#include "to_tray.h"

namespace {
// TrayText first cuts the text at its first zero byte and only then keeps at most limit
// characters, so the zero wins even when it comes early: ten 'a', a zero, then 300 'b' give ten
// 'a', not 255 characters. The 127 and 63 cases show that one character over the limit loses
// exactly one, while a text at the limit is kept whole.
TEST(TrayText, CutsAtFirstZeroAndAtTheLimit) {
  struct Case {
    std::string text;
    int limit;
    QString expected;
  };
  const std::string cyrillic300 = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "ж";
    return s;
  }();
  // The std::string(pointer, length) constructor keeps embedded zero bytes; a plain literal would
  // end at the first zero, and the zero cut would never be reached.
  const Case cases[] = {
      {"hello", 255, "hello"},
      {std::string("abc\0def", 7), 255, "abc"},
      {std::string("\0abc", 4), 255, ""},
      {std::string(300, 'x'), 255, QString(255, 'x')},
      {std::string(128, 't'), 127, QString(127, 't')},
      {std::string(64, 'T'), 63, QString(63, 'T')},
      {std::string(63, 'T'), 63, QString(63, 'T')},
      {cyrillic300, 255, QString(255, QChar(0x436))},  // characters, not bytes
      {std::string(10, 'a') + std::string(1, '\0') + std::string(300, 'b'), 255, QString(10, 'a')},
  };
  // The byte size is streamed to name a failing case, because the text itself may hold zeros or
  // non-ASCII bytes.
  for (const Case& c : cases) EXPECT_EQ(TrayText(c.text, c.limit), c.expected) << c.text.size();
  // These values are the limits the cases above pass in: tip 127, balloon text 255, balloon title
  // 63, and a 5000 ms balloon timeout.
  EXPECT_EQ(kTrayTipLimit, 127);
  EXPECT_EQ(kTrayBalloonTextLimit, 255);
  EXPECT_EQ(kTrayBalloonTitleLimit, 63);
  EXPECT_EQ(kTrayBalloonTimeoutMs, 5000);
}

// MakeTrayBalloon cuts the text and the title separately, each to its own limit. When the text is
// empty after the zero cut, the title is emptied too, so the intact "About" is dropped in the last
// two cases.
TEST(TrayBalloon, TextAndTitleCutToTheirLimitsEmptyTextShowsNothing) {
  struct Case {
    std::string text, title;
    QString expectedText, expectedTitle;
  };
  const Case cases[] = {
      {"Hi", "About", "Hi", "About"},
      {std::string(300, 'x'), std::string(70, 'T'), QString(255, 'x'), QString(63, 'T')},
      {std::string("ab\0cd", 5), std::string("ti\0tle", 6), "ab", "ti"},
      {"", "About", "", ""},                            // takes a showing balloon down
      {std::string("\0data", 5), "About", "", ""},       // received data starting with a zero
  };
  for (const Case& c : cases) {
    const TrayBalloon balloon = MakeTrayBalloon(c.text, c.title);
    EXPECT_EQ(balloon.text, c.expectedText);
    EXPECT_EQ(balloon.title, c.expectedTitle);
  }
}

// TrayEventFor returns nullopt for the Unknown reason, meaning that reason has no event to pass
// on.
TEST(TrayEventFor, MapsActivationReasonsToTheEventsTheProgramAnswers) {
  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    std::optional<TrayEvent> event;
  };
  const Case cases[] = {
      {QSystemTrayIcon::Trigger, TrayEvent::Click},
      {QSystemTrayIcon::DoubleClick, TrayEvent::DoubleClick},
      {QSystemTrayIcon::Context, TrayEvent::ContextMenu},
      {QSystemTrayIcon::MiddleClick, TrayEvent::MiddleClick},
      {QSystemTrayIcon::Unknown, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TrayEventFor(c.reason), c.event) << c.reason;
}

TEST(TrayIconSet, AddShowsTheIconWithItsTipAndRemoveTakesItAway) {
  QObject owner;
  std::vector<TrayEvent> events;
  // The callback captures events by reference, so owner and events must outlive every activation;
  // both live until the test ends.
  TrayIconInit(&owner, [&events](TrayEvent event) { events.push_back(event); });
  // A 200-character tip is passed here, so the check below shows Add cuts it to the 127-character
  // tip limit.
  TrayIconSet(TrayAction::Add, std::string(200, 'q'));
  QSystemTrayIcon* icon = TrayIconObject();
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->isVisible());
  EXPECT_EQ(icon->toolTip(), QString(127, 'q'));
  EXPECT_FALSE(icon->icon().isNull());
  // Emitting activated directly imitates the platform's click, so no tray host is needed to drive
  // the callback.
  emit icon->activated(QSystemTrayIcon::MiddleClick);
  emit icon->activated(QSystemTrayIcon::Unknown);  // no event, not passed on
  emit icon->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(events, (std::vector<TrayEvent>{TrayEvent::MiddleClick, TrayEvent::Click}));
  // The pointer taken before Remove is still used after it, so Remove only hides the icon object
  // and does not destroy it.
  TrayIconSet(TrayAction::Remove);
  EXPECT_FALSE(icon->isVisible());
  TrayBalloonShow("text", "title");  // with the icon hidden: nothing happens, nothing breaks
}
}  // namespace
