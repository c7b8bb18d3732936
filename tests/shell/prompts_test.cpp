// The operator's boxes: texts, captions, icons, buttons, and the one-line input dialog.
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QListWidget>
#include <QTest>
#include <QTextLayout>

#include "base/error_text.h"
#include "line_input_dialog.h"
#include "main_window_fixture.h"

namespace {
using Prompts = MainWindowFixture;

TEST_F(Prompts, MessageBoxesShowTextCaptionIconAndOk) {
  struct Case {
    MessageIcon icon;
    QMessageBox::Icon expected;
  };
  for (const Case& c : {Case{MessageIcon::None, QMessageBox::NoIcon},
                        Case{MessageIcon::Information, QMessageBox::Information}}) {
    ModalAnswerer answerer;
    window_->ShowMessage("первая\nвторая", "Заголовок", c.icon);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    const SeenBox& box = answerer.Seen()[0];
    EXPECT_EQ(box.text, "первая\nвторая");
    EXPECT_EQ(box.caption, "Заголовок");
    EXPECT_EQ(box.icon, c.expected);
    EXPECT_EQ(box.buttons, static_cast<int>(QMessageBox::Ok));
  }
}

TEST_F(Prompts, ErrorBoxHasErrorIconAndTheProgramTitle) {
  ModalAnswerer answerer;
  window_->ShowErrorBox("Ошибка функции EscapeCommFunction.");
  ASSERT_EQ(answerer.Seen().size(), 1u);
  const SeenBox& box = answerer.Seen()[0];
  EXPECT_EQ(box.text, "Ошибка функции EscapeCommFunction.");
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, static_cast<int>(QMessageBox::Ok));
  EXPECT_EQ(box.caption.toStdString(), ProgramTitle(QCoreApplication::applicationFilePath().toStdString()));
  EXPECT_EQ(box.caption, "shell_tests");
}

TEST_F(Prompts, StartUpShowsTheInformationBoxThenReportsTheMissingPort) {
  const std::vector<SeenBox> seen = Start();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "О программе...");
  EXPECT_EQ(seen[0].text.toStdString(), emulator_text::kStartupInfo);
  EXPECT_EQ(seen[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen[0].buttons, static_cast<int>(QMessageBox::Ok));
  EXPECT_TRUE(seen[1].text.startsWith(QString::fromUtf8(emulator_text::kPortBusyOrMissing)));
  // Beneath the box's own text: which port, and why, in the operator's words.
  EXPECT_TRUE(seen[1].text.contains("\n\nПорт: /nonexistent/ttyTEST\nНет такого устройства")) << seen[1].text.toStdString();
  EXPECT_TRUE(seen[1].text.contains("Система: No such file or directory")) << seen[1].text.toStdString();
  // Then the chooser, the way to a working port.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].caption.toStdString(), emulator_text::kChoosePortCaption);
  EXPECT_FALSE(window_->isVisible());  // the window is shown only after the start-up
}

// A box too wide for a small screen wraps its lines: at spaces only, never inside "RS-232/USB".
TEST(BoxText, WrapsAtSpacesOnlyNeverInsideRs232Usb) {
  const QString line = QString::fromUtf8(emulator_text::kBalloonTitle);
  const QFont font;
  const QFontMetrics metrics(font);
  qreal width = 0;
  const auto lines = [&](const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
      l.setLineWidth(width);
      out << text.mid(l.textStart(), l.textLength()).remove(QChar(0x2060)).trimmed();
    }
    layout.endLayout();
    return out;
  };
  // Room for everything up to and with "RS-" or "RS-232/": where a layout may break inside the
  // word (xcb's at double scale did), the glued text moves the whole word to the next line.
  for (const char* upTo : {"232", "USB"}) {
    SCOPED_TRACE(upTo);
    width = metrics.horizontalAdvance(line.left(line.lastIndexOf(upTo))) + 1;
    EXPECT_EQ(lines(GlueHyphensAndSlashes(line)).last(), "RS-232/USB");
  }
  EXPECT_EQ(GlueHyphensAndSlashes(line).remove(QChar(0x2060)), line) << "nothing else changes";
  EXPECT_EQ(GlueHyphensAndSlashes("a - b / c"), "a - b / c") << "free-standing signs stay breakable";
}

struct InputCase {
  const char* name;
  std::function<void(QDialog*)> answer;
  std::string expected;
};

TEST(AskLine, OkYieldsTheEditCancelEscOrCloseNothing) {
  const InputCase cases[] = {
      {"ok", [](QDialog* d) {
         auto* field = d->findChild<QLineEdit*>();
         field->setText("ttyUSB0");
         QTest::keyClick(field, Qt::Key_Return);
       }, "ttyUSB0"},
      {"cancel", [](QDialog* d) {
         d->findChild<QLineEdit*>()->setText("changed");
         d->reject();
       }, "(cancelled)"},
      {"escape", [](QDialog* d) {
         d->findChild<QLineEdit*>()->setText("changed");
         QTest::keyClick(d, Qt::Key_Escape);
       }, "(cancelled)"},
      {"close", [](QDialog* d) {
         d->findChild<QLineEdit*>()->setText("changed");
         d->close();
       }, "(cancelled)"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModalAnswerer answerer(c.answer);
    const std::optional<std::string> answer = RunLineInputDialog("Выберите COM-порт", "Порт", "COM1");
    EXPECT_EQ(answer.value_or("(cancelled)"), c.expected);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, "Выберите COM-порт");
  }
}

TEST(AskLine, FieldHolds255CharactersPreFilledAndSelected) {
  LineInputDialog dialog("c", "p", "COM7");
  QLineEdit* field = dialog.Field();
  EXPECT_EQ(field->maxLength(), 255);
  EXPECT_EQ(field->text(), "COM7");
  EXPECT_EQ(field->selectedText(), "COM7");
  field->setText(QString(300, 'z'));
  EXPECT_EQ(field->text().size(), 255);
  EXPECT_NE(dialog.findChild<QLabel*>(), nullptr);
  EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "p");
}
TEST(AskLine, SuggestionsFillTheFieldAndADoubleClickAccepts) {
  const std::vector<PortSuggestion> ports = {{"SIM", "имитация шлагбаума"}, {"/dev/ttyUSB0", "FT232R USB UART"}};
  LineInputDialog dialog("c", "p", "COM7", nullptr, ports);
  QListWidget* list = dialog.Suggestions();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_TRUE(list->item(1)->text().contains("FT232R USB UART"));
  EXPECT_EQ(dialog.Field()->text(), "COM7");  // nothing chosen until the operator clicks

  ModalAnswerer answerer([](QDialog* d) {
    auto* shown = d->findChild<QListWidget*>();
    QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, shown->visualItemRect(shown->item(1)).center());
    EXPECT_EQ(d->findChild<QLineEdit*>()->text(), "/dev/ttyUSB0");
    emit shown->itemDoubleClicked(shown->item(0));
    if (d->isVisible()) d->reject();  // never hang the suite
  });
  EXPECT_EQ(RunLineInputDialog("Выберите COM-порт", "COM7", "COM7", nullptr, ports), "SIM");
  EXPECT_EQ(LineInputDialog("c", "p", "x").Suggestions(), nullptr);
}

// The list without the mouse: Tab from the field reaches it, the arrow keys copy each port they
// reach into the field, Return accepts.
TEST(AskLine, TheListIsReachedWithTabAndWalkedWithTheArrowKeys) {
  const std::vector<PortSuggestion> ports = {{"SIM", "имитация шлагбаума"}, {"/dev/ttyUSB0", "FT232R USB UART"}};
  ModalAnswerer answerer([](QDialog* d) {
    auto* field = d->findChild<QLineEdit*>();
    auto* list = d->findChild<QListWidget*>();
    d->activateWindow();
    if (!QTest::qWaitForWindowActive(d, 60'000)) {  // the focus moves only in the active window
      ADD_FAILURE() << "the dialog never became active";
      d->reject();
      return;
    }
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(list->hasFocus()) << "Tab from the field went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(field->text(), "/dev/ttyUSB0");
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(field->text(), "SIM");
    QTest::keyClick(list, Qt::Key_Return);
    if (d->isVisible()) d->reject();  // never hang the suite
  });
  EXPECT_EQ(RunLineInputDialog("Выберите COM-порт", "COM7", "COM7", nullptr, ports), "SIM");
}

// A name typed by hand gets the same note as a listed port, as it is typed.
TEST(AskLine, ATypedNameGetsItsPermissionNoteAsItIsTyped) {
  const auto noteFor = [](const std::string& name) {
    return name == "/dev/pts/7" ? std::string("Нет прав: открывать этот порт может только alice (права 0620).") : "";
  };
  LineInputDialog dialog("c", "p", "COM7", nullptr, {}, noteFor);
  ASSERT_NE(dialog.Note(), nullptr);
  EXPECT_TRUE(dialog.Note()->isHidden());
  dialog.Field()->setText(" /dev/pts/7 ");
  EXPECT_FALSE(dialog.Note()->isHidden());
  EXPECT_EQ(dialog.Note()->text(), "Нет прав: открывать этот порт может только alice (права 0620).");
  dialog.Field()->setText("SIM");
  EXPECT_TRUE(dialog.Note()->isHidden());
  EXPECT_EQ(LineInputDialog("c", "p", "x").Note(), nullptr);
}

TEST(AskLine, PortsWithoutPermissionSayWhyAndWhatHelps) {
  const std::string why = "No permission: only members of the group dialout may open this port.\n"
                          "Что сделать: sudo usermod -aG dialout $USER, затем выйдите из сеанса и войдите снова.";
  const std::vector<PortSuggestion> ports = {{"SIM", "имитация шлагбаума"},
                                             {"/dev/ttyUSB0", "FT232R USB UART", why},
                                             {"/dev/ttyS4", "встроенный COM-порт COM5"}};
  LineInputDialog dialog("c", "p", "COM7", nullptr, ports);
  QListWidget* list = dialog.Suggestions();
  ASSERT_NE(list, nullptr);
  const QListWidgetItem* denied = list->item(1);
  EXPECT_EQ(denied->text(), QString::fromStdString("/dev/ttyUSB0  —  FT232R USB UART\n" + why));
  EXPECT_FALSE(denied->icon().isNull());
  EXPECT_EQ(denied->data(Qt::UserRole).toString(), "/dev/ttyUSB0") << "still chosen by its name";
  for (int row : {0, 2}) {
    EXPECT_FALSE(list->item(row)->text().contains("permission")) << row;
    EXPECT_TRUE(list->item(row)->icon().isNull()) << row;
  }
  // Both lines of the marked port are visible without scrolling.
  EXPECT_GE(list->height(), list->sizeHintForRow(0) + list->sizeHintForRow(1) + list->sizeHintForRow(2));
  EXPECT_GT(list->sizeHintForRow(1), list->sizeHintForRow(0));
  // Every line is readable without scrolling sideways.
  dialog.show();
  const QFontMetrics metrics(list->font());
  for (const QString& line : denied->text().split('\n'))
    EXPECT_LT(metrics.horizontalAdvance(line), list->viewport()->width()) << line.toStdString();
  if (qEnvironmentVariableIsSet("PROMPTS_TEST_SHOT")) dialog.grab().save(qEnvironmentVariable("PROMPTS_TEST_SHOT"));
}

// The start-up chooser shows the port name as its prompt: a name of 255 characters (the field's
// own limit) or a PORT line of 10 KB keeps the dialog, OK and Cancel on the screen; the prompt shows
// its start and its end, the whole name as its hint.
TEST(AskLine, AVeryLongPortNameKeepsTheDialogAndItsButtonsOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const auto noteFor = [](const std::string& name) { return "No permission: " + name; };
  for (const std::string& name : {std::string(255, 'W'), "COM" + std::string(10 * 1024, '7'),
                                  std::string(300, 'x') + "\n" + std::string(300, 'y')}) {
    SCOPED_TRACE(name.size());
    LineInputDialog dialog("Выберите COM-порт", QString::fromStdString(name), QString::fromStdString(name), nullptr,
                           {{"SIM", name}}, noteFor);
    dialog.show();
    EXPECT_TRUE(screen.contains(dialog.frameGeometry())) << dialog.frameGeometry().width() << " on "
                                                         << screen.width();
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
      EXPECT_TRUE(screen.contains(onScreen)) << button->text().toStdString();
    }
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    const QLabel* prompt = labels.front();
    EXPECT_TRUE(prompt->text().startsWith(QString::fromStdString(name.substr(0, 3))));
    EXPECT_FALSE(prompt->toolTip().isEmpty()) << "the whole name as the hint";
  }
}
}  // namespace
