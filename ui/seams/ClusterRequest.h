#pragma once

#include <QString>

#include <exception>
#include <memory>

class TClusterInfo;
class TEndpointClient;
class TRequestAbort;

// One request to a cluster, the way every window sends it: a client for the
// cluster's base URL (port from the URL) with that cluster's own user name
// and password, the log line before it is sent, and the busy cursor while
// it runs. Build resources from fixed text and Segment() for every name that
// comes from the user or the cluster:
//   TClusterRequest Request(*Cluster, TClusterRequest::Segment(AIndexName) + QStringLiteral("/_mapping"));
//   const QString Text = Request.Get();
// A failed request raises the client's exception; StatusCode(), StatusText()
// and FullURL() then describe it.
//
// Basic authentication over plain "http://" is sent as the cluster asks, but
// the first such request to a base URL logs once that the credentials travel
// unencrypted.
//
// A request made on the main thread carries the switch that abandons the
// main thread's command (TRequestWait::AbandonOnClose). Once it has fired
// the request ends at once, or is neither sent nor logged, and raises
// ECommandAbandoned, which ends the command without a word.
class TClusterRequest
{
public:
  TClusterRequest(const TClusterInfo& ACluster, const QString& AResource);
  // For the one request made before a cluster has its TClusterInfo (its root document).
  TClusterRequest(const QString& ABaseURL, const QString& AUserName, const QString& APassword,
                  const QString& AResource);
  ~TClusterRequest();
  TClusterRequest(const TClusterRequest&) = delete;
  TClusterRequest& operator=(const TClusterRequest&) = delete;

  // "Could not <AWhat> of cluster <name> at <base URL>: " and the failure
  // with the reason the server gave (TDocumentSearch::FailureText): what the
  // user asked for, where, and why it failed.
  static QString FailureText(const TClusterInfo& ACluster, const QString& AWhat, const std::exception& AException);

  // One path segment (an index, alias or type name) percent-encoded, so that
  // "/", "?", "#", "%", blanks and a name made only of dots cannot change the
  // request (TEndpointClient::EncodeSegment).
  static QString Segment(const QString& AName);

  // The line logged before the request is sent: a format with one %s for
  // the URL (without credentials, and its secret values emptied, TSecrets::Masked), and its level (1 fatal, 2 error, 3 warn,
  // 4 info, 5 debug). "Making Request: %s" at debug level unless set
  // otherwise; an empty format logs no line.
  void SetLogLine(const QString& AFormat, int ALevel = 5);
  // A request body as a log line may show it: every secret value in it
  // emptied, everything else as it was (TSecrets::Masked).
  static QString LoggedBody(const QString& ABody);

  int Head();
  QString Get();
  // GET with the body as UTF-8 bytes (TEndpointClient::GetUtf8).
  QByteArray GetUtf8();
  QString Put(const QString& AContents);
  QString Post(const QString& AContents);
  // POST with the answer as UTF-8 bytes (TEndpointClient::PostUtf8).
  QByteArray PostUtf8(const QString& AContents);
  QString Delete();

  int StatusCode() const;
  QString StatusText() const;
  QString FullURL() const;
  TEndpointClient& Client() { return *FClient; }

  // Forgets which base URLs were told about unencrypted credentials (tests).
  static void ResetPlainHttpWarnings();

private:
  // Raises ECommandAbandoned once the command is abandoned; else logs the request.
  void BeforeSend();
  // Sends with ASend: the busy cursor meanwhile, an abandoned request raised
  // as ECommandAbandoned.
  template <class TSend>
  auto Send(TSend ASend);
  bool Abandoned() const;

  std::unique_ptr<TEndpointClient> FClient;
  bool FHasCredentials = false;
  QString FLogFormat;
  int FLogLevel = 5;
  std::shared_ptr<TRequestAbort> FAbandon; // the main thread's switch; nullptr for none
};
