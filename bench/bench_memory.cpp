// Peak resident memory (VmHWM) of the program after it connected to a
// cluster of 100,000 indices and 10,000 aliases and opened the page of the
// cluster's 250,000 shard copies (the test cluster's large state, 200
// nodes). The program runs as a process of its own (this executable started
// with --window URL) against a server answering from prepared bytes, so
// that neither that server nor the test cluster counts. Beside the figures:
// the size of the answers the program read.
// Run by hand:  build-release/bench/bench_memory

#include "bench/WindowBench.h"

#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <cstring>

namespace
{
QTreeView* Tree(TfmMain& AWindow)
{
  return AWindow.findChild<QTreeView*>(QStringLiteral("MainTreeView"));
}

// The program's part: connect, open the shards page, report the peaks.
int RunWindow(const QString& AURL)
{
  auto Window = NewWindow(AURL);
  std::printf("window_kb %lld\n", static_cast<long long>(PeakResidentKB()));
  Window->show();
  WaitForPaint(PaintedPart(Tree(*Window)));
  std::printf("tree_kb %lld\n", static_cast<long long>(PeakResidentKB()));
  auto* Pages = Window->findChild<QTabWidget*>(QStringLiteral("pcIndex"));
  Pages->setCurrentWidget(Window->findChild<QWidget*>(QStringLiteral("tsShards")));
  QTreeView* View = Tree(*Window);
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(View->model()->index(0, 0)).center());
  auto* Shards = Window->findChild<QTableView*>(QStringLiteral("tvShards"));
  WaitForPaint(PaintedPart(Shards));
  std::printf("nodes %d\nshards %d\n", View->model()->rowCount(View->model()->index(0, 0)), Shards->model()->rowCount());
  std::printf("shards_kb %lld\n", static_cast<long long>(PeakResidentKB()));
  std::fflush(stdout);
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  const TBenchApplication Application(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--window") == 0)
    return RunWindow(QString::fromLocal8Bit(argv[2]));

  TPreparedServer Server;
  {
    TTestCluster Cluster(7);
    Cluster.State().LoadScaleData(TTestScale());
    Cluster.Start();
    RecordAnswers(
        Cluster,
        [](const QString& AURL)
        {
          if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--window"), AURL}) != 0)
            throw std::runtime_error("the program did not run");
        },
        Server);
  }
  Server.Start();
  qint64 AnswerBytes = 0;
  for (const auto& [Target, Body] : Server.Bodies())
  {
    std::printf("answer %-60s %10zu bytes\n", Target.c_str(), Body.size());
    AnswerBytes += static_cast<qint64>(Body.size());
  }
  QProcess Program;
  Program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window"), Server.BaseURL()});
  if (!Program.waitForFinished(600000) || Program.exitCode() != 0)
  {
    std::fprintf(stderr, "the program failed: %s\n", Program.readAllStandardError().constData());
    return 1;
  }
  std::printf("%s", Program.readAllStandardOutput().constData());
  std::printf("answers_kb %lld\n", static_cast<long long>(AnswerBytes / 1024));
  TFileLogger::CloseLog();
  return 0;
}
