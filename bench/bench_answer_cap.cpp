// Peak memory of the client against an answer larger than the size limit,
// at the default limit (the settings are a fresh, empty folder):
//   bench_answer_cap [chunked|announced|at-limit]
//     chunked    an answer of limit + 64 MiB without Content-Length: received up to the limit, then refused
//     announced  the same with Content-Length: refused before its body
//     at-limit   an answer of exactly the limit: received and decoded
// Prints the limit, VmRSS before and VmHWM after (from /proc/self/status);
// run each case in a process of its own, since VmHWM only grows.

#include "Common/Utilities.h"
#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "tests/ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace
{
double MiB(qint64 ABytes)
{
  return double(ABytes) / (1024.0 * 1024.0);
}
} // namespace

int main(int argc, char* argv[])
{
  QCoreApplication App(argc, argv);
  const char* Case = argc > 1 ? argv[1] : "chunked";
  QTemporaryDir Settings;
  TUtilities::SetSettingsFolder(Settings.path());
  const qint64 Limit = TEndpointClient::MaxResponseBytes();

  TTestCluster Cluster(7);
  Cluster.Start();
  if (std::strcmp(Case, "at-limit") == 0)
    Cluster.LargeNext(1, Limit, false);
  else
    Cluster.LargeNext(1, Limit + 64 * 1024 * 1024, std::strcmp(Case, "announced") != 0);

  const qint64 Before = ProcessMemory("VmRSS");
  QElapsedTimer Timer;
  Timer.start();
  QString Outcome;
  qint64 Length = 0;
  {
    TEndpointClient Client(Cluster.BaseURL(), 0, QString(), QString(), QStringLiteral("big"));
    try
    {
      Length = Client.Get().size();
      Outcome = QStringLiteral("received");
    }
    catch (const EEndpointError& E)
    {
      Outcome = E.Message();
      Length = E.BodyLength();
    }
  }
  const qint64 Elapsed = Timer.elapsed();
  const qint64 Peak = ProcessMemory("VmHWM");
  Cluster.Stop();

  std::printf("case %s: limit %.0f MiB; %s (%lld bytes/characters) in %lld ms\n", Case, MiB(Limit),
              Outcome.toUtf8().constData(), static_cast<long long>(Length), static_cast<long long>(Elapsed));
  std::printf("VmRSS before %.1f MiB, VmHWM after %.1f MiB: peak %.2f x the limit (%.2f x above the start)\n",
              MiB(Before), MiB(Peak), double(Peak) / double(Limit), double(Peak - Before) / double(Limit));
  return 0;
}
