#pragma once

#include "Common/Exceptions.h"
#include "EndpointURL.h"
#include "EndpointWait.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A failed request: the message is the status line of the error response
// (or the connection failure's text, the limit that ended the request, or
// that the answer was cut short) on one line; the status code, status line
// and the start of the body the server sent with an error status stay
// readable.
class EEndpointError : public EError
{
public:
  EEndpointError(const QString& AMessage, int AStatusCode, const QString& AStatusText, const QString& ABody,
                 qint64 ABodyLength = -1)
      : EError(AMessage), FStatusCode(AStatusCode), FStatusText(AStatusText), FBody(ABody),
        FBodyLength(ABodyLength < 0 ? ABody.size() : ABodyLength)
  {
  }
  int StatusCode() const noexcept { return FStatusCode; } // -1 when no status line was received
  const QString& StatusText() const noexcept { return FStatusText; }
  // The first TEndpointClient::ErrorBodyExcerptBytes of the body, decoded,
  // when the status is an error status (not 2xx): the server's reason.
  // Empty otherwise: the body of a 2xx answer that failed (cut short, or
  // ended by a limit) is the start of a document, not a reason.
  const QString& Body() const noexcept { return FBody; }
  // The body's whole length in bytes as far as it was received or announced
  // (also when Body() is empty); larger than Body() holds when it was cut.
  qint64 BodyLength() const noexcept { return FBodyLength; }

private:
  int FStatusCode;
  QString FStatusText;
  QString FBody;
  qint64 FBodyLength;
};

struct TEndpointHttp; // one exchange with the server (EndpointHttp.h)

// One REST request against one cluster endpoint. The caller creates a client
// for a base URL, optional credentials and a resource path, sends one method,
// reads the response text and the status, and frees the client.
//
// With a user name (anything beyond white space) Basic authentication goes
// with the first request and HTTPS connections use TLS 1.2 only; without one,
// HTTPS negotiates TLS 1.2 or later. The server's certificate chain and host
// name are always verified (against the system's trust store, or the files
// named by SSL_CERT_FILE / SSL_CERT_DIR when those are set). DNS results and
// TLS sessions are shared process-wide. Open connections are kept per
// thread: a later client to the same endpoint on the same thread reuses an
// open connection, and no connection is ever used by two threads at once
// (see EndpointTransfer.h). Clients may be used on any thread, one thread
// per client.
//
// The base URL is read by the rules of TEndpointURL (cluster/EndpointURL.h):
// blanks around it do not count, the scheme is recognised in any letter
// case, and a port text that is not a port (or a query or fragment) makes
// the constructor raise EError rather than serve another port.
class TEndpointClient
{
public:
  TEndpointClient(const QString& AEndpointURL, quint16 APort, const QString& AUserName, const QString& APassword,
                  const QString& AResource);
  virtual ~TEndpointClient();
  TEndpointClient(const TEndpointClient&) = delete;
  TEndpointClient& operator=(const TEndpointClient&) = delete;

  // HEAD to FullURL: the status code; -1 when no status line was received. Never raises.
  int Head();
  // GET, PUT, POST and DELETE to FullURL: the response body. A failure
  // (connection, TLS, an answer that is not 2xx, an answer cut short) raises
  // EEndpointError after StatusCode, StatusText and ErrorBody have been set.
  QString Get();
  // GET, with the body as UTF-8 bytes (for parsers that read large answers
  // without making a text of them first).
  QByteArray GetUtf8();
  QString Put(const QString& AContents);
  QString Post(const QString& AContents);
  // POST, with the answer's body as UTF-8 bytes (as GetUtf8).
  QByteArray PostUtf8(const QString& AContents);
  QString Delete();
  // The same, sent to EndpointURL, "/" and AResource; FullURL is not changed.
  QString Get(const QString& AResource);
  QString Put(const QString& AResource, const QString& AContents);
  QString Post(const QString& AResource, const QString& AContents);
  QString Delete(const QString& AResource);

  int StatusCode() const { return FResponseCode; }
  int ResponseCode() const { return FResponseCode; }
  // The status line of the last response ("HTTP/1.1 404 Not Found"); empty when none was received.
  const QString& StatusText() const { return FResponseText; }
  const QString& ResponseText() const { return FResponseText; }
  // The start of the body the server sent with the last response when its
  // status was an error status (at most ErrorBodyExcerptBytes of it,
  // decoded); empty otherwise, also for a 2xx answer that failed.
  const QString& ErrorBody() const { return FErrorBody; }
  // The whole length in bytes of the last failed response's body, as far as
  // it was received or announced (also when no body is kept).
  qint64 ErrorBodyLength() const { return FErrorBodyLength; }
  // Scheme, host, ":" and port, without a trailing "/" and without user
  // information.
  const QString& EndpointURL() const { return FEndpointURL; }
  // EndpointURL, "/" and the resource given to the constructor.
  const QString& FullURL() const { return FFullURL; }
  // FullURL as it goes on the wire (blanks, control characters and bytes
  // beyond ASCII percent-encoded): the form to write to a log. It never holds
  // credentials.
  QString LoggedURL() const;
  // Whether the request carries Basic authentication: a user name was given,
  // or the base URL carried one in its user information.
  bool HasCredentials() const { return FHasCredentials; }

  // One path segment percent-encoded (RFC 3986): the UTF-8 bytes of every
  // character other than A-Z, a-z, 0-9, "-", ".", "_" and "~" as %XX, and a
  // segment made only of dots ("." "..") with every dot as %2E, so that it
  // stays a name and never reads as a step up or a step in place. Every name
  // goes through this before it becomes part of a path.
  static QString EncodeSegment(const QString& ASegment);

  // A base URL's user information ("user:password@" before the host) and
  // its masked form: see TEndpointURL::SplitUserInfo and MaskURL.
  using TUserInfo = TEndpointUserInfo;
  static TUserInfo SplitUserInfo(const QString& AURL);
  static QString MaskURL(const QString& AURL);

  // The switch that abandons this client's requests (see TRequestAbort);
  // nullptr for none.
  void SetAbort(std::shared_ptr<TRequestAbort> AAbort) { FAbort = std::move(AAbort); }

  // Limits that keep a hostile or broken server from holding the program:
  // - connect time-out (default 10000 ms);
  // - stall limit: nothing at all moves for StallTimeout seconds (default 60);
  // - low-speed limit: once the answer has begun, it arrives slower than
  //   LowSpeedLimit bytes per second over LowSpeedTime seconds (default
  //   1024 bytes/s over 30 s), so a server cannot stretch a request by trickling;
  // - overall limit: a request ends after RequestTimeout seconds, whatever
  //   moves (default 300; the setting "RequestTimeoutSeconds");
  // - size limit: an answer larger than MaxResponseBytes (default 256 MiB;
  //   the setting "MaxResponseMB") is refused; receiving stops there, and the
  //   body of an error status is kept only up to ErrorBodyExcerptBytes.
  // The two settings are integers under the settings group SettingsKey()
  // ("EndpointClient"); a value missing or below 1 means the default. Every
  // limit applies to the clients created afterwards; the error message names
  // the limit that ended a request. The setters are for tests.
  static constexpr int DefaultMaxResponseMB = 256;
  static constexpr int DefaultRequestTimeoutSeconds = 300;
  static constexpr int DefaultLowSpeedBytesPerSecond = 1024;
  static constexpr int DefaultLowSpeedSeconds = 30;
  static constexpr qsizetype ErrorBodyExcerptBytes = 64 * 1024;
  static QString SettingsKey() { return QStringLiteral("EndpointClient"); }
  static QString MaxResponseMBValue() { return QStringLiteral("MaxResponseMB"); }
  static QString RequestTimeoutValue() { return QStringLiteral("RequestTimeoutSeconds"); }
  static qint64 MaxResponseBytes();
  static int RequestTimeout();

  // The hook every client of the process waits through; nullptr for none.
  // The hook is not owned and must outlive every request made while it is set.
  static void SetWaitHook(TRequestWaitHook* AHook);
  static TRequestWaitHook* WaitHook();

  static void SetConnectTimeout(int AMilliseconds);
  static int ConnectTimeout();
  static void SetStallTimeout(int ASeconds);
  static int StallTimeout();
  static void SetLowSpeedLimit(int ABytesPerSecond, int ASeconds);
  static int LowSpeedLimit();
  static int LowSpeedTime();

private:
  enum class TMethod
  {
    Head,
    Get,
    Put,
    Post,
    Delete
  };
  // With AUtf8, a successful response's body goes there as UTF-8 and the
  // result is empty.
  QString Perform(TMethod AMethod, const QString& AURL, const QString* AContents, QByteArray* AUtf8 = nullptr);

  QString FEndpointURL;
  std::unique_ptr<TEndpointHttp> FHttp;
  int FResponseCode = -1;
  QString FResponseText;
  QString FErrorBody;
  qint64 FErrorBodyLength = 0;
  QString FFullURL;
  bool FHasCredentials = false;
  std::shared_ptr<TRequestAbort> FAbort;
};
