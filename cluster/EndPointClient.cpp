#include "EndPointClient.h"

#include "Common/Utilities.h"
#include "EndpointHttp.h"
#include "EndpointTransfer.h"
#include "EndpointURL.h"

#include <QSettings>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <climits>

static_assert(TEndpointClient::ErrorBodyExcerptBytes < TBodyBuffer::FirstBytes,
              "the start of a failed answer's body is kept in the first part");

namespace
{
std::atomic<int> GConnectTimeoutMs{10000};
std::atomic<int> GStallTimeoutSeconds{60};
std::atomic<int> GLowSpeedBytesPerSecond{TEndpointClient::DefaultLowSpeedBytesPerSecond};
std::atomic<int> GLowSpeedSeconds{TEndpointClient::DefaultLowSpeedSeconds};
std::atomic<TRequestWaitHook*> GWaitHook{nullptr};

// A positive integer setting of the client, or ADefault when it is missing,
// not positive or not an integer.
int PositiveSetting(const QString& AValueName, int ADefault)
{
  try
  {
    const int Value = TUtilities::GetIntegerFormKey(TEndpointClient::SettingsKey(), AValueName);
    return Value > 0 ? Value : ADefault;
  }
  catch (const EError&)
  {
    return ADefault;
  }
}
// Whether either limit setting is present: one look at the settings, so
// that the usual client, which finds neither, reads them only once.
bool HasLimitSettings()
{
  QSettings Settings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
  Settings.beginGroup(TEndpointClient::SettingsKey());
  return Settings.contains(TEndpointClient::MaxResponseMBValue()) ||
         Settings.contains(TEndpointClient::RequestTimeoutValue());
}

// The message of a request that a limit ended; empty when none did.
QString LimitMessage(const TEndpointHttp& AHttp)
{
  using TLimit = TEndpointHttp::TLimit;
  const auto Setting = [](const QString& AValue)
  { return QStringLiteral("setting \"%1\" under \"%2\"").arg(AValue, TEndpointClient::SettingsKey()); };
  switch (AHttp.Ended)
  {
  case TLimit::Size:
    return QStringLiteral("Answer refused by the size limit: larger than %1 MB (%2)")
        .arg(AHttp.MaxBytes / (1024 * 1024))
        .arg(Setting(TEndpointClient::MaxResponseMBValue()));
  case TLimit::Memory:
    return QStringLiteral("Answer refused: there is not enough memory to hold it");
  case TLimit::Stall:
    return QStringLiteral("Request ended by the stall limit: nothing received for %1 s").arg(AHttp.StallMs / 1000);
  case TLimit::LowSpeed:
    return QStringLiteral("Request ended by the low-speed limit: the answer came slower than %1 bytes/s for %2 s")
        .arg(AHttp.LowSpeedBytes)
        .arg(AHttp.LowSpeedMs / 1000);
  case TLimit::Overall:
    return QStringLiteral("Request ended by the overall time limit: no complete answer within %1 s (%2)")
        .arg(AHttp.DeadlineMs / 1000)
        .arg(Setting(TEndpointClient::RequestTimeoutValue()));
  case TLimit::Abandoned:
    return QStringLiteral("Request abandoned");
  case TLimit::None:
    break;
  }
  return QString();
}

// The message of an answer whose status arrived but whose body was cut short
// (the connection ended early): how much of it came, and libcurl's words.
QString CutMessage(const TEndpointHttp& AHttp, const QString& ACurlText)
{
  if (AHttp.Announced >= 0)
    return QStringLiteral("The answer was cut short: %1 of %2 bytes arrived (%3)")
        .arg(AHttp.Received)
        .arg(AHttp.Announced)
        .arg(ACurlText);
  return QStringLiteral("The answer was cut short: it ended after %1 bytes (%2)").arg(AHttp.Received).arg(ACurlText);
}

// The message of a request that got no status line, from libcurl's words
// (ACurlText), with what the user can do where libcurl's or OpenSSL's words
// alone do not tell it.
QString ConnectionMessage(CURLcode AResult, const QString& ACurlText, bool ACredentials, bool APlainHttp)
{
  if (AResult == CURLE_PEER_FAILED_VERIFICATION)
    return QStringLiteral("The server's certificate could not be verified (%1); the authority that issued it must "
                          "be trusted (the system's certificate store, or SSL_CERT_FILE) and the certificate must "
                          "name the host")
        .arg(ACurlText);
  // Connections with a user name offer TLS 1.2 alone; a server that wants
  // another version answers with this alert.
  if (AResult == CURLE_SSL_CONNECT_ERROR && ACredentials &&
      ACurlText.contains(QLatin1String("alert protocol version"), Qt::CaseInsensitive))
    return QStringLiteral("Connections with a user name use TLS 1.2, and the server refused it (%1)").arg(ACurlText);
  // An HTTPS server closes a connection that speaks plain HTTP to it without a word.
  if (AResult == CURLE_GOT_NOTHING && APlainHttp)
    return QStringLiteral("%1: the server may expect https:// in place of http://").arg(ACurlText);
  return ACurlText;
}
} // namespace

TEndpointClient::TEndpointClient(const QString& AEndpointURL, quint16 APort, const QString& AUserName,
                                 const QString& APassword, const QString& AResource)
    : FHttp(std::make_unique<TEndpointHttp>())
{
  // Credentials typed into the base URL serve when no user name is given.
  // The URLs this client keeps, shows and logs never hold them.
  const TUserInfo UserInfo = SplitUserInfo(AEndpointURL);
  if (UserInfo.HostMissing)
    throw EError(QStringLiteral("The base URL cannot be read: no host follows its user information"));
  const bool URLCredentials = UserInfo.Present && TUtilities::IsBlank(AUserName);
  const QString& UserName = URLCredentials ? UserInfo.UserName : AUserName;
  const QString& UserPassword = URLCredentials ? UserInfo.Password : APassword;

  // Read before anything is made: a base URL that cannot be served as written is refused.
  FEndpointURL = TEndpointURL::Endpoint(UserInfo.URL, APort);
  FFullURL = QStringLiteral("%1/%2").arg(FEndpointURL, AResource);

  CURLSH* Share = SharedCurlHandle();
  CURL* Easy = curl_easy_init();
  if (!Easy)
    throw EError(QStringLiteral("Could not create the HTTP client"));
  FHttp->Easy = Easy;

  if (Share)
    curl_easy_setopt(Easy, CURLOPT_SHARE, Share);
  curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_PROXY, ""); // no proxy from the environment
  curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L);
  // The path goes out as written: libcurl would otherwise fold "." and ".."
  // segments, and a request would reach another target than it names.
  curl_easy_setopt(Easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, FHttp->ErrorText);
  curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &TEndpointHttp::OnBody);
  curl_easy_setopt(Easy, CURLOPT_WRITEDATA, FHttp.get());
  curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &TEndpointHttp::OnHeader);
  curl_easy_setopt(Easy, CURLOPT_HEADERDATA, FHttp.get());
  curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(GConnectTimeoutMs.load()));

  // The time and size limits (see the header); OnProgress applies the time limits.
  FHttp->ErrorExcerptBytes = ErrorBodyExcerptBytes;
  const bool Settings = HasLimitSettings();
  FHttp->MaxBytes = Settings ? MaxResponseBytes() : qint64(DefaultMaxResponseMB) * 1024 * 1024;
  FHttp->DeadlineMs = static_cast<qint64>(Settings ? RequestTimeout() : DefaultRequestTimeoutSeconds) * 1000;
  FHttp->StallMs = static_cast<qint64>(std::max(1, GStallTimeoutSeconds.load())) * 1000;
  FHttp->LowSpeedBytes = std::max(0, GLowSpeedBytesPerSecond.load());
  FHttp->LowSpeedMs = static_cast<qint64>(std::max(1, GLowSpeedSeconds.load())) * 1000;
  curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(Easy, CURLOPT_XFERINFOFUNCTION, &TEndpointHttp::OnProgress);
  curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, FHttp.get());
  // In case the progress calls should not come in time: libcurl's own limit, a little later.
  curl_easy_setopt(Easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<qint64>(FHttp->DeadlineMs + 2000, LONG_MAX)));

  // The server is always verified: chain to a trusted root and host name.
  curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl does not read the OpenSSL trust variables by itself.
  const QByteArray CertFile = qgetenv("SSL_CERT_FILE");
  if (!CertFile.isEmpty())
    curl_easy_setopt(Easy, CURLOPT_CAINFO, CertFile.constData());
  const QByteArray CertDir = qgetenv("SSL_CERT_DIR");
  if (!CertDir.isEmpty())
    curl_easy_setopt(Easy, CURLOPT_CAPATH, CertDir.constData());

  FHasCredentials = !TUtilities::IsBlank(UserName);
  if (FHasCredentials)
  {
    // Basic authentication sent with the first request, and TLS 1.2 only.
    QByteArray User = UserName.toUtf8();
    QByteArray Password = UserPassword.toUtf8();
    curl_easy_setopt(Easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(Easy, CURLOPT_USERNAME, User.constData());
    curl_easy_setopt(Easy, CURLOPT_PASSWORD, Password.constData());
    Password.fill('\0'); // libcurl keeps its own copy; leave none behind here
    curl_easy_setopt(Easy, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  }
  else
    curl_easy_setopt(Easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));

  FHttp->JsonHeaders = curl_slist_append(nullptr, "Content-Type: application/json");
  if (FHttp->JsonHeaders)
    if (curl_slist* Next = curl_slist_append(FHttp->JsonHeaders, "Expect:")) // no 100-continue round trip
      FHttp->JsonHeaders = Next;
  if (!FHttp->JsonHeaders)
    throw EError(QStringLiteral("Could not create the HTTP client"));
}

TEndpointClient::~TEndpointClient() = default;

QString TEndpointClient::Perform(TMethod AMethod, const QString& AURL, const QString* AContents, QByteArray* AUtf8)
{
  TEndpointHttp& Http = *FHttp;
  CURL* Easy = Http.Easy;
  FResponseText.clear();
  FErrorBody.clear();
  FErrorBodyLength = 0;
  FResponseCode = -1;
  Http.Reset(AMethod == TMethod::Head);

  const QByteArray URL = TEndpointURL::Wire(AURL);
  curl_easy_setopt(Easy, CURLOPT_URL, URL.constData());
  // Start from a plain GET, then set the method.
  curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
  curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  QByteArray Contents;
  switch (AMethod)
  {
  case TMethod::Head:
    curl_easy_setopt(Easy, CURLOPT_NOBODY, 1L);
    break;
  case TMethod::Get:
    break;
  case TMethod::Put:
  case TMethod::Post:
    Contents = AContents ? AContents->toUtf8() : QByteArray();
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Contents.size()));
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, Contents.constData());
    curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, Http.JsonHeaders);
    if (AMethod == TMethod::Put)
      curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, "PUT");
    break;
  case TMethod::Delete:
    curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, "DELETE");
    break;
  }

#if LIBCURL_VERSION_NUM >= 0x075700
  // An abandoned request ends at once also while its host name is still being
  // looked up: libcurl lets the look-up finish on its own instead of waiting for it.
  if (FAbort)
    curl_easy_setopt(Easy, CURLOPT_QUICK_EXIT, 1L);
#endif
  const CURLcode Result = RunTransfer(Easy, GWaitHook.load(), FAbort.get());
  if (Result != CURLE_OK && FAbort && FAbort->Aborted())
    Http.Ended = TEndpointHttp::TLimit::Abandoned;
  // The body buffer must not outlive this call in libcurl's settings.
  if (AMethod == TMethod::Put || AMethod == TMethod::Post)
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));

  if (!Http.StatusLine.isEmpty())
  {
    long Code = 0;
    curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &Code);
    FResponseCode = static_cast<int>(Code);
    QByteArray Line = Http.StatusLine;
    // HTTP/2 and later carry no reason phrase: complete the line the way HTTP/1.1 writes it.
    if (!Line.startsWith("HTTP/1.") && Line.count(' ') < 2)
    {
      Line = Line.trimmed();
      if (const char* Reason = ReasonPhrase(Code); *Reason)
        Line += QByteArray(" ") + Reason;
    }
    FResponseText = QString::fromLatin1(Line);
  }
  if (Result == CURLE_OPERATION_TIMEDOUT && Http.Ended == TEndpointHttp::TLimit::None &&
      Http.Clock.elapsed() >= Http.DeadlineMs)
    Http.Ended = TEndpointHttp::TLimit::Overall;

  QString Error;
  bool Failed = false;
  if (FResponseCode >= 0 && (FResponseCode < 200 || FResponseCode > 299))
  {
    Failed = true;
    Error = FResponseText;
  }
  else if (Result != CURLE_OK)
  {
    Failed = true;
    Error = LimitMessage(Http);
    if (Error.isEmpty())
    {
      QString Text = QString::fromUtf8(Http.ErrorText).trimmed();
      if (Text.isEmpty())
        Text = QString::fromUtf8(curl_easy_strerror(Result));
      // A success status whose body did not arrive whole.
      if (FResponseCode >= 0)
        Error = CutMessage(Http, Text);
      else
        Error = ConnectionMessage(Result, Text, FHasCredentials,
                                  !FEndpointURL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
    }
  }
  if (!Failed)
  {
    if (!AUtf8)
      return Http.Body.TakeDecoded(Http.ContentType); // frees the bytes as it goes
    *AUtf8 = Http.Body.TakeUtf8(Http.ContentType);
    return QString();
  }

  Error = OneLine(Error).trimmed();
  if (Error.isEmpty())
    Error = FResponseCode >= 0 ? QStringLiteral("Request failed with status %1").arg(FResponseCode)
                               : QStringLiteral("Request failed");
  // Only the start of the body of an error status is kept for the caller,
  // with its whole length: the server's reason. What came of a success is
  // part of a document, which is no reason and is never shown as one.
  if (!Http.Success())
    FErrorBody = DecodeBody(Http.Body.Start(ErrorBodyExcerptBytes), Http.ContentType);
  FErrorBodyLength = std::max(Http.Received, Http.Announced);
  Http.Body.Clear();
  throw EEndpointError(Error, FResponseCode, FResponseText, FErrorBody, FErrorBodyLength);
}

int TEndpointClient::Head()
{
  try
  {
    Perform(TMethod::Head, FFullURL, nullptr);
  }
  catch (...)
  {
  }
  return FResponseCode;
}

QString TEndpointClient::Get()
{
  return Perform(TMethod::Get, FFullURL, nullptr);
}
QByteArray TEndpointClient::GetUtf8()
{
  QByteArray Body;
  Perform(TMethod::Get, FFullURL, nullptr, &Body);
  return Body;
}
QString TEndpointClient::Put(const QString& AContents)
{
  return Perform(TMethod::Put, FFullURL, &AContents);
}
QString TEndpointClient::Post(const QString& AContents)
{
  return Perform(TMethod::Post, FFullURL, &AContents);
}
QByteArray TEndpointClient::PostUtf8(const QString& AContents)
{
  QByteArray Body;
  Perform(TMethod::Post, FFullURL, &AContents, &Body);
  return Body;
}
QString TEndpointClient::Delete()
{
  return Perform(TMethod::Delete, FFullURL, nullptr);
}

QString TEndpointClient::Get(const QString& AResource)
{
  return Perform(TMethod::Get, QStringLiteral("%1/%2").arg(FEndpointURL, AResource), nullptr);
}

QString TEndpointClient::Put(const QString& AResource, const QString& AContents)
{
  return Perform(TMethod::Put, QStringLiteral("%1/%2").arg(FEndpointURL, AResource), &AContents);
}

QString TEndpointClient::Post(const QString& AResource, const QString& AContents)
{
  return Perform(TMethod::Post, QStringLiteral("%1/%2").arg(FEndpointURL, AResource), &AContents);
}

QString TEndpointClient::Delete(const QString& AResource)
{
  return Perform(TMethod::Delete, QStringLiteral("%1/%2").arg(FEndpointURL, AResource), nullptr);
}

QString TEndpointClient::LoggedURL() const
{
  return QString::fromLatin1(TEndpointURL::Wire(FFullURL));
}

QString TEndpointClient::EncodeSegment(const QString& ASegment)
{
  return TEndpointURL::EncodeSegment(ASegment);
}

TEndpointClient::TUserInfo TEndpointClient::SplitUserInfo(const QString& AURL)
{
  return TEndpointURL::SplitUserInfo(AURL);
}

QString TEndpointClient::MaskURL(const QString& AURL)
{
  return TEndpointURL::MaskURL(AURL);
}

qint64 TEndpointClient::MaxResponseBytes()
{
  return static_cast<qint64>(PositiveSetting(MaxResponseMBValue(), DefaultMaxResponseMB)) * 1024 * 1024;
}

int TEndpointClient::RequestTimeout()
{
  return PositiveSetting(RequestTimeoutValue(), DefaultRequestTimeoutSeconds);
}

void TEndpointClient::SetLowSpeedLimit(int ABytesPerSecond, int ASeconds)
{
  GLowSpeedBytesPerSecond = ABytesPerSecond;
  GLowSpeedSeconds = ASeconds;
}
int TEndpointClient::LowSpeedLimit()
{
  return GLowSpeedBytesPerSecond.load();
}
int TEndpointClient::LowSpeedTime()
{
  return GLowSpeedSeconds.load();
}

void TEndpointClient::SetWaitHook(TRequestWaitHook* AHook)
{
  GWaitHook = AHook;
}
TRequestWaitHook* TEndpointClient::WaitHook()
{
  return GWaitHook.load();
}

void TEndpointClient::SetConnectTimeout(int AMilliseconds)
{
  GConnectTimeoutMs = AMilliseconds;
}
int TEndpointClient::ConnectTimeout()
{
  return GConnectTimeoutMs.load();
}
void TEndpointClient::SetStallTimeout(int ASeconds)
{
  GStallTimeoutSeconds = ASeconds;
}
int TEndpointClient::StallTimeout()
{
  return GStallTimeoutSeconds.load();
}
