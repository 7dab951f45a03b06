// Cost of capturing a new clipboard text into a full history, measured against
// the one atomic write of the same text that any capture needs at least.
//
// Every iteration stores a new text of the same size (a counter at its start), so
// the duplicate search finds every slot a size match and has to compare content.
// Run from a folder on the disk to measure (TESSALORO_BENCH_DIR, default the
// system's temporary folder).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <memory>
#include <unistd.h>

#include "files/TextFile.h"
#include "history/Capture.h"
#include "history/ClipCache.h"
#include "history/HistoryState.h"
#include "history/SlotFile.h"

namespace {

using tess::CaptureHost;
using tess::ClipCache;
using tess::HistoryState;

class NullHost final : public CaptureHost {
 public:
  bool WatcherOn() const override { return true; }
  void SetWatcher(bool) override {}
  void SetBusyPointer(bool) override {}
  bool EditMode() const override { return false; }
  void ShowText1(const QString&) override {}
  void ShowCaptureFlash() override {}
  bool SoundOn() const override { return false; }
  void PlayCaptureSound() override {}
  void PumpEvents() override {}
  void FillClipColumn(const ClipCache&) override {}
  ClipCache cache;
  void ScrollToCurrentRow() override {}
  void ResetButtonStrip() override {}
  bool MainVisible() const override { return false; }
  void SetMainShown(bool) override {}
};

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall time and this thread's CPU time of one run.
struct Spent {
  double wall = 0;
  double cpu = 0;
};

template <typename F>
Spent Seconds(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  run();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ThreadCpuSeconds() - cpuStart};
}

std::unique_ptr<QTemporaryDir> BenchDir() {
  const QString base = qEnvironmentVariable("TESSALORO_BENCH_DIR", QDir::tempPath());
  return std::make_unique<QTemporaryDir>(base + QStringLiteral("/tessaloro-bench-XXXXXX"));
}

// A text of `bytes` ASCII bytes whose start is the counter, so that texts of the
// same size differ in their first bytes.
QString NumberedText(int64_t counter, int64_t bytes) {
  QString text(bytes, QLatin1Char('x'));
  const QString number = QString::number(counter).rightJustified(12, QLatin1Char('0'));
  for (qsizetype i = 0; i < number.size() && i < text.size(); ++i) text[i] = number[i];
  for (qsizetype i = 80; i < text.size(); i += 81) text[i] = QLatin1Char('\n');
  return text;
}

void BM_Capture(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const int64_t bytes = state.range(1);
  const auto dir = BenchDir();
  HistoryState h;
  h.AppDir = dir->path();
  h.MemoCount = entries;
  if (!tess::PrepareClipSlots(h)) {
    state.SkipWithError("slot preparation failed");
    return;
  }
  // A full history of texts of the same size: one file, linked under every name,
  // keeps the set-up cheap on disk.
  const QString seed = h.DataDir + QStringLiteral("/seed");
  if (!tess::WriteSlot(seed, NumberedText(0, bytes))) {
    state.SkipWithError("seed write failed");
    return;
  }
  for (int n = 1; n <= entries; ++n) {
    QFile::remove(h.ClipFiles.at(n));
    if (::link(QFile::encodeName(seed).constData(), QFile::encodeName(h.ClipFiles.at(n)).constData()) != 0) {
      state.SkipWithError("link failed");
      return;
    }
  }
  // The reference: the same text written atomically over an existing file, which
  // is what storing it costs at the least (encoding included).
  const QString referencePath = h.DataDir + QStringLiteral("/reference.tox");
  if (!tess::WriteSlot(referencePath, QString())) {
    state.SkipWithError("reference write failed");
    return;
  }

  NullHost host;
  int64_t counter = 0;
  Spent capture;
  Spent write;
  for (auto _ : state) {
    h.ClipText = NumberedText(++counter, bytes);
    const QString text = h.ClipText;
    // Alternate the order so that neither side always follows the other's flush.
    const bool writeFirst = counter % 2 == 0;
    Spent writeTime;
    if (writeFirst) writeTime = Seconds([&] { static_cast<void>(tess::WriteSlot(referencePath, text)); });
    const Spent captureTime = Seconds([&] {
      if (!tess::CaptureClipText(h, host.cache, host)) state.SkipWithError("capture failed");
    });
    if (!writeFirst) writeTime = Seconds([&] { static_cast<void>(tess::WriteSlot(referencePath, text)); });
    state.SetIterationTime(captureTime.wall);
    capture.wall += captureTime.wall;
    capture.cpu += captureTime.cpu;
    write.wall += writeTime.wall;
    write.cpu += writeTime.cpu;
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  if (state.iterations() > 0 && write.wall > 0 && write.cpu > 0) {
    const auto perIteration = [&](double seconds) { return seconds * 1e6 / static_cast<double>(state.iterations()); };
    state.counters["write_us"] = perIteration(write.wall);
    state.counters["ratio"] = capture.wall / write.wall;
    // The same on this thread's CPU time, which a loaded machine or a slow disk
    // does not blur: the capture's own work against the write's.
    state.counters["cpu_us"] = perIteration(capture.cpu);
    state.counters["write_cpu_us"] = perIteration(write.cpu);
    state.counters["cpu_ratio"] = capture.cpu / write.cpu;
  }
}

constexpr int64_t kSizes[] = {100, 1 << 20, 10 << 20};

void CaptureArgs(benchmark::internal::Benchmark* b) {
  for (const int entries : {10, 30, 100}) {
    for (const int64_t size : kSizes) b->Args({entries, size});
  }
}

BENCHMARK(BM_Capture)->Apply(CaptureArgs)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
