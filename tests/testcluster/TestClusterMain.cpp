// The test cluster as a program, for trying the desktop program by hand and
// for screenshots:
//   testcluster [--version N] [--port P] [--https] [--user U [--password P]] [--demo]
//               [--scale INDICES,SHARDS,NODES,ALIASES]
// The password may also come from the environment variable
// TESTCLUSTER_PASSWORD; it is never printed. "--scale" loads a large state
// (TTestClusterState::LoadScaleData) before the demo data, if any. Runs
// until SIGINT or SIGTERM.

#include "TestCluster.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <pthread.h>

namespace
{
// Returns the exit status itself so that main can write "return Usage()". Status 2 stands for a
// wrong command line, 1 for an EError while the cluster runs, and 0 for an end by signal.
int Usage()
{
  std::fprintf(stderr,
               "usage: testcluster [--version 1|2|5|6|7|8] [--port P] [--https] [--user U [--password P]] [--demo]\n"
               "                   [--scale INDICES,SHARDS,NODES,ALIASES]\n"
               "  --port 0 (the default) picks a free port; the password may come from TESTCLUSTER_PASSWORD\n"
               "  --scale 100000,250000,200,10000 loads that many indices, shard copies, nodes and aliases\n");
  return 2;
}

// Accepts decimal numbers between AMin and AMax, both included, and writes AValue only on success.
// Text with a tail such as "80x" fails as a whole, because toInt does not convert a leading part.
bool ReadNumber(const char* AText, int AMin, int AMax, int& AValue)
{
  bool Ok = false;
  const int Value = QString::fromLocal8Bit(AText).toInt(&Ok, 10);
  if (!Ok || Value < AMin || Value > AMax)
    return false;
  AValue = Value;
  return true;
}
} // namespace

int main(int argc, char* argv[])
{
  TTestClusterOptions Options;
  QString UserName;
  QString Password;
  bool HavePassword = false;
  bool Demo = false;
  std::optional<TTestScale> Scale;

  for (int I = 1; I < argc; ++I)
  {
    const char* Arg = argv[I];
    // An option given last without its value matches none of the value branches and so ends in
    // Usage().
    const bool HasValue = I + 1 < argc;
    int Number = 0;
    if (std::strcmp(Arg, "--version") == 0 && HasValue)
    {
      // 3 and 4 lie inside the range but are refused on their own, as Elasticsearch went from 2
      // straight to 5.
      if (!ReadNumber(argv[++I], 1, 8, Number) || Number == 3 || Number == 4)
        return Usage();
      Options.MajorVersion = Number;
    }
    else if (std::strcmp(Arg, "--port") == 0 && HasValue)
    {
      if (!ReadNumber(argv[++I], 0, 65535, Number))
        return Usage();
      Options.Port = static_cast<quint16>(Number);
    }
    else if (std::strcmp(Arg, "--https") == 0)
      Options.Https = true;
    else if (std::strcmp(Arg, "--user") == 0 && HasValue)
      UserName = QString::fromLocal8Bit(argv[++I]);
    else if (std::strcmp(Arg, "--password") == 0 && HasValue)
    {
      Password = QString::fromLocal8Bit(argv[++I]);
      HavePassword = true;
    }
    else if (std::strcmp(Arg, "--demo") == 0)
      Demo = true;
    else if (std::strcmp(Arg, "--scale") == 0 && HasValue)
    {
      const QStringList Parts = QString::fromLocal8Bit(argv[++I]).split(QLatin1Char(','));
      int Counts[4] = {0, 0, 0, 0};
      if (Parts.size() != 4)
        return Usage();
      // Part 2 is the node count and must be at least 1; the other counts may be 0, so "0,0,1,0"
      // passes and "0,0,0,0" does not. An empty part, as in "1,,3,4", fails in ReadNumber.
      for (int Part = 0; Part < 4; ++Part)
        if (!ReadNumber(Parts[Part].toLocal8Bit().constData(), Part == 2 ? 1 : 0, 10000000, Counts[Part]))
          return Usage();
      Scale = TTestScale{Counts[0], Counts[1], Counts[2], Counts[3]};
    }
    else
      return Usage();
  }
  // The command line wins over the environment. The flag, not the text, says whether a password
  // was given, so an empty one counts.
  if (!HavePassword)
    if (const char* FromEnv = std::getenv("TESTCLUSTER_PASSWORD"))
    {
      Password = QString::fromLocal8Bit(FromEnv);
      HavePassword = true;
    }
  if (!UserName.isEmpty() && !HavePassword)
  {
    std::fprintf(stderr, "testcluster: --user needs --password or TESTCLUSTER_PASSWORD\n");
    return 2;
  }

  // Wait for SIGINT/SIGTERM with sigwait; block them before any thread starts
  // so that the server's threads never receive them.
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);

  try
  {
    // Security and data are set up before Start, so the first request already meets the finished
    // cluster.
    TTestCluster Cluster(Options);
    if (!UserName.isEmpty())
      Cluster.EnableSecurity(UserName, Password);
    if (Scale)
      Cluster.State().LoadScaleData(*Scale);
    if (Demo)
      Cluster.State().LoadDemoData();
    Cluster.Start();
    std::printf("Listening on %s\n", Cluster.BaseURL().toUtf8().constData());
    std::printf("Elasticsearch %s\n", Cluster.State().EffectiveVersionNumber().toUtf8().constData());
    if (Cluster.Https())
      std::printf("CA certificate: %s (for example: SSL_CERT_FILE=%s)\n", Cluster.CAFile().toUtf8().constData(),
                  Cluster.CAFile().toUtf8().constData());
    if (!UserName.isEmpty())
      std::printf("Basic authentication required; user: %s\n", UserName.toUtf8().constData());
    // Into a pipe or file stdout is buffered in blocks, and main now sleeps in sigwait; without
    // the flush a script waiting for the address would see nothing.
    std::fflush(stdout);

    int Received = 0;
    // A signal that came since the mask was set is still pending, so sigwait returns at once and
    // Stop is still reached.
    sigwait(&Signals, &Received);
    Cluster.Stop();
  }
  catch (const EError& E)
  {
    std::fprintf(stderr, "testcluster: %s\n", E.what());
    return 1;
  }
  return 0;
}
