#pragma once
// A picture control: the picture drawn centred in the box, scaled down proportionally when it is
// larger, with the colour of its bottom-left pixel transparent. An auto-sized box takes the size
// of every picture it is given, keeping its top-left corner.
#include <QImage>
#include <QWidget>

class PictureBox : public QWidget {
 public:
  PictureBox(QWidget* parent, const QRect& geometry, bool autoSize);

  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }  // as given, before the colour key
  bool AutoSize() const { return autoSize_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool autoSize_;
  QImage picture_;
  QImage keyed_;  // ARGB with the bottom-left colour transparent
};

// The picture's image with every pixel of its bottom-left pixel's colour made transparent.
QImage WithBottomLeftColourTransparent(const QImage& picture);

// Where a picture of `size` is drawn inside `box`: centred, scaled down keeping its proportions.
QRect PictureTarget(const QSize& size, const QRect& box);

// Reads a bitmap file named relative to the current directory or by its absolute path. Throws
// FileError with the full path and the system's reason when the file cannot be opened or is no
// bitmap.
QImage LoadBitmapFile(const std::string& path);
