/*
 * Sends single requests to a cluster through a TEndpointClient and logs each one first. Every verb
 * hands its client call as a lambda to Send, which runs BeforeSend, shows the busy cursor and
 * turns a client error into ECommandAbandoned once the abandon switch has fired. The switch is
 * fetched at construction and shared with the client, so both see the same state. The set of
 * endpoints already warned about is shared by all requests and guarded by a mutex.
 */
#include "ui/seams/ClusterRequest.h"

#include "Common/FileLogger.h"
#include "Common/Format.h"
#include "Common/Secrets.h"
#include "cluster/ClusterInfo.h"
#include "cluster/EndPointClient.h"
#include "Common/Forms/BusyCursor.h"
#include "Common/Forms/CommandGuard.h"
#include "ui/main/DocumentSearch.h"
#include "ui/seams/RequestWait.h"
#include "ui/seams/UiText.h"

#include <QMutex>
#include <QSet>

namespace
{
QMutex GWarnedLock;
QSet<QString> GWarnedEndpoints; // endpoints told about unencrypted credentials

// True the first time it is asked for an endpoint.
bool FirstPlainHttpUse(const QString& AEndpointURL)
{
  // Lookup and insertion happen under one lock, so two threads asking for the same endpoint cannot
  // both get true.
  QMutexLocker Lock(&GWarnedLock);
  const QString Key = AEndpointURL.toLower();
  if (GWarnedEndpoints.contains(Key))
    return false;
  GWarnedEndpoints.insert(Key);
  return true;
}
} // namespace

TClusterRequest::TClusterRequest(const TClusterInfo& ACluster, const QString& AResource)
    : TClusterRequest(ACluster.BaseURL(), ACluster.UserName(), ACluster.Password(), AResource)
{
}

// FHasCredentials is read from FClient, so FClient must stay declared before it in the class.
// FAbandon is nullptr off the main thread or when no window is set to abandon the command.
TClusterRequest::TClusterRequest(const QString& ABaseURL, const QString& AUserName, const QString& APassword,
                                 const QString& AResource)
    : FClient(std::make_unique<TEndpointClient>(ABaseURL, 0, AUserName, APassword, AResource)),
      FHasCredentials(FClient->HasCredentials()), FLogFormat(QStringLiteral("Making Request: %s")),
      FAbandon(TRequestWait::CommandAbort())
{
  // The windows keep painting while the answer is waited for.
  TRequestWait::Install();
  FClient->SetAbort(FAbandon);
}

TClusterRequest::~TClusterRequest() = default;

QString TClusterRequest::Segment(const QString& AName)
{
  return TEndpointClient::EncodeSegment(AName);
}

QString TClusterRequest::FailureText(const TClusterInfo& ACluster, const QString& AWhat,
                                     const std::exception& AException)
{
  return Format(QStringLiteral("Could not %s of cluster %s at %s: %s"),
                {AWhat, ACluster.ClusterName(), TEndpointClient::MaskURL(ACluster.BaseURL()), TDocumentSearch::FailureText(AException)});
}

void TClusterRequest::SetLogLine(const QString& AFormat, int ALevel)
{
  FLogFormat = AFormat;
  FLogLevel = ALevel;
}

QString TClusterRequest::LoggedBody(const QString& ABody)
{
  return TSecrets::Masked(ABody, TSecrets::TKind::Body);
}

void TClusterRequest::ResetPlainHttpWarnings()
{
  QMutexLocker Lock(&GWarnedLock);
  GWarnedEndpoints.clear();
}

bool TClusterRequest::Abandoned() const
{
  return FAbandon && FAbandon->Aborted();
}

// The return type is deduced, so this definition must stay above the verbs that call it.
template <class TSend>
auto TClusterRequest::Send(TSend ASend)
{
  BeforeSend();
  // Set only after BeforeSend, so a request that is refused there never shows the busy cursor.
  TBusyCursor Busy;
  try
  {
    return ASend();
  }
  catch (const EEndpointError&)
  {
    // The switch, not the error, decides: a genuine failure that arrives after it has fired also
    // ends as ECommandAbandoned. Other exception types pass through unchanged.
    if (Abandoned())
      throw ECommandAbandoned();
    throw;
  }
}

void TClusterRequest::BeforeSend()
{
  // Checked first, so an abandoned request neither logs a line nor uses up the endpoint's one
  // warning.
  if (Abandoned())
    throw ECommandAbandoned();
  const QString& Endpoint = FClient->EndpointURL();
  // FirstPlainHttpUse records the endpoint as warned, so it must come last: it may run only when
  // credentials really go out over something other than https.
  if (FHasCredentials && !Endpoint.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) &&
      FirstPlainHttpUse(Endpoint))
    TFileLogger::Warn(QStringLiteral("Credentials for %s are sent without encryption: the base URL is not https://"),
                      {Endpoint});
  if (FLogFormat.isEmpty())
    return;
  const QString URL = TSecrets::Masked(FClient->LoggedURL(), TSecrets::TKind::Resource);
  switch (FLogLevel)
  {
  case 1:
    TFileLogger::Fatal(FLogFormat, {URL});
    break;
  case 2:
    TFileLogger::Error(FLogFormat, {URL});
    break;
  case 3:
    TFileLogger::Warn(FLogFormat, {URL});
    break;
  case 4:
    TFileLogger::Info(FLogFormat, {URL});
    break;
  // Level 5 and any value outside 1 to 4 log as debug.
  default:
    TFileLogger::Debug(FLogFormat, {URL});
    break;
  }
}

int TClusterRequest::Head()
{
  // HEAD tells a failure by its status alone.
  const int Code = Send([this]() { return FClient->Head(); });
  // A negative code raises no exception in Send, so the switch is checked again here; without it
  // the negative code goes back to the caller.
  if (Code < 0 && Abandoned())
    throw ECommandAbandoned();
  return Code;
}

QString TClusterRequest::Get()
{
  return Send([this]() { return FClient->Get(); });
}

QByteArray TClusterRequest::GetUtf8()
{
  return Send([this]() { return FClient->GetUtf8(); });
}

QString TClusterRequest::Put(const QString& AContents)
{
  // Capturing AContents by reference is enough, because Send runs the lambda before it returns.
  return Send([this, &AContents]() { return FClient->Put(AContents); });
}

QString TClusterRequest::Post(const QString& AContents)
{
  return Send([this, &AContents]() { return FClient->Post(AContents); });
}

QByteArray TClusterRequest::PostUtf8(const QString& AContents)
{
  return Send([this, &AContents]() { return FClient->PostUtf8(AContents); });
}

QString TClusterRequest::Delete()
{
  return Send([this]() { return FClient->Delete(); });
}

int TClusterRequest::StatusCode() const
{
  return FClient->StatusCode();
}

QString TClusterRequest::StatusText() const
{
  return FClient->StatusText();
}

QString TClusterRequest::FullURL() const
{
  return FClient->FullURL();
}
