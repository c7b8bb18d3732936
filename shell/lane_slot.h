#pragma once
// Where a program's window first shows when the operator runs several side by side, one per lane
// (each on its own settings file): the first at the centre of the screen, the next beside it, not
// on top of it. Each program holds the lowest free numbered lock file in the user's instance
// folder (single_instance.h's) for its whole run; a program that crashed leaves a lock whose
// process has gone, which the next start takes over, as it does one that names the next start's
// own process number (Windows gives a killed program's number again).
#include <QLockFile>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class LaneSlot {
 public:
  static constexpr int kMaxLanes = 16;
  // Claims the lowest free place; none (Index() -1) when the folder cannot hold a lock.
  explicit LaneSlot(const QString& folder);
  ~LaneSlot();
  LaneSlot(const LaneSlot&) = delete;
  LaneSlot& operator=(const LaneSlot&) = delete;

  int Index() const { return index_; }

 private:
  std::unique_ptr<QLockFile> lock_;
  QString path_;
  int index_ = -1;
};

// The top-left corner of the window of place `index` on `screen`: place 0 (and none, -1) at the
// centre, the next ones beside it to the right and the left in turn, then in rows below and above,
// each whole on the screen with a gap between them; when the screen holds fewer, the places repeat.
QPoint LanePosition(int index, const QSize& window, const QRect& screen);
