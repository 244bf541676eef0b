#include "TestCluster.h"

#include "TestClusterRoutes.h"

#include "Common/JsonComments.h"

#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>

namespace
{
// Beyond this number the oldest records are dropped, so a long run cannot grow the log without
// bound.
constexpr size_t MaxRecordedRequests = 100000;
// Ten minutes: the longest single pause that a delay or trickle fault can ask for; larger values
// are clamped to it.
constexpr int MaxDelayMs = 600000;

// The size is passed along, so text with a zero byte in it is not cut there.
QString FromStd(const std::string& AText)
{
  return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

std::string ToStd(const QString& AText)
{
  const QByteArray Utf8 = AText.toUtf8();
  return std::string(Utf8.constData(), static_cast<size_t>(Utf8.size()));
}

// --- TLS material ------------------------------------------------------------

struct TPKeyFree
{
  void operator()(EVP_PKEY* P) const { EVP_PKEY_free(P); }
};
// Owners like this one release the OpenSSL object also when Check throws halfway through making a
// certificate.
struct TX509Free
{
  void operator()(X509* P) const { X509_free(P); }
};
using TPKey = std::unique_ptr<EVP_PKEY, TPKeyFree>;
using TX509 = std::unique_ptr<X509, TX509Free>;

// Turns a failed OpenSSL step into an EError that names the step. It throws, so code that holds a
// raw OpenSSL object has to free it before calling this.
void Check(bool AOk, const char* AWhat)
{
  if (!AOk)
    throw EError(
        QStringLiteral("Test cluster: could not make the TLS certificate (%1)").arg(QString::fromLatin1(AWhat)));
}

// Makes a fresh P-256 key, which takes far less time than an RSA key; Start needs two of them for
// each HTTPS start.
TPKey MakeKey()
{
  TPKey Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Check(Key != nullptr, "key");
  return Key;
}

// AValue is in OpenSSL's configuration syntax, for example "critical,CA:TRUE". ACert must have its
// public key already, as the "hash" key identifier is computed from it.
void AddExtension(X509* ACert, X509* AIssuer, int ANid, const std::string& AValue)
{
  X509V3_CTX Ctx;
  // No configuration database stands behind the context, so AValue has to be complete in itself
  // and cannot refer to a section.
  X509V3_set_ctx_nodb(&Ctx);
  // Gives the extension code both certificates: "hash" reads the subject's key, "keyid:always" the
  // issuer's key identifier.
  X509V3_set_ctx(&Ctx, AIssuer, ACert, nullptr, nullptr, 0);
  X509_EXTENSION* Ext = X509V3_EXT_conf_nid(nullptr, &Ctx, ANid, AValue.c_str());
  Check(Ext != nullptr, "extension");
  // X509_add_ext puts a copy at the end (-1), so Ext is still owned here and is freed before Check
  // can throw.
  const int Ok = X509_add_ext(ACert, Ext, -1);
  X509_EXTENSION_free(Ext);
  Check(Ok == 1, "extension");
}

// A certificate for AKey, issued by AIssuer/AIssuerKey (self-signed when AIssuer is null).
TX509 MakeCertificate(EVP_PKEY* AKey, const char* ACommonName, X509* AIssuer, EVP_PKEY* AIssuerKey, bool ACA,
                      const std::string& ASubjectAltNames)
{
  TX509 Cert(X509_new());
  Check(Cert != nullptr, "certificate");
  X509* C = Cert.get();
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  Check(X509_set_version(C, 2) == 1, "version");
  unsigned char Serial[16];
  Check(RAND_bytes(Serial, sizeof Serial) == 1, "serial");
  // Clears the top bit, so the number is positive and fits in 16 bytes: a first byte of 0xFF
  // becomes 0x7F.
  Serial[0] &= 0x7F;
  BIGNUM* SerialNumber = BN_bin2bn(Serial, sizeof Serial, nullptr);
  Check(SerialNumber != nullptr, "serial");
  // Only the outcome is kept at first, so that SerialNumber is freed before a failure throws.
  const bool SerialOk = BN_to_ASN1_INTEGER(SerialNumber, X509_get_serialNumber(C)) != nullptr;
  BN_free(SerialNumber);
  Check(SerialOk, "serial");
  // Valid from an hour before now, which tolerates a client clock running slightly behind, until
  // seven days (604800 seconds) after now.
  Check(X509_gmtime_adj(X509_getm_notBefore(C), -3600) != nullptr, "validity");
  Check(X509_gmtime_adj(X509_getm_notAfter(C), 7L * 24 * 3600) != nullptr, "validity");
  Check(X509_set_pubkey(C, AKey) == 1, "public key");
  // The name belongs to the certificate: it is filled in place and must not be freed.
  X509_NAME* Name = X509_get_subject_name(C);
  Check(X509_NAME_add_entry_by_txt(Name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Corvantis tests"),
                                   -1, -1, 0) == 1,
        "name");
  Check(X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ACommonName), -1,
                                   -1, 0) == 1,
        "name");
  // A self-signed certificate is its own issuer. Its subject name has to be complete by now, since
  // it is copied as the issuer name next.
  X509* Issuer = AIssuer ? AIssuer : C;
  Check(X509_set_issuer_name(C, X509_get_subject_name(Issuer)) == 1, "issuer");
  if (ACA)
  {
    // The root may sign other certificates and nothing else; without CA:TRUE clients would reject
    // the chain built on it.
    AddExtension(C, Issuer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(C, Issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  else
  {
    // The server certificate cannot issue others and is limited to server authentication. The host
    // names and addresses a client checks come from the alternative names, and the extension is
    // left out when there are none.
    AddExtension(C, Issuer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(C, Issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(C, Issuer, NID_ext_key_usage, "serverAuth");
    if (!ASubjectAltNames.empty())
      AddExtension(C, Issuer, NID_subject_alt_name, ASubjectAltNames);
  }
  // Added to the root too, because the authority key identifier of a certificate issued by it is
  // taken from this value.
  AddExtension(C, Issuer, NID_subject_key_identifier, "hash");
  if (AIssuer)
    AddExtension(C, Issuer, NID_authority_key_identifier, "keyid:always");
  // Signing comes last, as the signature covers everything set above. X509_sign returns the
  // signature's length, hence the test for more than 0. Without an issuer key the certificate
  // signs itself.
  Check(X509_sign(C, AIssuerKey ? AIssuerKey : AKey, EVP_sha256()) > 0, "signature");
  return Cert;
}

QByteArray ToPem(X509* ACert)
{
  BIO* Bio = BIO_new(BIO_s_mem());
  Check(Bio != nullptr, "PEM");
  const bool Ok = PEM_write_bio_X509(Bio, ACert) == 1;
  char* Data = nullptr;
  // Data points into the BIO's own memory, so the bytes are copied into Pem before BIO_free, and
  // the result is checked after it so that a failure leaks nothing.
  const long Length = BIO_get_mem_data(Bio, &Data);
  QByteArray Pem = Ok ? QByteArray(Data, static_cast<qsizetype>(Length)) : QByteArray();
  BIO_free(Bio);
  Check(Ok, "PEM");
  return Pem;
}

// --- Connections ---------------------------------------------------------------

// Shuts down the accepted connections of the server on ALocalPort (only the
// one whose client uses APeerPort when that is positive). cpp-httplib hands
// no socket to a handler, so the process's open sockets are looked up by
// their addresses. Returns how many were shut down.
int ShutdownConnections(int ALocalPort, int APeerPort)
{
  namespace fs = std::filesystem;
  // The error_code forms of the directory calls report failures here instead of throwing. Where
  // /proc/self/fd cannot be read, no connection is shut down and the result is 0.
  std::error_code Error;
  fs::directory_iterator It("/proc/self/fd", Error);
  if (Error)
    return 0;
  int Count = 0;
  // Bounds the walk, because the directory can change while other threads open and close
  // descriptors.
  int Visited = 0;
  for (const fs::directory_iterator End; It != End && Visited < 1000000; It.increment(Error), ++Visited)
  {
    if (Error)
      break;
    // The entries are named after descriptor numbers; a name that is not a number is passed over.
    bool Ok = false;
    const int Fd = QString::fromStdString(It->path().filename().string()).toInt(&Ok);
    if (!Ok)
      continue;
    sockaddr_in Local{};
    socklen_t Length = sizeof Local;
    // Keeps IPv4 sockets whose local port is the server's. A client in the same process has that
    // port as its peer port, so its end of the connection is not matched. Descriptors that are no
    // sockets fail getsockname.
    if (getsockname(Fd, reinterpret_cast<sockaddr*>(&Local), &Length) != 0 || Local.sin_family != AF_INET ||
        ntohs(Local.sin_port) != ALocalPort)
      continue;
    sockaddr_in Peer{};
    Length = sizeof Peer;
    if (getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &Length) != 0 || Peer.sin_family != AF_INET)
      continue; // the listening socket
    if (APeerPort > 0 && ntohs(Peer.sin_port) != APeerPort)
      continue;
    // shutdown ends the traffic but leaves the descriptor open for its owner, the HTTP library, to
    // close. Closing it here could hand the number to a new file while the library still uses it.
    if (shutdown(Fd, SHUT_RDWR) == 0)
      ++Count;
  }
  return Count;
}

// The exception name ErrorBody uses when the caller gives none, chosen by status: 404 gives
// "resource_not_found_exception", an unlisted status such as 500 plain "exception".
QString DefaultErrorType(int AStatus)
{
  switch (AStatus)
  {
  case 400:
    return QStringLiteral("illegal_argument_exception");
  case 401:
  case 403:
    return QStringLiteral("security_exception");
  case 404:
    return QStringLiteral("resource_not_found_exception");
  case 405:
    return QStringLiteral("method_not_allowed_exception");
  case 409:
    return QStringLiteral("version_conflict_engine_exception");
  case 429:
    return QStringLiteral("es_rejected_execution_exception");
  case 503:
    return QStringLiteral("cluster_block_exception");
  default:
    return QStringLiteral("exception");
  }
}

// "index_not_found_exception" -> "IndexNotFoundException" (the 1.x error form).
QString CamelType(const QString& AType)
{
  QString Result;
  // Raises the first letter of each part and keeps the rest as it is. Empty parts are skipped, so
  // doubled underscores do no harm, and an empty type ends up as "Exception".
  for (const auto& Part : AType.split(QLatin1Char('_'), Qt::SkipEmptyParts))
    Result += Part.left(1).toUpper() + Part.mid(1);
  return Result.isEmpty() ? QStringLiteral("Exception") : Result;
}

// These work because the handlers of one request run on the same server thread. That thread later
// serves other requests, so the pre-routing handler must reset them at the start of each one.
thread_local quint64 CurrentRequest = 0;               // sequence number of the request this thread serves
thread_local bool TruncateCurrent = false;             // cut the body of the answer being written
thread_local bool RoutingCurrent = false;              // the request being answered went through routing
thread_local std::optional<TTestFault> TrickleCurrent; // write the answer being written slowly

// A generated JSON answer of an exact size (for sizes of at least its frame):
//   {"filler":[
//   "xxxx...x",            <- one 100-byte line, as many as fit
//   "end..."]}
// Its bytes are made as they are written, so a body of gigabytes costs no memory.
class TGeneratedBody
{
public:
  // Splits the size into whole lines and a padded last line. For 250 bytes: the frame takes 12 + 8
  // = 20, the room is 230, which gives 2 lines and 30 dots; 12 + 200 + 38 is 250 again. A size
  // below 20 still gives the 20-byte frame, so Size() can exceed what was asked for.
  explicit TGeneratedBody(qint64 ASize)
  {
    const qint64 Frame = static_cast<qint64>(Head().size() + TailFrame().size());
    const qint64 Room = std::max<qint64>(0, ASize - Frame);
    FLines = Room / LineBytes;
    FTail = "\"end" + std::string(static_cast<size_t>(Room % LineBytes), '.') + "\"]}\n";
    FSize = static_cast<qint64>(Head().size()) + FLines * LineBytes + static_cast<qint64>(FTail.size());
  }
  qint64 Size() const { return FSize; }

  // Up to AMax bytes from AOffset on.
  std::string Slice(qint64 AOffset, size_t AMax) const
  {
    // 96 letters plus two quotes, a comma and a line feed make exactly LineBytes; the offset
    // arithmetic below relies on that.
    static const std::string Line = "\"" + std::string(LineBytes - 4, 'x') + "\",\n";
    std::string Out;
    Out.reserve(AMax);
    const qint64 HeadSize = static_cast<qint64>(Head().size());
    const qint64 LinesEnd = HeadSize + FLines * LineBytes;
    // Each pass takes the rest of the head, of one line or of the tail, so a slice may start and
    // end anywhere. In a 250-byte body, offset 115 lies in the lines, at (115 - 12) % 100 = 3, the
    // fourth byte of the second line. The result is shorter than AMax at the end of the body, and
    // empty from there on.
    while (Out.size() < AMax && AOffset < FSize)
    {
      // A view is enough: the texts it points to are static or belong to this object, so no piece
      // is copied before the append.
      std::string_view Piece;
      if (AOffset < HeadSize)
        Piece = std::string_view(Head()).substr(static_cast<size_t>(AOffset));
      else if (AOffset < LinesEnd)
        Piece = std::string_view(Line).substr(static_cast<size_t>((AOffset - HeadSize) % LineBytes));
      else
        Piece = std::string_view(FTail).substr(static_cast<size_t>(AOffset - LinesEnd));
      Piece = Piece.substr(0, AMax - Out.size());
      Out.append(Piece);
      AOffset += static_cast<qint64>(Piece.size());
    }
    return Out;
  }

private:
  static constexpr qint64 LineBytes = 100;
  static const std::string& Head()
  {
    static const std::string Text = "{\"filler\":[\n";
    return Text;
  }
  static const std::string& TailFrame()
  {
    static const std::string Text = "\"end\"]}\n";
    return Text;
  }
  qint64 FLines = 0;
  std::string FTail;
  qint64 FSize = 0;
};
} // namespace

// -----------------------------------------------------------------------------

struct TTestCluster::TImpl
{
  // Kept as given at construction. The version used in answers is the one in State, which can
  // differ later.
  TTestClusterOptions Options;
  TTestClusterState State;

  // Routes is built on a reference to Server, so it is created after it and destroyed before it.
  std::unique_ptr<httplib::Server> Server;
  std::unique_ptr<TTestRoutes> Routes;
  std::thread Thread;
  // Atomic because server threads read it for a drop fault while other threads may ask for the
  // address.
  std::atomic<int> Port{0};
  std::atomic<bool> Running{false};

  QByteArray CAPem;
  // The temporary file is deleted with this object, so its path stays good after Stop, until the
  // next HTTPS Start or the end of the cluster.
  std::unique_ptr<QTemporaryFile> CAFile;

  // Guards Records, RecordIds and NextRecordId.
  mutable std::mutex RecordMutex;
  std::deque<TRecordedRequest> Records;
  // Runs parallel to Records: the id at an index belongs to the record at that index, so both are
  // pushed, popped and cleared together under one lock.
  std::deque<quint64> RecordIds;
  quint64 NextRecordId = 1;

  std::mutex FaultMutex;
  // Tried in the order they were added; spent ones stay in the list with a count of 0.
  std::vector<TTestFault> Faults;

  std::mutex StopMutex;
  std::condition_variable StopCondition;
  // Guarded by StopMutex and watched by Wait; Start clears it, Stop sets it.
  bool Stopping = false;

  // The caller must hold RecordMutex, also for as long as it uses the pointer. Gives null when the
  // record has been cleared or dropped in the meantime.
  TRecordedRequest* FindRecord(quint64 AId)
  {
    // Goes from the newest back, since the request being answered is usually near the end. The
    // index is compared before it is decremented, so the unsigned value ends the loop at 0 without
    // wrapping.
    for (size_t I = RecordIds.size(); I-- > 0;)
      if (RecordIds[I] == AId)
        return &Records[I];
    return nullptr;
  }

  // Picks the first fault that matches and uses it up by one, so a request gets at most one fault.
  // An empty method or path prefix matches everything. With a count of 2, the first two matching
  // requests get the fault and the third falls through to later faults.
  std::optional<TTestFault> TakeFault(const QString& AMethod, const QString& APath)
  {
    std::lock_guard<std::mutex> Guard(FaultMutex);
    for (auto& Fault : Faults)
    {
      if (Fault.Count == 0)
        continue;
      if (!Fault.Method.isEmpty() && Fault.Method.compare(AMethod, Qt::CaseInsensitive) != 0)
        continue;
      if (!Fault.PathPrefix.isEmpty() && !APath.startsWith(Fault.PathPrefix))
        continue;
      // A negative count is never lowered, so such a fault applies until ClearFaults.
      if (Fault.Count > 0)
        --Fault.Count;
      return Fault;
    }
    return std::nullopt;
  }

  // Waits up to AMs; returns early, and false, when the cluster stops.
  bool Wait(int AMs)
  {
    // wait_for returns the predicate's value, which is true when the cluster is stopping, hence
    // the negation. A stop that came before the call ends the wait at once, and a negative time
    // counts as 0.
    std::unique_lock<std::mutex> Lock(StopMutex);
    return !StopCondition.wait_for(Lock, std::chrono::milliseconds(std::clamp(AMs, 0, MaxDelayMs)),
                                   [this] { return Stopping; });
  }

  // Up to AMax bytes of an answer from AOffset on.
  using TSlice = std::function<std::string(qint64 AOffset, size_t AMax)>;

  // Answers with the ASize bytes that ASlice gives (status 200 unless one is
  // set): at a Trickle fault's pace, as fast as the client reads otherwise;
  // with Content-Length, or chunked when the fault asks for it.
  void SendProvided(httplib::Response& ARes, const TTestFault& AFault, TSlice ASlice, qint64 ASize,
                    std::string AContentType = "application/json; charset=UTF-8")
  {
    if (ARes.status <= 0)
      ARes.status = 200;
    // The headers are a multimap: without this a second Content-Type could stand beside the first.
    ARes.headers.erase("Content-Type");
    const bool Trickle = AFault.Kind == TTestFault::TKind::Trickle;
    // At least one byte per write, because an empty piece would end the answer early. Without a
    // trickle the pieces are 64 KiB.
    const size_t Chunk = Trickle ? static_cast<size_t>(std::max(1, AFault.ChunkBytes)) : size_t(64 * 1024);
    const int Interval = Trickle ? std::clamp(AFault.IntervalMs, 0, MaxDelayMs) : 0;
    // One write; false ends the answer (the cluster stops or the client went away).
    auto WriteAt = [this, ASlice, ASize, Chunk, Interval](qint64 AOffset, httplib::DataSink& ASink)
    {
      // The pause comes before each write, the first included. Everything is captured by value, as
      // the server calls this after SendProvided has returned.
      if (Interval > 0 && !Wait(Interval))
        return false;
      // The last piece is cut to what is left: 250 bytes in chunks of 100 go out as 100, 100 and
      // 50.
      const std::string Piece = ASlice(AOffset, static_cast<size_t>(std::min<qint64>(ASize - AOffset, Chunk)));
      return !Piece.empty() && ASink.write(Piece.data(), Piece.size());
    };
    if (AFault.Chunked)
      ARes.set_chunked_content_provider(AContentType,
                                        [WriteAt, ASize](size_t AOffset, httplib::DataSink& ASink)
                                        {
                                          // A chunked answer announces no length, so its end has
                                          // to be told with done(); the other form ends by itself
                                          // after ASize bytes.
                                          if (static_cast<qint64>(AOffset) >= ASize)
                                          {
                                            ASink.done();
                                            return true;
                                          }
                                          return WriteAt(static_cast<qint64>(AOffset), ASink);
                                        });
    else
      ARes.set_content_provider(static_cast<size_t>(ASize), AContentType,
                                [WriteAt](size_t AOffset, size_t, httplib::DataSink& ASink)
                                { return WriteAt(static_cast<qint64>(AOffset), ASink); });
  }
};

namespace
{
// The user name and password of a Basic authorization header.
bool ParseBasic(const std::string& AHeader, QString& AUser, QString& APassword)
{
  // Gives false, with both outputs untouched, for another scheme, for invalid Base64 and for a
  // pair without a colon.
  static const std::string Prefix = "Basic ";
  // The scheme's letter case does not matter, and there must be something after the prefix.
  if (AHeader.size() <= Prefix.size() ||
      QByteArray::fromStdString(AHeader.substr(0, Prefix.size())).toLower() != "basic ")
    return false;
  // Aborts on a bad character; skipping it would turn a damaged header into different credentials.
  const auto Decoded = QByteArray::fromBase64Encoding(
      QByteArray::fromStdString(AHeader.substr(Prefix.size())).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!Decoded)
    return false;
  const QByteArray& Pair = *Decoded;
  // Splits at the first colon, as a password may contain more: "ann:a:b" is user "ann" with
  // password "a:b".
  const qsizetype Colon = Pair.indexOf(':');
  if (Colon < 0)
    return false;
  AUser = QString::fromUtf8(Pair.left(Colon));
  APassword = QString::fromUtf8(Pair.mid(Colon + 1));
  return true;
}

// Repeats the challenge inside the error body, in the error object and in its first root cause.
// The error of a 1.x body is a plain string, and such a body comes back unchanged.
TJsonValue WithAuthenticateHeader(TJsonValue ABody, const QString& AChallenge)
{
  TJsonValue* Error = ABody.Find(u"error");
  if (!Error || !Error->IsObject())
    return ABody;
  TJsonValue Header = TJsonValue::MakeObject();
  Header.Add(QStringLiteral("WWW-Authenticate"), TJsonValue::MakeString(AChallenge));
  Error->Add(QStringLiteral("header"), Header);
  if (TJsonValue* RootCause = Error->Find(u"root_cause"); RootCause && RootCause->Count() > 0)
    RootCause->At(0).Add(QStringLiteral("header"), Header);
  return ABody;
}
} // namespace

// -----------------------------------------------------------------------------

TTestCluster::TTestCluster(int AMajorVersion, bool AHttps) : TTestCluster(TTestClusterOptions{AMajorVersion, AHttps}) {}

TTestCluster::TTestCluster(const TTestClusterOptions& AOptions) : FImpl(std::make_unique<TImpl>())
{
  FImpl->Options = AOptions;
  // From here on answers follow the state's version, which can be changed there without touching
  // Options.
  FImpl->State.MajorVersion = AOptions.MajorVersion;
}

// Stops a running cluster, so that the server thread is joined before the members go. An exception
// must not leave a destructor, so it ends here.
TTestCluster::~TTestCluster()
{
  try
  {
    Stop();
  }
  catch (...)
  {
  }
}

const TTestClusterOptions& TTestCluster::Options() const
{
  return FImpl->Options;
}
int TTestCluster::MajorVersion() const
{
  auto Guard = FImpl->State.Lock();
  return FImpl->State.MajorVersion;
}
bool TTestCluster::Https() const
{
  return FImpl->Options.Https;
}
// 0 until the first Start; with a free port chosen by the system this is the actual one. Stop
// leaves the value as it was.
quint16 TTestCluster::Port() const
{
  return static_cast<quint16>(FImpl->Port.load());
}
bool TTestCluster::Running() const
{
  return FImpl->Running.load();
}
// Empty for plain HTTP and before the first Start. Each HTTPS Start makes a new authority, so a
// copy read before a restart no longer fits the server.
QByteArray TTestCluster::CAPem() const
{
  return FImpl->CAPem;
}
QString TTestCluster::CAFile() const
{
  return FImpl->CAFile ? FImpl->CAFile->fileName() : QString();
}
// Hands out the live state, which the server threads read too; a caller that changes it while the
// cluster runs should hold its Lock.
TTestClusterState& TTestCluster::State()
{
  return FImpl->State;
}
const TTestClusterState& TTestCluster::State() const
{
  return FImpl->State;
}

QString TTestCluster::BaseURL() const
{
  return QStringLiteral("%1://127.0.0.1:%2")
      .arg(Https() ? QStringLiteral("https") : QStringLiteral("http"))
      .arg(Port());
}

void TTestCluster::EnableSecurity(const QString& AUserName, const QString& APassword)
{
  // One lock covers both steps, so no request finds security on while the user is still missing.
  auto Guard = FImpl->State.Lock();
  TTestUser User;
  User.UserName = AUserName;
  User.Password = APassword;
  User.Roles = QStringList{QStringLiteral("superuser")};
  FImpl->State.AddUser(std::move(User));
  FImpl->State.SecurityEnabled = true;
}

// Returns a copy, so the caller can look at it while requests come in. Status and Body are filled
// in when the answer is made, so a request still being served has neither yet.
std::vector<TRecordedRequest> TTestCluster::Requests() const
{
  std::lock_guard<std::mutex> Guard(FImpl->RecordMutex);
  return std::vector<TRecordedRequest>(FImpl->Records.begin(), FImpl->Records.end());
}

std::optional<TRecordedRequest> TTestCluster::LastRequest() const
{
  std::lock_guard<std::mutex> Guard(FImpl->RecordMutex);
  if (FImpl->Records.empty())
    return std::nullopt;
  return FImpl->Records.back();
}

int TTestCluster::RequestCount() const
{
  std::lock_guard<std::mutex> Guard(FImpl->RecordMutex);
  return static_cast<int>(FImpl->Records.size());
}

// The numbering goes on after a clear. A request still being served then finds no record for its
// number, instead of completing a newer one.
void TTestCluster::ClearRequests()
{
  std::lock_guard<std::mutex> Guard(FImpl->RecordMutex);
  FImpl->Records.clear();
  FImpl->RecordIds.clear();
}

void TTestCluster::AddFault(const TTestFault& AFault)
{
  std::lock_guard<std::mutex> Guard(FImpl->FaultMutex);
  FImpl->Faults.push_back(AFault);
}

// Affects requests still to come; a delay or trickle that a request has already taken runs on.
void TTestCluster::ClearFaults()
{
  std::lock_guard<std::mutex> Guard(FImpl->FaultMutex);
  FImpl->Faults.clear();
}

namespace
{
// A fault of AKind for the next ACount requests below APathPrefix; the
// other members keep their defaults.
TTestFault MakeFault(TTestFault::TKind AKind, int ACount, const QString& APathPrefix)
{
  TTestFault LFault;
  LFault.Kind = AKind;
  LFault.Count = ACount;
  LFault.PathPrefix = APathPrefix;
  return LFault;
}
} // namespace

// The answer's body comes from ErrorBody, and the fault is applied before authentication, so it is
// given even to a request without credentials.
void TTestCluster::FailNext(int ACount, int AStatus, const QString& APathPrefix)
{
  TTestFault Fault = MakeFault(TTestFault::TKind::Status, ACount, APathPrefix);
  Fault.Status = AStatus;
  AddFault(Fault);
}

void TTestCluster::DelayNext(int ACount, int ADelayMs, const QString& APathPrefix)
{
  TTestFault Fault = MakeFault(TTestFault::TKind::Delay, ACount, APathPrefix);
  Fault.DelayMs = ADelayMs;
  AddFault(Fault);
}

// The client sees its connection end without an answer.
void TTestCluster::DropNext(int ACount, const QString& APathPrefix)
{
  AddFault(MakeFault(TTestFault::TKind::Drop, ACount, APathPrefix));
}

void TTestCluster::TruncateNext(int ACount, const QString& APathPrefix)
{
  AddFault(MakeFault(TTestFault::TKind::Truncate, ACount, APathPrefix));
}

// With ABodyBytes of 0 or less the route answers as usual and its own body is written slowly; a
// positive size replaces the answer with a generated body that no route sees.
void TTestCluster::TrickleNext(int ACount, int AChunkBytes, int AIntervalMs, qint64 ABodyBytes,
                               const QString& APathPrefix)
{
  TTestFault Fault = MakeFault(TTestFault::TKind::Trickle, ACount, APathPrefix);
  Fault.ChunkBytes = AChunkBytes;
  Fault.IntervalMs = AIntervalMs;
  Fault.BodyBytes = ABodyBytes;
  AddFault(Fault);
}

// AChunked picks chunked transfer; otherwise the size is announced in Content-Length. The body is
// written at full speed.
void TTestCluster::LargeNext(int ACount, qint64 ABodyBytes, bool AChunked, const QString& APathPrefix)
{
  TTestFault Fault = MakeFault(TTestFault::TKind::Large, ACount, APathPrefix);
  Fault.BodyBytes = ABodyBytes;
  Fault.Chunked = AChunked;
  AddFault(Fault);
}

TJsonValue TTestCluster::ErrorBody(int AStatus, const QString& AType, const QString& AReason,
                                   const TJsonValue& AExtra) const
{
  return ErrorBody(MajorVersion(), AStatus, AType, AReason, AExtra);
}

// Builds the error form of the given version without needing a cluster. An empty type is derived
// from the status, and an empty reason gets a fixed text.
TJsonValue TTestCluster::ErrorBody(int AMajorVersion, int AStatus, const QString& AType, const QString& AReason,
                                   const TJsonValue& AExtra)
{
  const QString Type = AType.isEmpty() ? DefaultErrorType(AStatus) : AType;
  const QString Reason = AReason.isEmpty() ? QStringLiteral("injected failure") : AReason;
  TJsonValue Body = TJsonValue::MakeObject();
  // In 1.x the error is one string: "index_not_found_exception" with reason "no such index"
  // becomes "IndexNotFoundException[no such index]". AExtra has no place in it and is dropped.
  // Both arguments go into one arg() call, so a "%2" inside the reason is not replaced.
  if (AMajorVersion <= 1)
    Body.Add(QStringLiteral("error"), TJsonValue::MakeString(QStringLiteral("%1[%2]").arg(CamelType(Type), Reason)));
  else
  {
    // From 2 on the error is an object whose root_cause array holds one entry with the same type
    // and reason, while extra members appear on both levels.
    TJsonValue Cause = TJsonValue::MakeObject();
    Cause.Add(QStringLiteral("type"), TJsonValue::MakeString(Type));
    Cause.Add(QStringLiteral("reason"), TJsonValue::MakeString(Reason));
    for (const TJsonValue::TMember& Member : AExtra.Members())
      if (Member.first != u"caused_by") // the root cause is the innermost one
        Cause.Add(Member.first, Member.second);
    TJsonValue RootCause = TJsonValue::MakeArray();
    RootCause.Append(Cause);
    TJsonValue Error = TJsonValue::MakeObject();
    Error.Add(QStringLiteral("root_cause"), std::move(RootCause));
    Error.Add(QStringLiteral("type"), TJsonValue::MakeString(Type));
    Error.Add(QStringLiteral("reason"), TJsonValue::MakeString(Reason));
    for (const TJsonValue::TMember& Member : AExtra.Members())
      Error.Add(Member.first, Member.second);
    Body.Add(QStringLiteral("error"), std::move(Error));
  }
  Body.Add(QStringLiteral("status"), TJsonValue::MakeInt(AStatus));
  return Body;
}

bool TTestCluster::SendsProductHeader() const
{
  return FImpl->State.VersionAtLeast(7, 14);
}

// The document of "GET /". The state stays locked while it is built, so name, number and hash
// belong to the same moment even when a test changes the state.
TJsonValue TTestCluster::RootDocument() const
{
  const auto& S = FImpl->State;
  auto Guard = S.Lock();
  const int Major = S.MajorVersion;
  const QString Number = S.EffectiveVersionNumber();
  auto Str = [](const QString& AText) { return TJsonValue::MakeString(AText); };
  auto Lit = [](const char* AText) { return TJsonValue::MakeString(QString::fromLatin1(AText)); };

  TJsonValue Version = TJsonValue::MakeObject();
  Version.Add(QStringLiteral("number"), Str(Number));
  if (Major >= 6)
  {
    Version.Add(QStringLiteral("build_flavor"), Lit("default"));
    Version.Add(QStringLiteral("build_type"), Lit("tar"));
  }
  // The first node speaks for the cluster here and for the name below; without nodes both are
  // empty strings.
  Version.Add(QStringLiteral("build_hash"), Str(S.Nodes.empty() ? QString() : S.Nodes.front().BuildHash));
  // The member's name changed along with its format: build_timestamp up to 2, build_date
  // afterwards.
  if (Major <= 2)
    Version.Add(QStringLiteral("build_timestamp"), Lit("2017-12-01T10:00:00Z"));
  else
    Version.Add(QStringLiteral("build_date"), Lit("2024-01-08T10:05:08.438562Z"));
  Version.Add(QStringLiteral("build_snapshot"), TJsonValue::MakeBool(false));
  const char* Lucene = Major <= 1   ? "4.10.4"
                       : Major == 2 ? "5.5.4"
                       : Major == 5 ? "6.6.1"
                       : Major == 6 ? "7.7.3"
                       : Major == 7 ? "8.11.3"
                                    : "9.12.0";
  Version.Add(QStringLiteral("lucene_version"), Lit(Lucene));
  if (Major >= 6)
  {
    Version.Add(QStringLiteral("minimum_wire_compatibility_version"), Lit(Major == 6   ? "5.6.0"
                                                                          : Major == 7 ? "6.8.0"
                                                                                       : "7.17.0"));
    Version.Add(QStringLiteral("minimum_index_compatibility_version"), Lit(Major == 6   ? "5.0.0"
                                                                           : Major == 7 ? "6.0.0-beta1"
                                                                                        : "7.0.0"));
  }

  TJsonValue Root = TJsonValue::MakeObject();
  // 1.x repeats the HTTP status in the body, while cluster_uuid below comes in with 2.
  if (Major <= 1)
    Root.Add(QStringLiteral("status"), TJsonValue::MakeInt(200));
  Root.Add(QStringLiteral("name"), Str(S.Nodes.empty() ? QString() : S.Nodes.front().Name));
  Root.Add(QStringLiteral("cluster_name"), Str(S.ClusterName));
  if (Major >= 2)
    Root.Add(QStringLiteral("cluster_uuid"), Str(S.ClusterUUID));
  Root.Add(QStringLiteral("version"), std::move(Version));
  Root.Add(QStringLiteral("tagline"), Lit("You Know, for Search"));
  return Root;
}

// Does nothing when the cluster is already running. The order matters: certificate, server,
// handlers and routes are in place before the port is bound, and the listening thread comes last,
// so no request meets a half-built server. Throws EError when the TLS setup or the binding fails.
void TTestCluster::Start()
{
  if (Running())
    return;
  // The signal setting is process-wide, so it is made once, however many clusters a test program
  // starts.
  static std::once_flag SigPipeOnce;
  // A client that goes away mid-answer must not end the process.
  std::call_once(SigPipeOnce, [] { std::signal(SIGPIPE, SIG_IGN); });

  auto& I = *FImpl;
  {
    std::lock_guard<std::mutex> Guard(I.StopMutex);
    // Left set by an earlier Stop, this would make each Wait of the restarted cluster return at
    // once.
    I.Stopping = false;
  }

  if (I.Options.Https)
  {
    auto CAKey = MakeKey();
    auto CA = MakeCertificate(CAKey.get(), "Corvantis Test CA", nullptr, nullptr, true, std::string());
    QStringList Names;
    for (const auto& Ip : I.Options.CertificateIPs)
      Names.append(QStringLiteral("IP:") + Ip);
    for (const auto& Dns : I.Options.CertificateDNSNames)
      Names.append(QStringLiteral("DNS:") + Dns);
    auto ServerKey = MakeKey();
    auto ServerCert = MakeCertificate(ServerKey.get(), "corvantis-test-server", CA.get(), CAKey.get(), false,
                                      ToStd(Names.join(QLatin1Char(','))));
    I.CAPem = ToPem(CA.get());
    I.CAFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/corvantis-test-ca-XXXXXX.pem"));
    // Writing and flushing are checked before the file is closed, so a full disk shows up here and
    // not as a puzzling TLS failure in the client. Closing does not delete the file.
    if (!I.CAFile->open() || I.CAFile->write(I.CAPem) != I.CAPem.size() || !I.CAFile->flush())
      throw EError(QStringLiteral("Test cluster: could not write the CA file"));
    I.CAFile->close();
    // The server's TLS context takes its own references to certificate and key, so both locals may
    // end with this block. The variable keeps the SSL type because the version limits below need
    // ssl_context().
    auto Server = std::make_unique<httplib::SSLServer>(ServerCert.get(), ServerKey.get());
    if (!Server->is_valid())
      throw EError(QStringLiteral("Test cluster: the TLS server could not be set up"));
    // 0 leaves the library's own limit in place, here and for the maximum.
    if (I.Options.TlsMinVersion != 0)
      SSL_CTX_set_min_proto_version(Server->ssl_context(), I.Options.TlsMinVersion);
    if (I.Options.TlsMaxVersion != 0)
      SSL_CTX_set_max_proto_version(Server->ssl_context(), I.Options.TlsMaxVersion);
    I.Server = std::move(Server);
  }
  else
    I.Server = std::make_unique<httplib::Server>();

  httplib::Server& Server = *I.Server;
  // Small answers leave at once: without TCP_NODELAY (which accepted
  // sockets take from the listening one) the body, written after the
  // headers, waits for the client's delayed acknowledgement of them, some
  // 40 ms on every request after the first of a connection.
  Server.set_tcp_nodelay(true);
  // Times are in seconds. An idle connection keeps a server thread busy until the keep-alive time
  // is over, and after 100 requests the client has to connect again.
  Server.set_keep_alive_timeout(5);
  Server.set_keep_alive_max_count(100);
  Server.set_read_timeout(10);
  Server.set_write_timeout(10);

  // Every request: record it, apply a matching fault, check authentication.
  Server.set_pre_routing_handler(
      [this](const httplib::Request& AReq, httplib::Response& ARes)
      {
        auto& Impl = *FImpl;
        // An earlier request on this thread may have left these set, for example a truncation
        // whose answer had no body to cut.
        TruncateCurrent = false;
        TrickleCurrent.reset();
        RoutingCurrent = true;
        TTestRoutes::ResetHandlerCalled();
        TRecordedRequest Record;
        Record.Method = FromStd(AReq.method);
        // The target is the path as sent, still percent-encoded: "/a%20b?x=1" gives Path "/a%20b"
        // and Query "x=1", while DecodedPath is "/a b".
        const std::string& Target = AReq.target;
        const size_t Question = Target.find('?');
        Record.Path = FromStd(Target.substr(0, Question));
        Record.Query = Question == std::string::npos ? QString() : FromStd(Target.substr(Question + 1));
        Record.DecodedPath = FromStd(AReq.path);
        Record.ContentType = FromStd(AReq.get_header_value("Content-Type"));
        Record.Time = QDateTime::currentDateTimeUtc();
        Record.RemotePort = AReq.remote_port;
        if (AReq.ssl)
          Record.TlsVersion = QString::fromLatin1(SSL_get_version(AReq.ssl));
        for (const auto& [Name, Value] : AReq.headers)
        {
          const QString HeaderName = FromStd(Name);
          // The values of these headers hold credentials and stay out of the record;
          // HasAuthorization and UserName tell a test what it may need to know.
          if (HeaderName.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0 ||
              HeaderName.compare(QLatin1String("Proxy-Authorization"), Qt::CaseInsensitive) == 0)
            continue;
          Record.Headers.append(qMakePair(HeaderName, FromStd(Value)));
        }
        QString User;
        QString Password;
        const bool HasAuthorization = AReq.has_header("Authorization");
        // A header of another scheme, such as a bearer token, counts as HasAuthorization but not
        // as HasBasic, and leaves User empty.
        const bool HasBasic = HasAuthorization && ParseBasic(AReq.get_header_value("Authorization"), User, Password);
        Record.HasAuthorization = HasAuthorization;
        Record.UserName = User;
        {
          std::lock_guard<std::mutex> Guard(Impl.RecordMutex);
          // Number and record are added under the same lock, so the ids ascend and both queues
          // stay aligned.
          CurrentRequest = Impl.NextRecordId++;
          Impl.Records.push_back(std::move(Record));
          Impl.RecordIds.push_back(CurrentRequest);
          while (Impl.Records.size() > MaxRecordedRequests)
          {
            Impl.Records.pop_front();
            Impl.RecordIds.pop_front();
          }
        }

        // An answer given here goes out before the request body was read; the
        // connection must not carry another request after it.
        const bool HasBody = AReq.has_header("Content-Length") || AReq.has_header("Transfer-Encoding");
        auto AnswerEarly = [&](int AStatus, const TJsonValue& ABody)
        {
          TestClusterHttp::SendJson(ARes, ABody, AStatus);
          if (HasBody)
            ARes.set_header("Connection", "close");
          return httplib::Server::HandlerResponse::Handled;
        };

        // Faults come before the authentication check. Status, Drop and the generated bodies
        // answer right here; Delay, Truncate and a trickle of the route's answer go on to that
        // check and then to the route.
        if (auto Fault = Impl.TakeFault(FromStd(AReq.method), FromStd(AReq.path)))
        {
          switch (Fault->Kind)
          {
          case TTestFault::TKind::Status:
            return AnswerEarly(Fault->Status, ErrorBody(Fault->Status, Fault->ErrorType, Fault->Reason));
          case TTestFault::TKind::Delay:
            // The result is not needed: when the cluster stops, the wait just ends early and the
            // request goes on.
            Impl.Wait(Fault->DelayMs);
            break;
          case TTestFault::TKind::Drop:
            // Finds this client's connection by its port and ends it, so the 500 set below can no
            // longer reach the client.
            ShutdownConnections(Impl.Port.load(), AReq.remote_port);
            ARes.status = 500;
            return httplib::Server::HandlerResponse::Handled;
          case TTestFault::TKind::Truncate:
            // Only noted here, because the body to cut does not exist before the route has
            // answered.
            TruncateCurrent = true;
            break;
          case TTestFault::TKind::Trickle:
            if (Fault->BodyBytes <= 0)
            {
              TrickleCurrent = Fault; // the route answers; its body is trickled afterwards
              break;
            }
            [[fallthrough]];
          case TTestFault::TKind::Large:
          {
            // Shared ownership keeps the body alive while the server writes it, which happens
            // after this handler has returned.
            auto Body = std::make_shared<TGeneratedBody>(Fault->BodyBytes);
            Impl.SendProvided(
                ARes, *Fault, [Body](qint64 AOffset, size_t AMax) { return Body->Slice(AOffset, AMax); }, Body->Size());
            return httplib::Server::HandlerResponse::Handled;
          }
          }
        }

        bool Secured = false;
        {
          auto Guard = Impl.State.Lock();
          Secured = Impl.State.SecurityEnabled;
        }
        // Missing, non-Basic and wrong credentials are all refused with 401; the reason tells
        // missing from wrong.
        if (Secured && !(HasBasic && Impl.State.CheckCredentials(User, Password)))
        {
          // The wording follows the version: on 7, a request for "/_cat/indices" without
          // credentials is told "missing authentication credentials for REST request
          // [/_cat/indices]".
          const int Major = MajorVersion();
          const QString Challenge = Major <= 2 ? QStringLiteral("Basic realm=\"shield\"")
                                               : QStringLiteral("Basic realm=\"security\" charset=\"UTF-8\"");
          const QString Path = FromStd(AReq.path);
          // A request without credentials: "token" up to 6, "credentials" from 7 on.
          const QString Reason =
              !HasBasic ? QStringLiteral("missing authentication %1 for REST request [%2]")
                              .arg(Major >= 7 ? QStringLiteral("credentials") : QStringLiteral("token"), Path)
                        : QStringLiteral("unable to authenticate user [%1] for REST request [%2]").arg(User, Path);
          ARes.set_header("WWW-Authenticate", ToStd(Challenge));
          return AnswerEarly(
              401, WithAuthenticateHeader(ErrorBody(401, QStringLiteral("security_exception"), Reason), Challenge));
        }
        // Passes the request on to the routes; Handled would end it here.
        return httplib::Server::HandlerResponse::Unhandled;
      });

  // Every answer: complete the record (the body has been read by now) and cut
  // the body when a truncation fault applies.
  Server.set_post_routing_handler(
      [this](const httplib::Request& AReq, httplib::Response& ARes)
      {
        auto& Impl = *FImpl;
        // An error for a later request on this thread can come up before that request's
        // pre-routing; with the flag cleared the error handler does not take it for an unknown
        // path.
        RoutingCurrent = false;
        if (SendsProductHeader())
          ARes.set_header("X-Elastic-Product", "Elasticsearch");
        // A HEAD answer has no body and warns of nothing; 1.x and 2.x call it text.
        if (AReq.method == "HEAD")
        {
          // The Content-Type is erased before it is set again, here and below, because set_header
          // would add a second one.
          ARes.headers.erase("Warning");
          if (MajorVersion() <= 2)
          {
            ARes.headers.erase("Content-Type");
            ARes.set_header("Content-Type", "text/plain; charset=UTF-8");
          }
        }
        // From 8 on JSON goes out as "application/json", without the character set.
        if (MajorVersion() >= 8 && ARes.get_header_value("Content-Type") == "application/json; charset=UTF-8")
        {
          ARes.headers.erase("Content-Type");
          ARes.set_header("Content-Type", "application/json");
        }
        {
          std::lock_guard<std::mutex> Guard(Impl.RecordMutex);
          // Null when the test cleared the records while this request was being served.
          if (auto* Record = Impl.FindRecord(CurrentRequest))
          {
            Record->Status = ARes.status;
            Record->Body = QByteArray::fromStdString(AReq.body);
          }
        }
        // An answer without a body has nothing to slow down and goes out as it is. A request has
        // at most one fault, so this and the truncation below never apply together.
        if (TrickleCurrent && !ARes.body.empty())
        {
          // Copied first, since the reset destroys the original.
          const TTestFault Fault = *TrickleCurrent;
          TrickleCurrent.reset();
          // The body moves into shared storage that outlives this handler, and ARes.body is
          // emptied so that the server asks the provider instead.
          auto Body = std::make_shared<std::string>(std::move(ARes.body));
          ARes.body.clear();
          Impl.SendProvided(
              ARes, Fault,
              [Body](qint64 AOffset, size_t AMax)
              { return Body->substr(static_cast<size_t>(std::min<qint64>(AOffset, Body->size())), AMax); },
              static_cast<qint64>(Body->size()), ARes.get_header_value("Content-Type"));
        }
        TrickleCurrent.reset();
        if (TruncateCurrent && !ARes.body.empty())
        {
          TruncateCurrent = false;
          // The headers announce the whole body; half of it is written, then the
          // provider fails, which makes the server close the connection.
          auto Body = std::make_shared<std::string>(std::move(ARes.body));
          // For a body of 101 bytes the client is promised 101 and gets 50.
          const size_t Half = Body->size() / 2;
          ARes.body.clear();
          ARes.content_length_ = Body->size();
          ARes.content_provider_ = [Body, Half](size_t AOffset, size_t, httplib::DataSink& ASink)
          {
            // Starts at the given offset, so it also continues correctly after a partial write;
            // once the first half is out, the next call fails.
            if (AOffset < Half)
              return ASink.write(Body->data() + AOffset, Half - AOffset);
            return false;
          };
        }
      });

  Server.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& AReq, httplib::Response& ARes)
      {
        // An answer that already has a body, such as a route's own error or an injected one, is
        // complete and is kept.
        if (!ARes.body.empty())
          return httplib::Server::HandlerResponse::Unhandled;
        // No route took the request (the server answers 404 for a path it
        // has no handler for, 400 for a method it does not know).
        if (RoutingCurrent && !TTestRoutes::HandlerCalled() && (ARes.status == 404 || ARes.status == 400))
        {
          // HandlerCalled makes the difference between a path without a route and a route that
          // itself answered 404 without a body; the latter gets the general text below.
          FImpl->Routes->AnswerUnrouted(AReq, ARes);
          return httplib::Server::HandlerResponse::Handled;
        }
        const QString Reason = QStringLiteral("failure answering [%1] with method [%2]")
                                   .arg(FromStd(AReq.path), FromStd(AReq.method));
        TestClusterHttp::SendJson(ARes, ErrorBody(ARes.status, QString(), Reason), ARes.status);
        return httplib::Server::HandlerResponse::Handled;
      }));

  // Turns an exception that leaves a route into a JSON error answer, so a failing route shows up
  // in the client as a status with a reason.
  Server.set_exception_handler(
      [this](const httplib::Request&, httplib::Response& ARes, std::exception_ptr AError)
      {
        int Status = 500;
        QString Type = QStringLiteral("exception");
        QString Reason = QStringLiteral("unknown failure");
        try
        {
          // Throwing it again is the way to sort the exception by type and get at its text.
          std::rethrow_exception(AError);
        }
        catch (const EJsonParseError& E)
        {
          // Input that cannot be parsed is the client's mistake and gives 400; the other
          // exceptions keep 500.
          Status = 400;
          Type = QStringLiteral("parse_exception");
          Reason = E.Message();
        }
        catch (const EError& E)
        {
          Reason = E.Message();
        }
        catch (const std::exception& E)
        {
          Reason = QString::fromUtf8(E.what());
        }
        catch (...)
        {
        }
        TestClusterHttp::SendJson(ARes, ErrorBody(Status, Type, Reason), Status);
      });

  I.Routes = std::make_unique<TTestRoutes>(*this, Server);
  TTestRoutes& Routes = *I.Routes;
  Routes.Get("/", [this](const httplib::Request&, httplib::Response& ARes)
             { TestClusterHttp::SendJson(ARes, RootDocument()); });
  Routes.Head("/");

  // Routes are registered before the server listens, so the route tables do not change while
  // requests are being matched.
  RegisterCatRoutes(*this, Routes);
  RegisterIndexRoutes(*this, Routes);
  RegisterHealthRoutes(*this, Routes);
  RegisterNodeRoutes(*this, Routes);
  RegisterSecurityRoutes(*this, Routes);
  RegisterTemplateRoutes(*this, Routes);

  int Port = 0;
  // Port 0 lets the system choose a free port, so several clusters can run side by side; a fixed
  // one fails here when it is taken.
  if (I.Options.Port == 0)
    Port = Server.bind_to_any_port("127.0.0.1");
  else
    Port = Server.bind_to_port("127.0.0.1", I.Options.Port) ? I.Options.Port : -1;
  if (Port <= 0)
  {
    // Without a server, Stop has nothing to do and Start can be tried again.
    I.Routes.reset();
    I.Server.reset();
    throw EError(QStringLiteral("Test cluster: could not bind 127.0.0.1:%1").arg(I.Options.Port));
  }
  // Set before the thread starts, because a drop fault on the very first request already looks up
  // connections by this port.
  I.Port = Port;
  // The thread uses the server by reference; Stop joins it before the server is destroyed.
  I.Thread = std::thread([&Server] { Server.listen_after_bind(); });
  // Waits for the listener for up to 500 rounds of 2 ms, about a second, so that a Stop right
  // after Start normally finds a server that is running.
  for (int Tries = 0; Tries < 500 && !Server.is_running(); ++Tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  I.Running = true;
}

// Ends the cluster in a fixed order: wake waiting handlers, stop the listener, cut the
// connections, join the thread, then free routes and server. Without a server it returns at once,
// so repeated calls are fine. Records and faults are kept.
void TTestCluster::Stop()
{
  auto& I = *FImpl;
  if (!I.Server)
    return;
  {
    // The flag is set under the mutex, so a handler cannot check it, miss the notification and
    // then sleep for its full time.
    std::lock_guard<std::mutex> Guard(I.StopMutex);
    I.Stopping = true;
  }
  I.StopCondition.notify_all();
  I.Server->stop();
  // Idle keep-alive connections would hold the server's threads until their
  // time-out; end them now. Repeat a few times for a connection accepted
  // while the listener was closing.
  for (int Round = 0; Round < 3; ++Round)
  {
    // A peer port of 0 means the connections of all clients of this server.
    ShutdownConnections(I.Port.load(), 0);
    if (Round < 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (I.Thread.joinable())
    I.Thread.join();
  // Comes after the join, since the listening thread uses the server up to its end.
  I.Routes.reset();
  I.Server.reset();
  I.Running = false;
}

// -----------------------------------------------------------------------------

namespace
{
// Indented JSON as the servers print it for "?pretty": objects one member a
// line (" : " between name and value, "{ }" when empty), arrays on one line
// ("[ a, b ]", "[ ]" when empty).
void AppendPretty(QString& AOut, const TJsonValue& AValue, int AIndent)
{
  // Two blanks a level, for the members of an object at this depth: {"a":[1,2]} at level 0 prints
  // "{", then "a" : [ 1, 2 ] behind two blanks, then "}".
  const QString LInner(2 * (AIndent + 1), u' ');
  switch (AValue.Kind())
  {
  case TJsonValue::TKind::Object:
  {
    if (AValue.Count() == 0)
    {
      AOut += QStringLiteral("{ }");
      return;
    }
    AOut += QStringLiteral("{\n");
    bool LFirst = true;
    for (const TJsonValue::TMember& LMember : AValue.Members())
    {
      if (!LFirst)
        AOut += QStringLiteral(",\n");
      LFirst = false;
      AOut += LInner + TJsonValue::Quote(LMember.first) + QStringLiteral(" : ");
      AppendPretty(AOut, LMember.second, AIndent + 1);
    }
    // The closing brace goes back to the object's own level.
    AOut += u'\n' + QString(2 * AIndent, u' ') + u'}';
    return;
  }
  case TJsonValue::TKind::Array:
  {
    if (AValue.Count() == 0)
    {
      AOut += QStringLiteral("[ ]");
      return;
    }
    AOut += QStringLiteral("[ ");
    bool LFirst = true;
    for (const TJsonValue& LElement : AValue.Elements())
    {
      if (!LFirst)
        AOut += QStringLiteral(", ");
      LFirst = false;
      // The level stays the same, because an array opens no new line; an object inside it is
      // indented from the line the array stands on.
      AppendPretty(AOut, LElement, AIndent);
    }
    AOut += QStringLiteral(" ]");
    return;
  }
  default:
    AOut += AValue.ToJson();
    return;
  }
}
} // namespace

namespace TestClusterHttp
{
void SendJson(httplib::Response& ARes, const TJsonValue& AValue, int AStatus)
{
  ARes.status = AStatus;
  // The post-routing handler compares the content type with exactly this text to shorten it from
  // version 8 on, so the two must be changed together.
  ARes.set_content(AValue.ToJsonUtf8().toStdString(), "application/json; charset=UTF-8");
}

void SendJsonOrPretty(const httplib::Request& AReq, httplib::Response& ARes, const TJsonValue& AValue, int AStatus)
{
  // A bare "?pretty" counts as yes, and so does any value but "false".
  if (HasQueryParam(AReq, "pretty") && QueryParam(AReq, "pretty") != u"false")
  {
    QString LText;
    AppendPretty(LText, AValue, 0);
    LText += u'\n';
    ARes.status = AStatus;
    ARes.set_content(LText.toUtf8().toStdString(), "application/json; charset=UTF-8");
    return;
  }
  SendJson(ARes, AValue, AStatus);
}

void AddWarning(const TTestClusterState& AState, httplib::Response& ARes, const QString& AText)
{
  QString LHash;
  QString LVersion;
  {
    auto LGuard = AState.Lock();
    LHash = AState.Nodes.empty() ? QString() : AState.Nodes.front().BuildHash;
    LVersion = AState.EffectiveVersionNumber();
  }
  // Versions before 7 put just the first seven characters of the build hash into the warning.
  if (AState.MajorVersion < 7)
    LHash = LHash.left(7);
  QString LQuoted = AText;
  // Backslashes are doubled first; the other way round, the ones added before quotes would be
  // doubled too, and a quote in the text would end the quoted string early.
  LQuoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
  // emplace adds a header without replacing, so one answer can carry several warnings.
  ARes.headers.emplace("Warning", ToStd(QStringLiteral("299 Elasticsearch-%1-%2 \"%3\"").arg(LVersion, LHash, LQuoted)));
}

void TypesRemovalWarning(const TTestClusterState& AState, const httplib::Request& AReq, httplib::Response& ARes,
                         const char* ARequestKind, bool AAnswer)
{
  // Applies to 6.7 and later 6.x, and just when the parameter is absent; giving it with either
  // value silences the warning.
  if (AState.MajorVersion != 6 || !AState.VersionAtLeast(6, 7) || HasQueryParam(AReq, "include_type_name"))
    return;
  AddWarning(AState, ARes,
             QStringLiteral("[types removal] The parameter include_type_name should be explicitly specified in %1 requests to "
                            "prepare for 7.0. In 7.0 include_type_name will default to 'false', %2")
                 .arg(QLatin1String(ARequestKind),
                      AAnswer ? QStringLiteral("which means responses will omit the type name in mapping definitions.")
                              : QStringLiteral("and requests are expected to omit the type name in mapping definitions.")));
}

void SendText(httplib::Response& ARes, const QString& AText, int AStatus)
{
  ARes.status = AStatus;
  ARes.set_content(ToStd(AText), "text/plain; charset=UTF-8");
}

// The status goes into the body as well as the response line, in the error form of the cluster's
// version. Empty type or reason are filled in by ErrorBody.
void SendError(const TTestCluster& ACluster, httplib::Response& ARes, int AStatus, const QString& AType,
               const QString& AReason, const TJsonValue& AExtra)
{
  SendJson(ARes, ACluster.ErrorBody(AStatus, AType, AReason, AExtra), AStatus);
}

// Index 0 is the whole match, the groups count from 1; an index outside the match gives an empty
// string. CSegmentSlash in the matched text is turned into a slash.
QString PathMatch(const httplib::Request& AReq, int AIndex)
{
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= AReq.matches.size())
    return QString();
  return FromStd(AReq.matches[static_cast<size_t>(AIndex)].str()).replace(QChar(TTestRoutes::CSegmentSlash), u'/');
}

// Splits the path before decoding, so an encoded slash stays inside its segment: "/a%2Fb/_doc"
// gives "", "a/b" and "_doc". The first entry is empty because the path starts with a slash.
QStringList RawSegments(const httplib::Request& AReq)
{
  const std::string& LTarget = AReq.target;
  const QByteArray LPath = QByteArray::fromStdString(LTarget.substr(0, LTarget.find('?')));
  QStringList LResult;
  for (const QByteArray& LSegment : LPath.split('/'))
    LResult.append(QUrl::fromPercentEncoding(LSegment));
  return LResult;
}

// The default stands in for an absent parameter; one given without a value returns an empty
// string.
QString QueryParam(const httplib::Request& AReq, const char* AName, const QString& ADefault)
{
  return AReq.has_param(AName) ? FromStd(AReq.get_param_value(AName)) : ADefault;
}

bool HasQueryParam(const httplib::Request& AReq, const char* AName)
{
  return AReq.has_param(AName);
}

// A parameter without a value counts as true, as in "?v". Only "false", "0", "off" and "no" in
// lower case mean false.
bool QueryFlag(const httplib::Request& AReq, const char* AName, bool ADefault)
{
  if (!AReq.has_param(AName))
    return ADefault;
  const QString LValue = QueryParam(AReq, AName);
  return LValue != u"false" && LValue != u"0" && LValue != u"off" && LValue != u"no";
}

// "*" stands for any run of characters, also an empty one; no other character is special, and
// letter case counts.
bool MatchesWildcard(QStringView APattern, QStringView AText)
{
  const QList<QStringView> LParts = APattern.split(u'*');
  if (LParts.size() == 1)
    return APattern == AText;
  // The length test keeps prefix and suffix from sharing characters: "ab*ba" must not match "aba".
  if (AText.size() < LParts.front().size() + LParts.back().size() || !AText.startsWith(LParts.front()) ||
      !AText.endsWith(LParts.back()))
    return false;
  // The middle parts are searched from left to right between prefix and suffix, each at its first
  // place after the previous one. For "a*b*c" and "axbyc" the search runs from 1 to 4, finds "b"
  // at 2 and moves on to 3. Taking the first place is enough, as it leaves the most room for the
  // parts that follow.
  qsizetype LPos = LParts.front().size();
  const qsizetype LEnd = AText.size() - LParts.back().size();
  for (qsizetype I = 1; I + 1 < LParts.size(); ++I)
  {
    const qsizetype LFound = AText.left(LEnd).indexOf(LParts[I], LPos);
    if (LFound < 0)
      return false;
    LPos = LFound + LParts[I].size();
  }
  return LPos <= LEnd;
}

// A route need not catch an EJsonParseError from the body: the exception handler set in Start
// answers it with 400.
TJsonValue RequestJson(const httplib::Request& AReq)
{
  // The servers read comments as blanks.
  return TJsonValue::Parse(JsonWithoutComments(QByteArray::fromStdString(AReq.body)));
}
} // namespace TestClusterHttp
