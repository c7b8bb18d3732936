#include "lane_slot.h"

#include <QDir>
#include <vector>

#include "run_lock.h"

namespace {
constexpr int kGap = 16;  // between two lanes' windows

// 0, 1, -1, 2, -2, ...: the steps away from the centre, nearest first, right (down) before left (up).
std::vector<int> StepsFromCentre(int most) {
  std::vector<int> steps{0};
  for (int i = 1; i <= most; ++i) {
    steps.push_back(i);
    steps.push_back(-i);
  }
  return steps;
}
}  // namespace

LaneSlot::LaneSlot(const QString& folder) {
  for (int i = 0; i < kMaxLanes; ++i) {
    const QString path = QDir(folder).filePath(QStringLiteral("barrier-emulator.lane-%1.lock").arg(i));
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);  // held for the whole run: stale only when its process has gone
    if (!TryRunLock(*lock, path)) {
      if (lock->error() != QLockFile::LockFailedError) return;  // no lock can be made here
      continue;
    }
    path_ = path;
    lock_ = std::move(lock);
    index_ = i;
    return;
  }
}

LaneSlot::~LaneSlot() {
  if (lock_ != nullptr) ReleaseRunLock(path_);
}

QPoint LanePosition(int index, const QSize& window, const QRect& screen) {
  const QPoint centre(screen.left() + (screen.width() - window.width()) / 2,
                      screen.top() + (screen.height() - window.height()) / 2);
  if (index <= 0) return centre;
  const int columns = screen.width() / (window.width() + kGap) + 1;
  const int rows = screen.height() / (window.height() + kGap) + 1;
  std::vector<QPoint> places;
  for (int row : StepsFromCentre(rows))
    for (int column : StepsFromCentre(columns)) {
      const QPoint at = centre + QPoint(column * (window.width() + kGap), row * (window.height() + kGap));
      if (screen.contains(QRect(at, window))) places.push_back(at);
    }
  if (places.empty()) return centre;
  return places[static_cast<std::size_t>(index) % places.size()];
}
