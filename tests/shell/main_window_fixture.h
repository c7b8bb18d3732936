#pragma once
// The program's parts with the main window over the real core, started in a temporary folder that
// holds a settings file naming a port that does not exist and a copy of the picture files (the
// program's current directory).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "app.h"
#include "line_input_dialog.h"
#include "modal_answerer.h"
#include "picture_art.h"

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    previousDir_ = QDir::currentPath();
    WriteSettings("PORT=/nonexistent/ttyTEST\r\n");
    QDir(folder_.path()).mkpath("pic");
    for (const NamedPicture& picture : RuntimePictures())
      ASSERT_TRUE(picture.image.convertToFormat(QImage::Format_RGB888)
                      .save(folder_.filePath("pic/" + picture.fileName), "BMP"));
    QDir::setCurrent(folder_.path());
    // The offscreen platform has no tray; these tests stand on a desktop that has one unless they
    // take it away (TraySetHostProbe).
    TraySetHostProbe([] { return true; });
    const std::string settings = SettingsPath();
    app_ = std::make_unique<App>([settings] { return settings; });
    window_ = &app_->Window();
  }

  void TearDown() override {
    {
      ModalAnswerer answerer;  // a shutdown error would show a box
      window_ = nullptr;
      app_.reset();
    }
    QDir::setCurrent(previousDir_);
    TraySetHostProbe(nullptr);
  }

  // Runs the start-up sequence, answering its boxes with OK and cancelling the port chooser that
  // follows the missing port's box.
  std::vector<SeenBox> Start() {
    ModalAnswerer answerer([](QDialog* dialog) {
      if (dynamic_cast<LineInputDialog*>(dialog) != nullptr) {
        dialog->reject();
      } else {
        dialog->accept();
      }
    });
    app_->Start();
    return answerer.Seen();
  }

  void WriteSettings(const QByteArray& content) {
    QFile file(folder_.filePath("settings.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  std::string SettingsPath() const { return folder_.filePath("settings.ini").toStdString(); }
  QString Folder() const { return folder_.path(); }
  Emulator& Core() { return app_->Core(); }

  QTemporaryDir folder_;
  QString previousDir_;
  std::unique_ptr<App> app_;
  MainWindow* window_ = nullptr;
};
