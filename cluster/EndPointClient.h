#pragma once

#include "Common/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A failed request: the message is the status line of the error response
// (or the connection failure's text) on one line; the status code, status
// line and the body the server sent with the error stay readable.
class EEndpointError : public EError
{
public:
  EEndpointError(const QString& AMessage, int AStatusCode, const QString& AStatusText, const QString& ABody)
      : EError(AMessage), FStatusCode(AStatusCode), FStatusText(AStatusText), FBody(ABody)
  {
  }
  int StatusCode() const noexcept { return FStatusCode; } // -1 when no status line was received
  const QString& StatusText() const noexcept { return FStatusText; }
  const QString& Body() const noexcept { return FBody; }

private:
  int FStatusCode;
  QString FStatusText;
  QString FBody;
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
  // The body the server sent with the last failed response; empty otherwise.
  const QString& ErrorBody() const { return FErrorBody; }
  // Scheme, host, ":" and port, without a trailing "/".
  const QString& EndpointURL() const { return FEndpointURL; }
  // EndpointURL, "/" and the resource given to the constructor.
  const QString& FullURL() const { return FFullURL; }
  // FullURL with any user information hidden: the form to write to a log.
  QString LoggedURL() const { return MaskURL(FFullURL); }

  // One path segment percent-encoded (RFC 3986): the UTF-8 bytes of every
  // character other than A-Z, a-z, 0-9, "-", ".", "_" and "~" as %XX. Names
  // taken from a server's answer go through this before they become part of a path.
  static QString EncodeSegment(const QString& ASegment);
  // AURL with the user information of its authority ("user:password@") replaced by "***@".
  static QString MaskURL(const QString& AURL);

  // Connect time-out (default 10000 ms) and stalled-transfer time-out: a
  // request fails when less than 1 byte per second moves for this long
  // (default 60 s). For all clients created afterwards; tests shorten them.
  static void SetConnectTimeout(int AMilliseconds);
  static int ConnectTimeout();
  static void SetStallTimeout(int ASeconds);
  static int StallTimeout();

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
  QString FEndpointURL;
  std::unique_ptr<THttp> FHttp;
  int FResponseCode = -1;
  QString FResponseText;
  QString FErrorBody;
  QString FFullURL;
};
