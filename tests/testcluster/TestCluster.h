#pragma once

#include "TestClusterState.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// How a test cluster is started.
struct TTestClusterOptions
{
  int MajorVersion = 7; // 1, 2, 5, 6, 7 or 8
  bool Https = false;
  quint16 Port = 0; // 0: a free port chosen by the system
  // Names the HTTPS server certificate is issued for (subject alternative names).
  QStringList CertificateIPs{QStringLiteral("127.0.0.1")};
  QStringList CertificateDNSNames{QStringLiteral("localhost")};
  // TLS protocol range of the HTTPS server as OpenSSL version constants
  // (TLS1_2_VERSION, TLS1_3_VERSION); 0 leaves the library default.
  int TlsMinVersion = 0;
  int TlsMaxVersion = 0;
};

// One request as the test cluster received it. The Authorization header is
// never kept: only the user name it carried.
struct TRecordedRequest
{
  QString Method;
  QString Path;        // as sent, still percent-encoded, without the query
  QString DecodedPath; // percent-decoded
  QString Query;       // the raw query string after "?", empty when none
  QByteArray Body;
  QString ContentType;
  QList<QPair<QString, QString>> Headers; // every header except Authorization and Proxy-Authorization
  QString UserName;                       // from Basic authentication; empty when none was sent
  bool HasAuthorization = false;
  QString TlsVersion; // "TLSv1.2", "TLSv1.3"; empty over plain HTTP
  int RemotePort = 0; // the client's port: requests on one connection share it
  QDateTime Time;     // UTC, when the request was read
  int Status = 0;     // the status answered; 0 when no response was written
};

// A fault the test cluster injects into matching requests, in place of (or
// before) the normal answer. Faults are checked in the order they were added;
// the first matching one with requests left applies.
struct TTestFault
{
  enum class TKind
  {
    Status,   // answer Status with the version's JSON error body
    Delay,    // wait DelayMs, then answer normally (Stop ends the wait)
    Drop,     // close the connection without any response
    Truncate, // answer normally, but close the connection after half the body
    Trickle,  // answer normally (or with a generated body), ChunkBytes every IntervalMs
    Large,    // answer 200 with a generated JSON body of BodyBytes, as fast as the client reads
  };
  TKind Kind = TKind::Status;
  int Count = 1;      // matching requests it applies to; -1: every one until ClearFaults
  QString PathPrefix; // only requests whose decoded path starts with this; empty: all
  QString Method;     // only this method; empty: any
  int Status = 500;
  QString ErrorType; // Status: the error's type; empty: one that fits the status
  QString Reason;    // Status: the error's reason; empty: a generic one
  int DelayMs = 0;   // Delay: at most 600000
  // Trickle and Large: a generated JSON body of exactly this many bytes (an
  // object whose array holds one 100-byte string a line) in place of the
  // route's answer; 0 keeps the route's answer (Trickle only).
  qint64 BodyBytes = 0;
  bool Chunked = false;  // Trickle and Large: no Content-Length, chunked transfer encoding
  int ChunkBytes = 1;    // Trickle: bytes written at a time, at least 1
  int IntervalMs = 1000; // Trickle: pause before each write, at most 600000
};

// A small Elasticsearch look-alike on 127.0.0.1 for tests: a cpp-httplib
// server on a thread of its own, HTTP or HTTPS (with a CA and a server
// certificate made when it starts), answering as one major version from
// TTestClusterState, checking Basic authentication when the state's security
// is enabled, recording every request and injecting faults.
class TTestCluster
{
public:
  explicit TTestCluster(int AMajorVersion = 7, bool AHttps = false);
  explicit TTestCluster(const TTestClusterOptions& AOptions);
  ~TTestCluster();
  TTestCluster(const TTestCluster&) = delete;
  TTestCluster& operator=(const TTestCluster&) = delete;

  // Binds 127.0.0.1 and starts serving; raises EError when it cannot.
  void Start();
  // Stops serving, ends waiting faults and open connections; safe to call twice.
  void Stop();
  bool Running() const;

  const TTestClusterOptions& Options() const;
  int MajorVersion() const; // the state's major version
  bool Https() const;
  quint16 Port() const; // valid after Start
  QString Host() const { return QStringLiteral("127.0.0.1"); }
  QString BaseURL() const; // "http(s)://127.0.0.1:PORT"
  // HTTPS: the CA certificate (PEM) the server certificate is issued by, and
  // a temporary file holding it (removed with the cluster). Empty for HTTP.
  QByteArray CAPem() const;
  QString CAFile() const;

  TTestClusterState& State();
  const TTestClusterState& State() const;

  // Enables security with one user of that name and password (role "superuser").
  void EnableSecurity(const QString& AUserName, const QString& APassword);

  // Request recording.
  std::vector<TRecordedRequest> Requests() const;
  std::optional<TRecordedRequest> LastRequest() const;
  int RequestCount() const;
  void ClearRequests();

  // Fault injection.
  void AddFault(const TTestFault& AFault);
  void ClearFaults();
  void FailNext(int ACount, int AStatus, const QString& APathPrefix = QString());
  void DelayNext(int ACount, int ADelayMs, const QString& APathPrefix = QString());
  void DropNext(int ACount, const QString& APathPrefix = QString());
  void TruncateNext(int ACount, const QString& APathPrefix = QString());
  // The next ACount answers below APathPrefix come AChunkBytes at a time,
  // one write every AIntervalMs; with ABodyBytes > 0 they are a generated
  // body of that size instead of the route's answer.
  void TrickleNext(int ACount, int AChunkBytes, int AIntervalMs, qint64 ABodyBytes = 0,
                   const QString& APathPrefix = QString());
  // The next ACount requests below APathPrefix are answered with a generated
  // body of ABodyBytes (Content-Length announced unless AChunked).
  void LargeNext(int ACount, qint64 ABodyBytes, bool AChunked, const QString& APathPrefix = QString());

  // The JSON error document of this cluster's major version, as the server
  // sends it with an error status (1.x: a string "error", the type in
  // CamelCase with the reason in brackets; later: an object with root_cause,
  // type and reason, and AExtra's members, an object's, after the reason).
  TJsonValue ErrorBody(int AStatus, const QString& AType, const QString& AReason,
                       const TJsonValue& AExtra = TJsonValue()) const;
  static TJsonValue ErrorBody(int AMajorVersion, int AStatus, const QString& AType, const QString& AReason,
                              const TJsonValue& AExtra = TJsonValue());
  // The root document ("GET /").
  TJsonValue RootDocument() const;
  // Whether answers carry "X-Elastic-Product: Elasticsearch", as every answer
  // of a server from 7.14 on does (official clients refuse a server without it).
  bool SendsProductHeader() const;

  struct TImpl;

private:
  std::unique_ptr<TImpl> FImpl;
};
