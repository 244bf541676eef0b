// What the wait costs a small request: a "_cluster/health" (a few hundred
// bytes, the test cluster's answer, served from memory by a server that
// sends each answer at once), sent by the program's client on the main
// thread with the program's wait installed (as every command sends it), timed
// in the same run beside the bare limit: the plain synchronous libcurl call
// that the client made before the wait existed (curl_easy_perform on one
// easy handle kept for the run, which keeps its connection open between
// calls as the client's thread keeps its own, the body into a string). The
// two take turns, so that a loaded machine slows both alike; "pace_%" is the
// bare time as a share of the client's (100 % = no cost at all; 83 % = 1.2x).
// A second benchmark does the same without the wait (a thread the wait does
// not take, such as the version check's).
//
//   build/bench/bench_request_wait [--benchmark_repetitions=5]
//
// For the loaded figures, run it while every core is busy, for example:
//   for i in $(seq $(nproc)); do (timeout 60 sh -c 'while :; do :; done' &); done

#include "bench/BenchBeside.h"

#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "cluster/EndpointTransfer.h"
#include "ui/seams/RequestWait.h"

#include <QApplication>

#include <curl/curl.h>
#include <httplib.h>

#include <string>
#include <thread>

namespace
{
QString GBaseURL;
const QString Resource = QStringLiteral("_cluster/health");

size_t Collect(char* AData, size_t ASize, size_t ACount, void* AUser)
{
  static_cast<std::string*>(AUser)->append(AData, ASize * ACount);
  return ASize * ACount;
}

// The synchronous call as the client made it before the wait existed.
std::size_t PlainCurl()
{
  const QByteArray URL = (GBaseURL + QLatin1Char('/') + Resource).toUtf8();
  std::string Body;
  // One handle for the run: its connection stays open from call to call.
  static CURL* const Easy = curl_easy_init();
  curl_easy_setopt(Easy, CURLOPT_SHARE, SharedCurlHandle());
  curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Easy, CURLOPT_PROXY, "");
  curl_easy_setopt(Easy, CURLOPT_URL, URL.constData());
  curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(Easy, CURLOPT_WRITEDATA, &Body);
  if (curl_easy_perform(Easy) != CURLE_OK)
    throw std::runtime_error("the plain request failed");
  benchmark::DoNotOptimize(Body.data());
  return Body.size();
}

std::size_t ClientGet()
{
  TEndpointClient Client(GBaseURL, 0, QString(), QString(), Resource);
  const QString Body = Client.Get();
  benchmark::DoNotOptimize(Body.constData());
  return static_cast<std::size_t>(Body.size());
}

void BM_HealthThroughTheWait(benchmark::State& AState)
{
  TRequestWait::Install();
  RunBesideBare(AState, std::int64_t(PlainCurl()), ClientGet, PlainCurl);
}
BENCHMARK(BM_HealthThroughTheWait)->UseManualTime()->MinTime(2.0);

void BM_HealthWithoutTheWait(benchmark::State& AState)
{
  TRequestWaitHook* Hook = TEndpointClient::WaitHook();
  TEndpointClient::SetWaitHook(nullptr);
  RunBesideBare(AState, std::int64_t(PlainCurl()), ClientGet, PlainCurl);
  TEndpointClient::SetWaitHook(Hook);
}
BENCHMARK(BM_HealthWithoutTheWait)->UseManualTime()->MinTime(2.0);
} // namespace

int main(int argc, char* argv[])
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  std::string Health;
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    Health = TEndpointClient(Cluster.BaseURL(), 0, QString(), QString(), Resource).Get().toStdString();
  }
  httplib::Server Server;
  Server.set_tcp_nodelay(true);
  Server.Get("/" + Resource.toStdString(), [&Health](const httplib::Request&, httplib::Response& AResponse)
             { AResponse.set_content(Health, "application/json; charset=UTF-8"); });
  const int Port = Server.bind_to_any_port("127.0.0.1");
  std::thread Serving([&Server]() { Server.listen_after_bind(); });
  while (!Server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  GBaseURL = QStringLiteral("http://127.0.0.1:%1").arg(Port);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Server.stop();
  Serving.join();
  return 0;
}
