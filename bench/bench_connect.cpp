// The whole connect as the user meets it, at 10,000, 100,000 and 300,000
// indices (and a tenth as many aliases, each on two indices): a fresh
// process builds the main window and shows the connect dialog, as the
// program starts; the base URL is typed, and the clock starts with Enter
// in the dialog and stops when the tree has painted the cluster node with
// every index and alias under it. The server answers from prepared bytes
// (recorded once from the test cluster), so its own work is not counted.
//
// Beside each run, in the same run and also in a fresh process, the bare
// limit: the same answers fetched with the program's client and the two
// tables tokenized. Each run prints the time, the processor time of the
// process (all threads), its page faults and its peak resident memory
// (VmHWM) from the same start to the same end; the summary gives the median
// of each over the runs and the median of the runs' ratios.
//
//   build-rel/bench/bench_connect [--sizes=10000,100000,300000] [--runs=5]
//                                 [--callgrind] [--serve] [--program=PATH]
//
// --callgrind runs every process under valgrind's callgrind, counting the
// instructions from Enter to the painted tree (and over the bare fetch and
// tokenize) only: a figure that a machine busy with other work does not
// change. Times under valgrind mean nothing and are left out.
// --program runs the measured processes from another build of this
// benchmark (an older one, say), the answers and the summary from this one.
// --serve only serves the prepared answers of the first size and prints the
// command line of one connect, to be run under a profiler.
// QT_QPA_PLATFORM defaults to offscreen; set it to xcb (with DISPLAY) to
// paint on an X server.

#include "bench/WindowBench.h"
#include "cluster/ElasticIndex.h"
#include "ui/main/Application.h"
#include "ui/main/StartUp.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_CALLGRIND_START() CALLGRIND_START_INSTRUMENTATION
#define BENCH_CALLGRIND_STOP()                                                                                         \
  do                                                                                                                   \
  {                                                                                                                    \
    CALLGRIND_STOP_INSTRUMENTATION;                                                                                    \
    CALLGRIND_DUMP_STATS;                                                                                              \
  } while (false)
#else
#define BENCH_CALLGRIND_START()
#define BENCH_CALLGRIND_STOP()
#endif

namespace
{
// What a process measures from its start mark to its end mark.
class TSpan
{
public:
  void Start()
  {
    FStart = TBenchClock::now();
    FStartUsage = Usage();
    BENCH_CALLGRIND_START();
  }
  void Stop()
  {
    BENCH_CALLGRIND_STOP();
    FSeconds = SecondsSince(FStart);
    const rusage End = Usage();
    FCpuSeconds = CpuSeconds(End) - CpuSeconds(FStartUsage);
    FFaults = End.ru_minflt + End.ru_majflt - FStartUsage.ru_minflt - FStartUsage.ru_majflt;
  }
  // The processor time of the process at the end of its work, when that
  // is later than the end mark.
  void SetSettledCpu(double ACpuSeconds) { FSettledCpuSeconds = ACpuSeconds - CpuSeconds(FStartUsage); }
  // One line of "name value" pairs for the driver.
  void Print(const char* AExtra = "") const
  {
    std::printf("ms %.3f cpu_ms %.3f settled_cpu_ms %.3f faults %ld peak_kb %lld %s\n", 1000 * FSeconds,
                1000 * FCpuSeconds, 1000 * std::max(FSettledCpuSeconds, FCpuSeconds), FFaults,
                static_cast<long long>(PeakResidentKB()), AExtra);
    std::fflush(stdout);
  }
  static double ProcessCpuSeconds() { return CpuSeconds(Usage()); }

private:
  static rusage Usage()
  {
    rusage LUsage{};
    getrusage(RUSAGE_SELF, &LUsage);
    return LUsage;
  }
  static double CpuSeconds(const rusage& AUsage)
  {
    return double(AUsage.ru_utime.tv_sec + AUsage.ru_stime.tv_sec) +
           double(AUsage.ru_utime.tv_usec + AUsage.ru_stime.tv_usec) / 1e6;
  }

  TBenchClock::time_point FStart;
  rusage FStartUsage{};
  double FSeconds = 0;
  double FCpuSeconds = 0;
  double FSettledCpuSeconds = 0;
  long FFaults = 0;
};

// Child process: the program's start-up block (as Corvantis.cpp runs it)
// with the connect dialog answered as a user answers it.
int ChildConnect(int argc, char** argv, const QString& AURL, int AExpectedNodes)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TCorvantisApplication Application(argc, argv);
  QTemporaryDir Settings;
  TUtilities::SetSettingsFolder(Settings.path());
  TFileLogger::SetDefaultLogFolder(Settings.path());

  TSpan Span;
  bool Painted = false;
  auto fmMain = std::make_unique<TfmMain>();
  QTreeView* Tree = fmMain->findChild<QTreeView*>(QStringLiteral("MainTreeView"));

  // The end: the first paint of the tree that shows the whole cluster; the
  // clock stops once that paint and what was queued with it are done.
  class TPaintWatch : public QObject
  {
  public:
    std::function<void()> OnPainted;
    QTreeView* View = nullptr;
    int Expected = 0;
    bool Posted = false;

  protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
      if (AEvent->type() == QEvent::Paint && !Posted)
      {
        const QAbstractItemModel* Model = View->model();
        if (Model->rowCount() == 1 && Model->rowCount(Model->index(0, 0)) == Expected)
        {
          Posted = true;
          QTimer::singleShot(0, this, [this]() { OnPainted(); });
        }
      }
      return false;
    }
  } Watch;
  Watch.View = Tree;
  Watch.Expected = AExpectedNodes;
  // After the paint, the processor time the process spends until it falls
  // idle (no more than 1 ms of it in 200 ms): all the work the connect
  // caused, whether before or after the paint.
  QTimer Idle;
  Idle.setInterval(50);
  std::vector<double> CpuSamples;
  QObject::connect(&Idle, &QTimer::timeout,
                   [&]()
                   {
                     CpuSamples.push_back(TSpan::ProcessCpuSeconds());
                     const std::size_t Count = CpuSamples.size();
                     if (Count > 4 && CpuSamples[Count - 1] - CpuSamples[Count - 5] < 0.001)
                     {
                       Span.SetSettledCpu(CpuSamples[Count - 5]);
                       QCoreApplication::quit();
                     }
                   });
  Watch.OnPainted = [&]()
  {
    Span.Stop();
    Painted = true;
    CpuSamples.push_back(TSpan::ProcessCpuSeconds());
    Idle.start();
  };
  Tree->viewport()->installEventFilter(&Watch);

  // The connect dialog, once it is on screen: the base URL typed over the
  // suggested one, then Enter, which starts the clock.
  QTimer Typist;
  Typist.setInterval(5);
  QObject::connect(&Typist, &QTimer::timeout,
                   [&]()
                   {
                     QWidget* Dialog = QApplication::activeModalWidget();
                     if (!Dialog || !Dialog->isVisible())
                       return;
                     auto* Line = Dialog->findChild<QLineEdit*>(QStringLiteral("ebBaseURL"));
                     if (!Line)
                       return;
                     Typist.stop();
                     Line->selectAll();
                     QTest::keyClicks(Line, AURL);
                     QApplication::processEvents();
                     Span.Start();
                     QTest::keyClick(Line, Qt::Key_Enter);
                   });
  Typist.start();
  if (!SelectBaseURL(fmMain.get()))
  {
    std::fprintf(stderr, "the connect dialog was cancelled\n");
    return 2;
  }
  fmMain->show();
  QTimer::singleShot(600000, &Application, &QCoreApplication::quit);
  Application.exec();
  if (!Painted)
  {
    std::fprintf(stderr, "the tree never showed %d nodes\n", AExpectedNodes);
    return 3;
  }
  Span.Print();
  return 0;
}

// Child process: the bare limit, the answers fetched with the program's
// client and the "_cat" tables tokenized.
int ChildBare(int argc, char** argv, const QString& AURL, const std::vector<std::string>& ATargets)
{
  QCoreApplication Application(argc, argv);
  qint64 Tokens = 0;
  auto FetchAll = [&]()
  {
    for (const std::string& Target : ATargets)
    {
      const QByteArray Body = Fetch(AURL, Target);
      Tokens += Target.rfind("/_cat/", 0) == 0 ? Tokenize(Body) : qint64(!Body.isEmpty());
    }
  };
  // Once in the fresh process, as the program's connect runs, then again
  // with its memory and connections warm ("warm_ms").
  TSpan Span;
  Span.Start();
  FetchAll();
  Span.Stop();
  const auto WarmStart = TBenchClock::now();
  FetchAll();
  const std::string Warm = "warm_ms " + std::to_string(1000 * SecondsSince(WarmStart));
  Span.Print(Tokens > 0 ? Warm.c_str() : "(nothing fetched)");
  return 0;
}

// ---- the driver ----------------------------------------------------------------

struct TRun
{
  std::map<std::string, double> Values;
};

std::string SelfPath()
{
  char LPath[4096];
  const ssize_t LLength = readlink("/proc/self/exe", LPath, sizeof(LPath) - 1);
  if (LLength <= 0)
    throw std::runtime_error("cannot find this program's path");
  return std::string(LPath, std::size_t(LLength));
}

// Runs this program with AArguments in a process of its own; its last line
// of output, read as "name value" pairs. Under callgrind the instructions of
// the measured span are added as "instructions".
// The program whose processes are measured: this one, or another build of
// it (--program), so that two builds can be compared in one run.
std::string ChildProgram;

TRun RunChild(const std::string& AArguments, bool ACallgrind)
{
  static int Counter = 0;
  const std::string OutFile = "/tmp/bench_connect." + std::to_string(getpid()) + "." + std::to_string(++Counter);
  std::string Command = (ChildProgram.empty() ? SelfPath() : ChildProgram) + " " + AArguments;
  if (ACallgrind)
    Command = "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=" + OutFile + " " + Command;
  // The processes' own messages (Qt's warnings, valgrind's report) are
  // shown only when a process fails.
  const std::string ErrFile = OutFile + ".err";
  FILE* Pipe = popen((Command + " 2>" + ErrFile).c_str(), "r");
  if (!Pipe)
    throw std::runtime_error("cannot start " + Command);
  std::string Last;
  char Line[1024];
  while (std::fgets(Line, sizeof(Line), Pipe))
    Last = Line;
  const int Status = pclose(Pipe);
  std::ifstream Errors(ErrFile);
  const std::string ErrorText((std::istreambuf_iterator<char>(Errors)), std::istreambuf_iterator<char>());
  std::remove(ErrFile.c_str());
  if (Status != 0)
    throw std::runtime_error("failed: " + Command + "\n" + ErrorText);
  TRun Run;
  std::istringstream Pairs(Last);
  std::string Name;
  double Value = 0;
  while (Pairs >> Name >> Value)
    Run.Values[Name] = Value;
  if (ACallgrind)
  {
    // The dump made at the end of the span ("<file>.1"): its "totals:"
    // line. The one made at the exit counts nothing (collection is off).
    {
      std::ifstream Dump(OutFile + ".1");
      std::string Text;
      while (std::getline(Dump, Text))
        if (Text.rfind("totals:", 0) == 0)
          Run.Values["instructions"] = std::strtod(Text.c_str() + 7, nullptr);
    }
    std::remove((OutFile + ".1").c_str());
    std::remove(OutFile.c_str());
  }
  return Run;
}

double Median(std::vector<double> AValues)
{
  if (AValues.empty())
    return 0;
  std::sort(AValues.begin(), AValues.end());
  const std::size_t LMiddle = AValues.size() / 2;
  return AValues.size() % 2 ? AValues[LMiddle] : (AValues[LMiddle - 1] + AValues[LMiddle]) / 2;
}

std::vector<int> ParseSizes(const std::string& AText)
{
  std::vector<int> LSizes;
  std::istringstream LList(AText);
  std::string LItem;
  while (std::getline(LList, LItem, ','))
    LSizes.push_back(std::atoi(LItem.c_str()));
  return LSizes;
}

int Driver(int argc, char** argv)
{
  QCoreApplication Application(argc, argv);
  std::vector<int> Sizes{10000, 100000, 300000};
  int Runs = 5;
  bool Callgrind = false;
  bool Serve = false;
  for (int I = 1; I < argc; ++I)
  {
    const std::string Argument = argv[I];
    if (Argument.rfind("--sizes=", 0) == 0)
      Sizes = ParseSizes(Argument.substr(8));
    else if (Argument.rfind("--runs=", 0) == 0)
      Runs = std::max(1, std::atoi(Argument.c_str() + 7));
    else if (Argument == "--callgrind")
      Callgrind = true;
    else if (Argument == "--serve")
      Serve = true;
    else if (Argument.rfind("--program=", 0) == 0)
      ChildProgram = Argument.substr(10);
    else
    {
      std::fprintf(stderr, "unknown argument %s\n", Argument.c_str());
      return 1;
    }
  }

  std::printf("connect: Enter to the painted tree; bare: fetch + tokenize in a fresh process, and again warm;\n"
              "cpu: processor time to the paint, and until the process fell idle; peak: VmHWM\n");
  std::printf("%8s %7s | %8s %7s %7s %6s %6s | %7s %7s %7s | %7s %6s | %7s %6s\n", "indices", "aliases", "connect",
              "bare", "warm", "x bare", "x warm", "cpu", "settled", "bare", "faults", "bare", "peak MB", "bare");
  for (const int Indices : Sizes)
  {
    const int Aliases = Indices / 10;
    const int Nodes = Indices + Aliases;
    // The answers, recorded from the program's own requests to the test
    // cluster's large state (every tenth index yellow, 200 nodes).
    TPreparedServer Server;
    std::vector<std::string> Targets;
    {
      TTestCluster Cluster(7);
      Cluster.State().LoadScaleData(TTestScale{Indices, Indices * 5 / 2, 200, Aliases});
      Cluster.Start();
      RecordAnswers(
          Cluster,
          [&](const QString& AURL)
          {
            RunChild("--connect " + AURL.toStdString() + " " + std::to_string(Nodes), false);
          },
          Server);
    }
    for (const auto& [Target, Body] : Server.Bodies())
      Targets.push_back(Target);
    Server.Start();
    if (Serve)
    {
      // For a look from outside (a profiler on one process): the prepared
      // answers of the first size, served until the program is stopped.
      std::printf("serving %d indices at %s: run  %s --connect %s %d\n", Indices, qPrintable(Server.BaseURL()),
                  SelfPath().c_str(), qPrintable(Server.BaseURL()), Nodes);
      std::fflush(stdout);
      for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::string BareArguments = "--bare " + Server.BaseURL().toStdString();
    for (const std::string& Target : Targets)
      BareArguments += " '" + Target + "'"; // "&" and "?" are the shell's

    std::map<std::string, std::vector<double>> Connect, Bare;
    std::vector<double> Ratios, WarmRatios;
    const char* Key = Callgrind ? "instructions" : "ms";
    for (int Run = 0; Run < Runs; ++Run)
    {
      // The two alternate, so that a busy moment of the machine does not
      // fall on one of them only.
      TRun BareRun, ConnectRun;
      const std::string ConnectArguments =
          "--connect " + Server.BaseURL().toStdString() + " " + std::to_string(Nodes);
      if (Run % 2 == 0)
      {
        BareRun = RunChild(BareArguments, Callgrind);
        ConnectRun = RunChild(ConnectArguments, Callgrind);
      }
      else
      {
        ConnectRun = RunChild(ConnectArguments, Callgrind);
        BareRun = RunChild(BareArguments, Callgrind);
      }
      for (const auto& [Name, Value] : ConnectRun.Values)
        Connect[Name].push_back(Value);
      for (const auto& [Name, Value] : BareRun.Values)
        Bare[Name].push_back(Value);
      Ratios.push_back(BareRun.Values[Key] > 0 ? ConnectRun.Values[Key] / BareRun.Values[Key] : 0);
      WarmRatios.push_back(BareRun.Values["warm_ms"] > 0 ? ConnectRun.Values["ms"] / BareRun.Values["warm_ms"] : 0);
      if (Callgrind)
        std::printf("  run %d: %.1f M instructions, bare %.1f M: %.2fx\n", Run + 1, ConnectRun.Values[Key] / 1e6,
                    BareRun.Values[Key] / 1e6, Ratios.back());
      else
        std::printf("  run %d: %.1f ms, bare %.1f ms (warm %.1f ms): %.2fx (%.2fx)\n", Run + 1, ConnectRun.Values[Key],
                    BareRun.Values[Key], BareRun.Values["warm_ms"], Ratios.back(), WarmRatios.back());
    }
    if (Callgrind)
      std::printf("%8d %7d | %7.1fM %6.1fM %7s %5.2fx %6s | %7s %7s %7s | %7.0f %6.0f | %7.1f %6.1f\n", Indices,
                  Aliases, Median(Connect[Key]) / 1e6, Median(Bare[Key]) / 1e6, "-", Median(Ratios), "-", "-", "-",
                  "-", Median(Connect["faults"]), Median(Bare["faults"]), Median(Connect["peak_kb"]) / 1024,
                  Median(Bare["peak_kb"]) / 1024);
    else
      std::printf("%8d %7d | %6.1fms %5.1fms %5.1fms %5.2fx %5.2fx | %5.1fms %5.1fms %5.1fms | %7.0f %6.0f | %7.1f "
                  "%6.1f\n",
                  Indices, Aliases, Median(Connect["ms"]), Median(Bare["ms"]), Median(Bare["warm_ms"]), Median(Ratios),
                  Median(WarmRatios), Median(Connect["cpu_ms"]), Median(Connect["settled_cpu_ms"]),
                  Median(Bare["cpu_ms"]), Median(Connect["faults"]), Median(Bare["faults"]),
                  Median(Connect["peak_kb"]) / 1024, Median(Bare["peak_kb"]) / 1024);
    std::fflush(stdout);
  }
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  try
  {
    if (argc == 4 && std::strcmp(argv[1], "--connect") == 0)
      return ChildConnect(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc >= 3 && std::strcmp(argv[1], "--bare") == 0)
      return ChildBare(argc, argv, QString::fromLocal8Bit(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
    return Driver(argc, argv);
  }
  catch (const std::exception& E)
  {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
}
