#pragma once

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A failed request: the message is the status line of the error response
// (or the connection failure's text, or the limit that ended the request) on
// one line; the status code, status line and the start of the body the
// server sent with the error stay readable.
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
  // The first TEndpointClient::ErrorBodyExcerptBytes of the body, decoded.
  const QString& Body() const noexcept { return FBody; }
  // The body's whole length in bytes as far as it was received or announced;
  // larger than Body() holds when the body was cut.
  qint64 BodyLength() const noexcept { return FBodyLength; }

private:
  int FStatusCode;
  QString FStatusText;
  QString FBody;
  qint64 FBodyLength;
};

// A transfer that runs on a thread of its own while the thread that asked
// for it waits (see TRequestWaitHook).
class TTransferWait
{
public:
  virtual ~TTransferWait() = default;
  // True once the transfer has ended, with an answer or a failure.
  virtual bool Finished() const noexcept = 0;
  // Blocks until the transfer has ended or AMilliseconds have passed (a
  // negative value: no limit); true when it has ended.
  virtual bool WaitFor(int AMilliseconds) noexcept = 0;
  // AWake is called once when the transfer ends, on the transfer's thread
  // (at once, on the calling thread, when it has ended already). It must
  // only post or signal. Replaces an earlier one; an empty function removes
  // it, and once that call returns the earlier one is not running and never
  // runs again.
  virtual void SetWake(std::function<void()> AWake) = 0;
};

// How a thread waits for its requests. Without a hook, or where the hook
// does not take a thread, a request blocks the thread that sends it. Where
// it does, the transfer runs on a thread of its own and the requesting
// thread is handed to Wait, which may keep a window painting meanwhile;
// for the caller the request stays synchronous: it returns or raises once
// the answer is in, as it would have done otherwise.
class TRequestWaitHook
{
public:
  virtual ~TRequestWaitHook() = default;
  // Whether the requests of the calling thread go to Wait.
  virtual bool TakesThisThread() const noexcept = 0;
  // Returns once AWait.Finished() (the client blocks for the rest if it
  // returns earlier).
  virtual void Wait(TTransferWait& AWait) noexcept = 0;
};

// A switch that abandons requests: once Abort has been called (from any
// thread), a request of every client given this switch (TEndpointClient::
// SetAbort) ends at once, also one that waits for a server that sends
// nothing, and raises EEndpointError "Request abandoned"; later requests of
// those clients end the same way before they are sent.
class TRequestAbort
{
public:
  TRequestAbort() = default;
  TRequestAbort(const TRequestAbort&) = delete;
  TRequestAbort& operator=(const TRequestAbort&) = delete;

  void Abort() noexcept;
  bool Aborted() const noexcept { return FAborted.load(std::memory_order_acquire); }

private:
  friend class TAbortWatch;
  std::atomic<bool> FAborted{false};
  std::mutex FLock;
  std::vector<void*> FWatching; // the transfers to wake (libcurl multi handles)
};

// One REST request against one cluster endpoint. The caller creates a client
// for a base URL, optional credentials and a resource path, sends one method,
// reads the response text and the status, and frees the client.
//
// With a user name (anything beyond white space) Basic authentication goes
// with the first request and HTTPS connections use TLS 1.2 only; without one,
// HTTPS negotiates TLS 1.2 or later. The server's certificate chain and host
// name are always verified (against the system's trust store, or the files
// named by SSL_CERT_FILE / SSL_CERT_DIR when those are set). Connections,
// DNS results and TLS sessions are shared process-wide, so a later client to
// the same endpoint reuses an open connection. Clients may be used on any
// thread, one thread per client.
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
  // (connection, TLS, an answer that is not 2xx) raises EEndpointError after
  // StatusCode, StatusText and ErrorBody have been set.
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
  // The start of the body the server sent with the last failed response (at
  // most ErrorBodyExcerptBytes of it, decoded); empty otherwise.
  const QString& ErrorBody() const { return FErrorBody; }
  // That body's whole length in bytes, as far as it was received or announced.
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

  // A base URL's user information ("user:password@" before the host). It
  // runs from after "://" (from the start when there is none) to the LAST
  // "@" of the URL, whatever it holds, so that a password with "/", "?",
  // "#", "@" or ":" in it is recognised whole. A base URL therefore cannot
  // carry an "@" in a path.
  struct TUserInfo
  {
    bool Present = false;
    QString URL;      // the base URL without the user information and its "@"
    QString UserName; // percent-decoded; up to the first ":"
    QString Password; // percent-decoded; after the first ":"
    bool HostMissing = false; // nothing names a host after the "@"
  };
  static TUserInfo SplitUserInfo(const QString& AURL);
  // AURL with its user information (see SplitUserInfo) shown as "***": the
  // form in which a base URL is shown or logged.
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
  //   body of a failed request is kept only up to ErrorBodyExcerptBytes.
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

  struct THttp;
  static QString LimitMessage(const THttp& AHttp);
  QString FEndpointURL;
  std::unique_ptr<THttp> FHttp;
  int FResponseCode = -1;
  QString FResponseText;
  QString FErrorBody;
  qint64 FErrorBodyLength = 0;
  QString FFullURL;
  bool FHasCredentials = false;
  std::shared_ptr<TRequestAbort> FAbort;
};
