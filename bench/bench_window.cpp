// The main window's share of the cost: a capture while the window exists (its
// grid filled through the real column view), and the window's load with a full
// history. Qt's offscreen platform and the fake desktop of the tests stand in
// for the display, the clipboard and the sound.
//
// Figures: CPU time per iteration (the benchmark's own column) and, for the
// load, the process's resident memory after it. Run from a folder on the disk
// to measure (TESSALORO_BENCH_DIR, default the system's temporary folder).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <malloc.h>
#include <memory>

#include "app/App.h"
#include "fakes/FakePlatform.h"
#include "history/SlotFile.h"
#include "history/StartHistory.h"
#include "ui/main/Tessaloro.h"

namespace {

using tess::App;

std::unique_ptr<QTemporaryDir> BenchDir() {
  const QString base = qEnvironmentVariable("TESSALORO_BENCH_DIR", QDir::tempPath());
  return std::make_unique<QTemporaryDir>(base + QStringLiteral("/tessaloro-bench-XXXXXX"));
}

// A text of `bytes` ASCII bytes in lines of 80, starting with a tag and a
// counter, so that texts of the same size differ in their first bytes.
QString NumberedText(char tag, int64_t counter, int64_t bytes) {
  QString text(bytes, QLatin1Char('x'));
  const QString number = QLatin1Char(tag) + QString::number(counter).rightJustified(12, QLatin1Char('0'));
  for (qsizetype i = 0; i < number.size() && i < text.size(); ++i) text[i] = number[i];
  for (qsizetype i = 80; i < text.size(); i += 81) text[i] = QLatin1Char('\n');
  return text;
}

// Resident memory of this process now and at its peak, MiB.
std::pair<double, double> ResidentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  double now = 0, peak = 0;
  if (!status.open(QIODevice::ReadOnly)) return {0, 0};
  for (const QByteArray& line : status.readAll().split('\n')) {
    const auto kib = [&] { return line.simplified().split(' ').value(1).toDouble() / 1024.0; };
    if (line.startsWith("VmRSS:")) now = kib();
    if (line.startsWith("VmHWM:")) peak = kib();
  }
  return {now, peak};
}

// An application object on a folder whose lists hold `entries` texts of `bytes`
// bytes each (the pouch only when `pouch`), started as the program starts: the
// newest entry is the text already handled.
struct Program {
  std::unique_ptr<QTemporaryDir> dir = BenchDir();
  tess::fake::FakePlatform fakes = tess::fake::MakeFakePlatform();
  tess::fake::FakeClipboard* clipboard = fakes.clipboard;
  std::unique_ptr<App> app;
  bool ok = false;

  Program(int entries, int64_t bytes, bool pouch) {
    app = std::make_unique<App>(std::move(fakes.platform), dir->path());
    app->shell.IniPath = dir->filePath(QStringLiteral("Clip.ini"));
    tess::HistoryState& h = app->history;
    h.AppDir = dir->path();
    h.MemoCount = entries;
    if (!tess::PrepareClipSlots(h) || !tess::PrepareMarsSlots(h)) return;
    for (int n = 1; n <= entries; ++n) {
      if (!tess::WriteSlot(h.ClipFiles.at(n), NumberedText('c', n, bytes))) return;
      if (pouch && !tess::WriteSlot(h.MarsFiles.at(n), NumberedText('m', n, bytes))) return;
    }
    if (!tess::StartHistory(h)) return;
    clipboard->text = h.ClipText;
    app->shell.Hints = tess::MakeHints();
    app->main.ListMode = 3;
    app->main.Rapp = 0.17f;
    ok = true;
  }
};

// One new text of the given size captured by the watcher's tick, with 100
// entries in the history and the main window loaded but hidden.
void BM_CaptureWithWindow(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  Program p(100, bytes, false);
  if (!p.ok || !p.app->MainWindow()) {
    state.SkipWithError("set-up failed");
    return;
  }
  int64_t counter = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    const QString text = NumberedText('n', ++counter, bytes);
    state.ResumeTiming();
    p.clipboard->SetExternal(text);
    p.app->Tick();
  }
  if (p.app->history.ClipRow != 1) state.SkipWithError("the last text was not stored");
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_CaptureWithWindow)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The main window's load with both lists full of 1 MB texts: settings, layout,
// the capture of the current text (a duplicate of row 1) and both columns.
void BM_OpenWindowFullHistory(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  Program p(100, bytes, true);
  if (!p.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  // The set-up's own texts are freed; hand their memory back, so that the figure
  // after the load is the window's and the program's, not the set-up's.
  ::malloc_trim(0);
  const double before = ResidentMiB().first;
  double rss = 0;
  for (auto _ : state) {
    tess::Tessaloro* w = p.app->MainWindow();
    benchmark::DoNotOptimize(w);
    state.PauseTiming();
    rss = std::max(rss, ResidentMiB().first);
    p.app->UnloadMainWindow();
    // The window deletes itself later, as it would once back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rss_before_MiB"] = before;
  state.counters["rss_MiB"] = rss;
  state.counters["peak_MiB"] = ResidentMiB().second;
}
BENCHMARK(BM_OpenWindowFullHistory)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
