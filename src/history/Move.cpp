#include "history/Move.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>

#include "history/HistoryState.h"
#include "history/SlotFile.h"

namespace tess {
namespace {

Q_LOGGING_CATEGORY(lcMove, "tessaloro.history.move", QtCriticalMsg)

const QString kLegacyScratch = QStringLiteral("Temp.tmp");
const QString kEditScratch = QStringLiteral("Temp~.tmp");

QString Extension(SlotList list) { return list == SlotList::Clip ? QStringLiteral("tox") : QStringLiteral("mox"); }

QString SlotPath(const QString& dataDir, SlotList list, int n) {
  return list == SlotList::Clip ? ClipSlotPath(dataDir, n) : MarsSlotPath(dataDir, n);
}

bool Exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

// Runs renames [from, end); on the first failure undoes the ones this call made,
// newest first. Returns true when every rename was made.
bool RunRenames(const std::vector<std::pair<QString, QString>>& renames, size_t from) {
  for (size_t i = from; i < renames.size(); ++i) {
    if (RenameSlotFile(renames[i].first, renames[i].second)) continue;
    qCWarning(lcMove) << "rename failed:" << renames[i].first << "->" << renames[i].second;
    for (size_t j = i; j-- > from;) {
      if (!RenameSlotFile(renames[j].second, renames[j].first)) {
        // The hole and the parked file stay consistent: start-up finishes the move.
        qCWarning(lcMove) << "undo failed, left for start-up:" << renames[j].second;
        break;
      }
    }
    return false;
  }
  return true;
}

// Finishes the move recorded by the parked file's name.
bool FinishParkedMove(const QString& dataDir, const QString& parked, SlotList list, int source, int target) {
  const int landing = MoveLanding(source, target);
  const int last = std::max({source, target, landing});
  if (source < 1 || target < 1 || last > kMaxSlots || landing == source) return false;
  QStringList files;
  for (int n = 0; n <= last; ++n) files << SlotPath(dataDir, list, n);
  const auto renames = MoveRenames(files, parked, source, target);
  // Each rename after the parking fills the hole the previous one left: the
  // first rename whose target is missing is where the move stopped.
  for (size_t i = 1; i < renames.size(); ++i) {
    if (!Exists(renames[i].second)) return RunRenames(renames, i);
  }
  qCWarning(lcMove) << "no free slot for parked entry" << parked;
  return false;
}

}  // namespace

int MoveLanding(int source, int target) {
  const int t = std::max(target, 1);
  return t > source ? t - 1 : t;
}

int FollowMove(int row, int source, int target) {
  const int landing = MoveLanding(source, target);
  if (row == source) return landing;
  if (landing < source && row >= landing && row < source) return row + 1;
  if (landing > source && row > source && row <= landing) return row - 1;
  return row;
}

QString ParkedMovePath(const QString& dataDir, SlotList list, int source, int target) {
  return dataDir + QStringLiteral("/Temp %1-%2.%3.tmp").arg(source).arg(target).arg(Extension(list));
}

std::vector<std::pair<QString, QString>> MoveRenames(const QStringList& files, const QString& parked,
                                                     int source, int target) {
  std::vector<std::pair<QString, QString>> renames;
  const int landing = MoveLanding(source, target);
  if (landing == source) return renames;
  renames.emplace_back(files.at(source), parked);
  if (landing < source) {
    for (int j = source - 1; j >= landing; --j) renames.emplace_back(files.at(j), files.at(j + 1));
  } else {
    for (int j = source + 1; j <= landing; ++j) renames.emplace_back(files.at(j), files.at(j - 1));
  }
  renames.emplace_back(parked, files.at(landing));
  return renames;
}

int MoveEntry(HistoryState& h, SlotList list, int source, int target) {
  const QStringList& files = list == SlotList::Clip ? h.ClipFiles : h.MarsFiles;
  const int rows = std::min<int>(h.MemoCount, files.size() - 1);
  if (source < 1 || source > rows || target < 0 || target > rows) return 0;
  const int landing = MoveLanding(source, target);
  if (landing == source) return 0;

  const QString parked = ParkedMovePath(h.DataDir, list, source, target);
  // A parked file of the same name is an entry start-up could not place: never overwrite it.
  if (Exists(parked)) return 0;
  // A slot missing from the range is an empty entry: give it its file, so the
  // only hole during the renames is the one the move makes.
  for (int n = std::min(source, landing); n <= std::max(source, landing); ++n) {
    if (!Exists(files.at(n)) && !WriteSlot(files.at(n), QString())) return 0;
  }
  if (!RunRenames(MoveRenames(files, parked, source, target), 0)) return 0;

  int32_t& current = list == SlotList::Clip ? h.ClipRow : h.MarsRow;
  current = FollowMove(current, source, target);
  return landing;
}

bool RepairMoves(const HistoryState& h) {
  const QString dataDir = DataFolder(h.AppDir);
  const QDir dir(dataDir);
  if (!dir.exists()) return true;
  bool ok = true;

  static const QRegularExpression parkedName(QStringLiteral("^Temp (\\d{1,3})-(\\d{1,3})\\.(tox|mox)\\.tmp$"));
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QRegularExpressionMatch m = parkedName.match(name);
    if (!m.hasMatch()) continue;
    const SlotList list = m.captured(3) == QStringLiteral("tox") ? SlotList::Clip : SlotList::Mars;
    if (!FinishParkedMove(dataDir, dir.filePath(name), list, m.captured(1).toInt(), m.captured(2).toInt())) {
      ok = false;
    }
  }

  // The edit scratch file only ever held a copy of a text kept elsewhere.
  if (!RemoveSlotFile(dir.filePath(kEditScratch))) ok = false;

  // The older program parked a moving entry as "Temp.tmp" without saying where it
  // went; with exactly one slot missing, that is its place.
  const QString legacy = dir.filePath(kLegacyScratch);
  if (Exists(legacy)) {
    QStringList missing;
    for (const SlotList list : {SlotList::Clip, SlotList::Mars}) {
      for (int n = 1; n <= std::min(h.MemoCount, kMaxSlots); ++n) {
        const QString path = SlotPath(dataDir, list, n);
        if (!Exists(path)) missing << path;
      }
    }
    const bool placed = missing.size() == 1 && RenameSlotFile(legacy, missing.first());
    if (!placed && !RemoveSlotFile(legacy)) ok = false;
  }
  return ok;
}

}  // namespace tess
