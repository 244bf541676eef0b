#include "EndPointClient.h"

#include "Common/JsonValue.h"
#include "Common/Utilities.h"
#include <QElapsedTimer>
#include <QList>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
std::atomic<int> GConnectTimeoutMs{10000};
std::atomic<int> GStallTimeoutSeconds{60};
std::atomic<int> GLowSpeedBytesPerSecond{TEndpointClient::DefaultLowSpeedBytesPerSecond};
std::atomic<int> GLowSpeedSeconds{TEndpointClient::DefaultLowSpeedSeconds};
std::atomic<TRequestWaitHook*> GWaitHook{nullptr};

// One transfer (curl_easy_perform of a prepared handle) on a thread of its
// own. The handle is used by that thread alone until Finish has joined it.
class TThreadTransfer final : public TTransferWait
{
public:
  explicit TThreadTransfer(CURL* AEasy) : FEasy(AEasy) {}
  ~TThreadTransfer() override
  {
    if (FThread.joinable())
      FThread.join();
  }
  TThreadTransfer(const TThreadTransfer&) = delete;
  TThreadTransfer& operator=(const TThreadTransfer&) = delete;

  // False when no thread could be started (the caller then runs the transfer itself).
  bool Start() noexcept
  {
    try
    {
      FThread = std::thread([this]() { Run(); });
      return true;
    }
    catch (const std::system_error&)
    {
      return false;
    }
  }

  bool Finished() const noexcept override { return FFinished.load(std::memory_order_acquire); }

  bool WaitFor(int AMilliseconds) noexcept override
  {
    std::unique_lock<std::mutex> Lock(FLock);
    if (AMilliseconds < 0)
      FDone.wait(Lock, [this]() { return Finished(); });
    else
      FDone.wait_for(Lock, std::chrono::milliseconds(AMilliseconds), [this]() { return Finished(); });
    return Finished();
  }

  void SetWake(std::function<void()> AWake) override
  {
    std::unique_lock<std::mutex> Lock(FLock);
    if (Finished())
    {
      FWake = nullptr;
      Lock.unlock();
      if (AWake)
        AWake();
      return;
    }
    FWake = std::move(AWake);
  }

  // Waits for the end of the transfer and gives its result.
  CURLcode Finish() noexcept
  {
    WaitFor(-1);
    if (FThread.joinable())
      FThread.join();
    return FResult;
  }

private:
  void Run() noexcept
  {
    const CURLcode Result = curl_easy_perform(FEasy);
    std::lock_guard<std::mutex> Lock(FLock);
    FResult = Result;
    FFinished.store(true, std::memory_order_release);
    FDone.notify_all();
    // Under the lock, so that a waiter that removes its wake-up knows it is not running.
    if (FWake)
    {
      try
      {
        FWake();
      }
      catch (...)
      {
      }
      FWake = nullptr;
    }
  }

  CURL* FEasy;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FDone;
  std::atomic<bool> FFinished{false};
  CURLcode FResult = CURLE_OK;
  std::function<void()> FWake;
};

// Runs the prepared transfer: on the calling thread, or on a thread of its
// own while the wait hook has the calling thread.
CURLcode RunTransfer(CURL* AEasy)
{
  TRequestWaitHook* Hook = GWaitHook.load();
  if (!Hook || !Hook->TakesThisThread())
    return curl_easy_perform(AEasy);
  TThreadTransfer Transfer(AEasy);
  if (!Transfer.Start())
    return curl_easy_perform(AEasy);
  Hook->Wait(Transfer);
  return Transfer.Finish();
}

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

// The process-wide share handle: connections, DNS results and TLS sessions
// are shared by every client, so one client after another reuses an open
// connection. Made once (with libcurl's global initialisation) and kept for
// the life of the process.
struct TCurlShared
{
  CURLSH* Share = nullptr;
  std::mutex Locks[CURL_LOCK_DATA_LAST];
};

void LockShared(CURL*, curl_lock_data AData, curl_lock_access, void* AUser)
{
  static_cast<TCurlShared*>(AUser)->Locks[AData].lock();
}

void UnlockShared(CURL*, curl_lock_data AData, void* AUser)
{
  static_cast<TCurlShared*>(AUser)->Locks[AData].unlock();
}

TCurlShared& Shared()
{
  static TCurlShared* Instance = []
  {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* Result = new TCurlShared;
    Result->Share = curl_share_init();
    if (Result->Share)
    {
      curl_share_setopt(Result->Share, CURLSHOPT_LOCKFUNC, LockShared);
      curl_share_setopt(Result->Share, CURLSHOPT_UNLOCKFUNC, UnlockShared);
      curl_share_setopt(Result->Share, CURLSHOPT_USERDATA, Result);
      curl_share_setopt(Result->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(Result->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      curl_share_setopt(Result->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    return Result;
  }();
  return *Instance;
}

// The port text read as a decimal number; 0 when it is empty or not a number.
int ReadPort(const QString& AText)
{
  if (AText.isEmpty() || AText.size() > 9)
    return 0;
  int Value = 0;
  for (const QChar C : AText)
  {
    if (C < QLatin1Char('0') || C > QLatin1Char('9'))
      return 0;
    Value = Value * 10 + (C.unicode() - '0');
  }
  return Value;
}

// The endpoint URL (scheme, host, ":" and port) from the base URL as typed.
QString MakeEndpointURL(const QString& AEndpointURL, quint16 APort)
{
  if (APort != 0)
    return QStringLiteral("%1:%2").arg(AEndpointURL).arg(APort);

  // The port text: after the last ":", cut before the first "/" after it.
  // A ":" inside an IPv6 literal ("[::1]") names no port.
  const qsizetype Colon = AEndpointURL.lastIndexOf(QLatin1Char(':'));
  QString PortText;
  if (Colon >= 0)
  {
    PortText = AEndpointURL.mid(Colon + 1);
    const qsizetype Slash = PortText.indexOf(QLatin1Char('/'));
    if (Slash >= 0)
      PortText.truncate(Slash);
    if (PortText.contains(QLatin1Char(']')))
      PortText.clear();
  }
  int Port = ReadPort(PortText);
  if (Port == 0)
  {
    if (AEndpointURL.startsWith(QLatin1String("http://")))
      Port = 80;
    else if (AEndpointURL.startsWith(QLatin1String("https://")))
      Port = 443;
  }
  QString URLPart;
  if (!PortText.isEmpty())
    URLPart = AEndpointURL.left(Colon);
  else
  {
    const qsizetype Authority = AEndpointURL.indexOf(QLatin1String("//"));
    const qsizetype Slash = AEndpointURL.indexOf(QLatin1Char('/'), Authority >= 0 ? Authority + 2 : 0);
    URLPart = Slash >= 0 ? AEndpointURL.left(Slash) : AEndpointURL;
  }
  return QStringLiteral("%1:%2").arg(URLPart).arg(Port);
}

// AText as UTF-8 with every byte that AKeep refuses written as "%XX"
// (upper-case hexadecimal); the bytes it keeps stand as they are.
template <class TKeep> QByteArray PercentEncoded(const QString& AText, TKeep AKeep)
{
  static const char Hex[] = "0123456789ABCDEF";
  const QByteArray Utf8 = AText.toUtf8();
  QByteArray Result;
  Result.reserve(Utf8.size());
  for (const char Ch : Utf8)
  {
    const auto Byte = static_cast<unsigned char>(Ch);
    if (AKeep(Byte))
      Result.append(Ch);
    else
    {
      Result.append('%');
      Result.append(Hex[Byte >> 4]);
      Result.append(Hex[Byte & 0x0F]);
    }
  }
  return Result;
}

// The unreserved characters of RFC 3986: the only ones a path segment keeps.
bool IsUnreserved(unsigned char AByte)
{
  return (AByte >= 'A' && AByte <= 'Z') || (AByte >= 'a' && AByte <= 'z') || (AByte >= '0' && AByte <= '9') ||
         AByte == '-' || AByte == '.' || AByte == '_' || AByte == '~';
}

// The URL as libcurl takes it: UTF-8, with blanks, control characters and
// non-ASCII bytes percent-encoded (everything else is passed as the caller wrote it).
QByteArray WireURL(const QString& AURL)
{
  return PercentEncoded(AURL, [](unsigned char AByte) { return AByte > 0x20 && AByte < 0x7F; });
}

// The reason phrase of a status; HTTP/2 and later send none in their status.
const char* ReasonPhrase(long ACode)
{
  switch (ACode)
  {
  case 100:
    return "Continue";
  case 200:
    return "OK";
  case 201:
    return "Created";
  case 202:
    return "Accepted";
  case 204:
    return "No Content";
  case 301:
    return "Moved Permanently";
  case 302:
    return "Found";
  case 304:
    return "Not Modified";
  case 307:
    return "Temporary Redirect";
  case 308:
    return "Permanent Redirect";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 406:
    return "Not Acceptable";
  case 408:
    return "Request Timeout";
  case 409:
    return "Conflict";
  case 410:
    return "Gone";
  case 413:
    return "Payload Too Large";
  case 415:
    return "Unsupported Media Type";
  case 429:
    return "Too Many Requests";
  case 500:
    return "Internal Server Error";
  case 501:
    return "Not Implemented";
  case 502:
    return "Bad Gateway";
  case 503:
    return "Service Unavailable";
  case 504:
    return "Gateway Timeout";
  default:
    return "";
  }
}

// The character set a Content-Type names ("application/json; charset=UTF-8"), or empty.
QByteArray CharsetOf(const QByteArray& AContentType)
{
  const QByteArray Lower = AContentType.toLower();
  const qsizetype At = Lower.indexOf("charset=");
  if (At < 0)
    return QByteArray();
  QByteArray Value = AContentType.mid(At + 8);
  const qsizetype Semicolon = Value.indexOf(';');
  if (Semicolon >= 0)
    Value.truncate(Semicolon);
  Value = Value.trimmed();
  if (Value.size() >= 2 && Value.startsWith('"') && Value.endsWith('"'))
    Value = Value.mid(1, Value.size() - 2);
  return Value;
}

// The decoder for the character set the response names; UTF-8 when it names
// none or one that is not known here.
QStringDecoder DecoderFor(const QByteArray& AContentType)
{
  const QByteArray Charset = CharsetOf(AContentType);
  if (!Charset.isEmpty())
  {
    QStringDecoder Decoder(Charset.constData());
    if (Decoder.isValid())
      return Decoder;
  }
  return QStringDecoder(QStringConverter::Utf8);
}

QString DecodeBody(const QByteArray& ABody, const QByteArray& AContentType)
{
  QStringDecoder Decoder = DecoderFor(AContentType);
  return Decoder.decode(ABody);
}

// One block of an answer's bytes, mapped from the system on its own, so that
// freeing it gives the memory back at once (the allocator would keep blocks
// of this size for later, and decoding would then cost the bytes and the text together).
class TBodyBlock
{
public:
  static constexpr qsizetype Capacity = qsizetype(4) << 20;

  TBodyBlock()
  {
#ifdef Q_OS_UNIX
    void* Memory = mmap(nullptr, static_cast<size_t>(Capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
    FData = Memory == MAP_FAILED ? nullptr : static_cast<char*>(Memory);
#else
    FData = static_cast<char*>(std::malloc(static_cast<size_t>(Capacity)));
#endif
    if (!FData)
      throw std::bad_alloc();
  }
  ~TBodyBlock()
  {
#ifdef Q_OS_UNIX
    munmap(FData, static_cast<size_t>(Capacity));
#else
    std::free(FData);
#endif
  }
  TBodyBlock(const TBodyBlock&) = delete;
  TBodyBlock& operator=(const TBodyBlock&) = delete;

  QByteArrayView View() const { return QByteArrayView(FData, FSize); }
  qsizetype Room() const { return Capacity - FSize; }
  void Append(const char* AData, qsizetype ALength)
  {
    std::memcpy(FData + FSize, AData, static_cast<size_t>(ALength));
    FSize += ALength;
  }

private:
  char* FData = nullptr;
  qsizetype FSize = 0;
};

// The bytes of an answer as they arrive: the first FirstBytes in one array
// that grows with them (most answers are small), the rest in blocks. Growing
// never copies what came before, so holding N bytes costs about N bytes (one
// contiguous buffer would briefly need twice that whenever it grows). An
// answer that announces its length is received into one array of that size
// instead (with room for the JSON parser's padding after it), which is then
// handed on as it is.
class TBodyBuffer
{
public:
  static constexpr qsizetype FirstBytes = qsizetype(1) << 20;

  qint64 Size() const { return FSize; }
  void Clear()
  {
    FFirst = QByteArray();
    FBlocks.clear();
    FSize = 0;
    FAnnounced = 0;
  }
  // Before the first bytes: the length the answer announced.
  void Expect(qint64 ALength)
  {
    if (FSize > 0 || ALength <= 0 || ALength > MaxWholeBytes)
      return;
    FFirst = TJsonValue::ParseBuffer(static_cast<qsizetype>(ALength));
    FAnnounced = static_cast<qsizetype>(ALength);
  }
  void Append(const char* AData, qsizetype ALength)
  {
    FSize += ALength;
    if (FFirst.size() + ALength <= FAnnounced && FBlocks.empty())
    {
      FFirst.append(AData, ALength);
      return;
    }
    if (FFirst.size() < FirstBytes)
    {
      const qsizetype Take = std::min(ALength, FirstBytes - FFirst.size());
      FFirst.append(AData, Take);
      AData += Take;
      ALength -= Take;
    }
    while (ALength > 0)
    {
      if (FBlocks.empty() || FBlocks.back()->Room() == 0)
        FBlocks.push_back(std::make_unique<TBodyBlock>());
      TBodyBlock& Block = *FBlocks.back();
      const qsizetype Take = std::min(ALength, Block.Room());
      Block.Append(AData, Take);
      AData += Take;
      ALength -= Take;
    }
  }
  // The first AMax bytes (AMax at most FirstBytes), not cutting a UTF-8 sequence in two.
  QByteArray Start(qsizetype AMax) const
  {
    if (FFirst.size() <= AMax)
      return FFirst;
    qsizetype End = AMax;
    for (int Back = 0; Back < 3 && End > 0 && (static_cast<unsigned char>(FFirst.at(End)) & 0xC0) == 0x80; ++Back)
      --End;
    return FFirst.left(End);
  }
  // The whole body as text; the bytes are freed as they are decoded.
  QString TakeDecoded(const QByteArray& AContentType)
  {
    QString Result;
    if (FBlocks.empty())
      Result = DecodeBody(FFirst, AContentType);
    else
    {
      QStringDecoder Decoder = DecoderFor(AContentType);
      Result.resize(Decoder.requiredSpace(static_cast<qsizetype>(FSize)));
      QChar* const Begin = Result.data();
      QChar* Out = Decoder.appendToBuffer(Begin, FFirst);
      FFirst = QByteArray();
      while (!FBlocks.empty())
      {
        Out = Decoder.appendToBuffer(Out, FBlocks.front()->View());
        FBlocks.pop_front();
      }
      Result.truncate(Out - Begin);
    }
    Clear();
    return Result;
  }

  // The whole body as UTF-8 bytes in one array. UTF-8 (the default of JSON
  // and of the server's tables) is handed on as it came, the blocks freed as
  // they are copied; another character set is decoded and encoded again.
  QByteArray TakeUtf8(const QByteArray& AContentType)
  {
    const QByteArray Charset = CharsetOf(AContentType).toLower();
    if (!Charset.isEmpty() && Charset != "utf-8" && Charset != "utf8")
      return TakeDecoded(AContentType).toUtf8();
    QByteArray Result = std::move(FFirst);
    if (!FBlocks.empty())
    {
      Result.reserve(static_cast<qsizetype>(FSize) + TJsonValue::ParsePadding);
      while (!FBlocks.empty())
      {
        Result.append(FBlocks.front()->View());
        FBlocks.pop_front();
      }
    }
    Clear();
    return Result;
  }

private:
  // The largest announced length received into one array.
  static constexpr qint64 MaxWholeBytes = qint64(1) << 30;

  QByteArray FFirst;
  qsizetype FAnnounced = 0; // FFirst holds this many bytes without growing
  std::deque<std::unique_ptr<TBodyBlock>> FBlocks;
  qint64 FSize = 0;
};
static_assert(TEndpointClient::ErrorBodyExcerptBytes < TBodyBuffer::FirstBytes,
              "the start of a failed answer's body is kept in the first part");

// A message on one line: CR LF pairs become one blank, single CR or LF too.
QString OneLine(QString AText)
{
  AText.replace(QLatin1String("\r\n"), QLatin1String(" "));
  AText.replace(QLatin1Char('\r'), QLatin1Char(' '));
  AText.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return AText;
}
} // namespace

// -----------------------------------------------------------------------------

struct TEndpointClient::THttp
{
  // Which limit ended a request.
  enum class TLimit
  {
    None,
    Size,
    Memory,
    Stall,
    LowSpeed,
    Overall
  };

  CURL* Easy = nullptr;
  curl_slist* JsonHeaders = nullptr;
  char ErrorText[CURL_ERROR_SIZE] = {};
  // Limits, fixed when the client is made.
  qint64 MaxBytes = 0;
  qint64 DeadlineMs = 0;
  qint64 StallMs = 0;
  qint64 LowSpeedBytes = 0; // per second
  qint64 LowSpeedMs = 0;
  // Per request:
  bool Head = false;
  TBodyBuffer Body; // a success's whole body; the first ErrorBodyExcerptBytes of any other
  qint64 Received = 0;   // body bytes received
  qint64 Announced = -1; // the final answer's Content-Length; -1 when it names none
  qint64 HeaderBytes = 0;
  int Status = 0; // of the last status line
  QByteArray StatusLine;
  QByteArray ContentType;
  TLimit Ended = TLimit::None;
  QElapsedTimer Clock;
  qint64 LastActivity = -1; // bytes moved either way, as last seen by OnProgress
  qint64 LastActivityMs = 0;
  qint64 WindowStartMs = -1; // the low-speed window; -1 until the answer begins
  qint64 WindowBytes = 0;

  ~THttp()
  {
    if (Easy)
      curl_easy_cleanup(Easy);
    curl_slist_free_all(JsonHeaders);
  }

  void Reset(bool AHead)
  {
    Head = AHead;
    Body.Clear();
    Received = 0;
    Announced = -1;
    HeaderBytes = 0;
    Status = 0;
    StatusLine.clear();
    ContentType.clear();
    Ended = TLimit::None;
    ErrorText[0] = '\0';
    LastActivity = -1;
    LastActivityMs = 0;
    WindowStartMs = -1;
    WindowBytes = 0;
    Clock.start();
  }

  qint64 ResponseBytes() const { return HeaderBytes + Received; }
  bool Success() const { return Status >= 200 && Status <= 299; }

  // libcurl calls these from C: nothing may be thrown through it.
  static size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AUser) noexcept
  {
    auto* Self = static_cast<THttp*>(AUser);
    const auto Length = static_cast<qint64>(ASize * ACount);
    Self->Received += Length;
    if (Self->Received > Self->MaxBytes)
    {
      Self->Ended = TLimit::Size;
      return 0; // makes libcurl stop with a write error
    }
    try
    {
      if (Self->Success())
      {
        if (Self->Received == Length)
          Self->Body.Expect(Self->Announced);
        Self->Body.Append(AData, static_cast<qsizetype>(Length));
      }
      else if (Self->Body.Size() < ErrorBodyExcerptBytes)
        Self->Body.Append(AData, static_cast<qsizetype>(
                                     std::min<qint64>(Length, ErrorBodyExcerptBytes - Self->Body.Size())));
    }
    catch (...)
    {
      Self->Ended = TLimit::Memory;
      return 0;
    }
    return static_cast<size_t>(Length);
  }

  static size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AUser) noexcept
  {
    auto* Self = static_cast<THttp*>(AUser);
    const size_t Length = ASize * ACount;
    if (Self->WindowStartMs < 0)
    {
      // The answer begins: from now on it must keep the low speed.
      Self->WindowStartMs = Self->Clock.elapsed();
      Self->WindowBytes = Self->ResponseBytes();
    }
    Self->HeaderBytes += static_cast<qint64>(Length);
    try
    {
      const QByteArray Line = QByteArray(AData, static_cast<qsizetype>(Length)).trimmed();
      if (Line.startsWith("HTTP/"))
      {
        // A new response begins (an interim 1xx may come before the final one).
        Self->StatusLine = Line;
        Self->ContentType.clear();
        Self->Announced = -1;
        const QList<QByteArray> Parts = Line.split(' ');
        Self->Status = Parts.size() >= 2 ? Parts.at(1).toInt() : 0;
      }
      else if (Line.size() > 13 && Line.left(13).toLower() == "content-type:")
        Self->ContentType = Line.mid(13).trimmed();
      else if (Line.size() > 15 && Line.left(15).toLower() == "content-length:" && !Self->Head)
      {
        bool Ok = false;
        const qint64 Announced = Line.mid(15).trimmed().toLongLong(&Ok);
        if (Ok && Announced >= 0 && Self->Status >= 200)
        {
          Self->Announced = Announced;
          // An answer announced larger than the limit is refused before its body comes.
          if (Announced > Self->MaxBytes)
          {
            Self->Ended = TLimit::Size;
            return 0;
          }
        }
      }
    }
    catch (...)
    {
      Self->Ended = TLimit::Memory;
      return 0;
    }
    return Length;
  }

  // Called often while data moves and about once a second while none does:
  // applies the time limits. A non-zero result makes libcurl end the request.
  static int OnProgress(void* AUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t AUploaded) noexcept
  {
    auto* Self = static_cast<THttp*>(AUser);
    const qint64 Now = Self->Clock.elapsed();
    if (Now >= Self->DeadlineMs)
    {
      Self->Ended = TLimit::Overall;
      return 1;
    }
    const qint64 Activity = Self->ResponseBytes() + static_cast<qint64>(AUploaded);
    if (Activity != Self->LastActivity)
    {
      Self->LastActivity = Activity;
      Self->LastActivityMs = Now;
    }
    else if (Now - Self->LastActivityMs >= Self->StallMs)
    {
      Self->Ended = TLimit::Stall;
      return 1;
    }
    // Low speed, judged over whole windows once the answer has begun, so
    // that bursts between long pauses cannot stretch the request.
    if (Self->WindowStartMs >= 0 && Now - Self->WindowStartMs >= Self->LowSpeedMs)
    {
      const qint64 Moved = Self->ResponseBytes() - Self->WindowBytes;
      if (Moved * 1000 < Self->LowSpeedBytes * (Now - Self->WindowStartMs))
      {
        Self->Ended = TLimit::LowSpeed;
        return 1;
      }
      Self->WindowStartMs = Now;
      Self->WindowBytes = Self->ResponseBytes();
    }
    return 0;
  }
};

// The message of a request that a limit ended; empty when none did.
QString TEndpointClient::LimitMessage(const THttp& AHttp)
{
  using TLimit = THttp::TLimit;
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
  case TLimit::None:
    break;
  }
  return QString();
}

TEndpointClient::TEndpointClient(const QString& AEndpointURL, quint16 APort, const QString& AUserName,
                                 const QString& APassword, const QString& AResource)
    : FHttp(std::make_unique<THttp>())
{
  // Credentials typed into the base URL serve when no user name is given.
  // The URLs this client keeps, shows and logs never hold them.
  const TUserInfo UserInfo = SplitUserInfo(AEndpointURL);
  if (UserInfo.HostMissing)
    throw EError(QStringLiteral("The base URL cannot be read: no host follows its user information"));
  const bool URLCredentials = UserInfo.Present && TUtilities::IsBlank(AUserName);
  const QString& UserName = URLCredentials ? UserInfo.UserName : AUserName;
  const QString& UserPassword = URLCredentials ? UserInfo.Password : APassword;

  TCurlShared& Share = Shared();
  CURL* Easy = curl_easy_init();
  if (!Easy)
    throw EError(QStringLiteral("Could not create the HTTP client"));
  FHttp->Easy = Easy;

  if (Share.Share)
    curl_easy_setopt(Easy, CURLOPT_SHARE, Share.Share);
  curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_PROXY, ""); // no proxy from the environment
  curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L);
  // The path goes out as written: libcurl would otherwise fold "." and ".."
  // segments, and a request would reach another target than it names.
  curl_easy_setopt(Easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, FHttp->ErrorText);
  curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &THttp::OnBody);
  curl_easy_setopt(Easy, CURLOPT_WRITEDATA, FHttp.get());
  curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &THttp::OnHeader);
  curl_easy_setopt(Easy, CURLOPT_HEADERDATA, FHttp.get());
  curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(GConnectTimeoutMs.load()));

  // The time and size limits (see the header); OnProgress applies the time limits.
  FHttp->MaxBytes = MaxResponseBytes();
  FHttp->DeadlineMs = static_cast<qint64>(RequestTimeout()) * 1000;
  FHttp->StallMs = static_cast<qint64>(std::max(1, GStallTimeoutSeconds.load())) * 1000;
  FHttp->LowSpeedBytes = std::max(0, GLowSpeedBytesPerSecond.load());
  FHttp->LowSpeedMs = static_cast<qint64>(std::max(1, GLowSpeedSeconds.load())) * 1000;
  curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(Easy, CURLOPT_XFERINFOFUNCTION, &THttp::OnProgress);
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

  FEndpointURL = MakeEndpointURL(UserInfo.URL, APort);
  FFullURL = QStringLiteral("%1/%2").arg(FEndpointURL, AResource);
}

TEndpointClient::~TEndpointClient() = default;

QString TEndpointClient::Perform(TMethod AMethod, const QString& AURL, const QString* AContents, QByteArray* AUtf8)
{
  THttp& Http = *FHttp;
  CURL* Easy = Http.Easy;
  FResponseText.clear();
  FErrorBody.clear();
  FErrorBodyLength = 0;
  FResponseCode = -1;
  Http.Reset(AMethod == TMethod::Head);

  const QByteArray URL = WireURL(AURL);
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

  const CURLcode Result = RunTransfer(Easy);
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
  if (Result == CURLE_OPERATION_TIMEDOUT && Http.Ended == THttp::TLimit::None &&
      Http.Clock.elapsed() >= Http.DeadlineMs)
    Http.Ended = THttp::TLimit::Overall;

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
      Error = QString::fromUtf8(Http.ErrorText).trimmed();
    if (Error.isEmpty())
      Error = QString::fromUtf8(curl_easy_strerror(Result));
    // OpenSSL's words alone do not tell a user what went wrong or what to do.
    if (Result == CURLE_PEER_FAILED_VERIFICATION)
      Error = QStringLiteral("The server's certificate could not be verified (%1); the authority that issued it must "
                             "be trusted (the system's certificate store, or SSL_CERT_FILE) and the certificate must "
                             "name the host")
                  .arg(Error);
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
  // Only the start of the body is kept for the caller, with its whole length.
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
  return QString::fromLatin1(WireURL(FFullURL));
}

QString TEndpointClient::EncodeSegment(const QString& ASegment)
{
  QString Result = QString::fromLatin1(PercentEncoded(ASegment, IsUnreserved));
  if (!Result.isEmpty() && Result.count(QLatin1Char('.')) == Result.size())
    Result.replace(QLatin1Char('.'), QLatin1String("%2E"));
  return Result;
}

TEndpointClient::TUserInfo TEndpointClient::SplitUserInfo(const QString& AURL)
{
  TUserInfo Result;
  Result.URL = AURL;
  const qsizetype Scheme = AURL.indexOf(QLatin1String("://"));
  const qsizetype Start = Scheme >= 0 ? Scheme + 3 : 0;
  const qsizetype At = AURL.lastIndexOf(QLatin1Char('@'));
  if (At < Start)
    return Result;
  Result.Present = true;
  Result.URL = AURL.left(Start) + AURL.mid(At + 1);
  const QString Info = AURL.mid(Start, At - Start);
  const qsizetype Colon = Info.indexOf(QLatin1Char(':'));
  const auto Decoded = [](const QString& APart) { return QUrl::fromPercentEncoding(APart.toUtf8()); };
  Result.UserName = Decoded(Colon >= 0 ? Info.left(Colon) : Info);
  Result.Password = Colon >= 0 ? Decoded(Info.mid(Colon + 1)) : QString();
  // The host: up to the port, the path, the query or the fragment.
  qsizetype HostEnd = At + 1;
  while (HostEnd < AURL.size() && !QStringLiteral(":/?#").contains(AURL.at(HostEnd)))
    ++HostEnd;
  Result.HostMissing = TUtilities::IsBlank(AURL.mid(At + 1, HostEnd - At - 1));
  return Result;
}

QString TEndpointClient::MaskURL(const QString& AURL)
{
  const TUserInfo Info = SplitUserInfo(AURL);
  if (!Info.Present)
    return AURL;
  const qsizetype Scheme = AURL.indexOf(QLatin1String("://"));
  const qsizetype Start = Scheme >= 0 ? Scheme + 3 : 0;
  return AURL.left(Start) + QStringLiteral("***") + AURL.mid(AURL.lastIndexOf(QLatin1Char('@')));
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
