#include "Common/FileLogger.h"

#include "Common/Exceptions.h"
#include "Common/Utilities.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTime>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

namespace
{

// The one logger, created on first use. LoggerMutex guards the pointer only;
// callers work on their own reference, so CloseLog can never free a logger
// under a thread that is still writing to it. CloseMutex serialises CloseLog
// calls, which stop the logger's thread.
//
// These are never destroyed: the worker may still run while the process ends
// (nothing stops it but CloseLog), and it must not meet half-destroyed state.
struct TLoggerGlobals
{
  std::mutex LoggerMutex;
  std::shared_ptr<TFileLogger> Logger;
  std::mutex CloseMutex;
  std::mutex FolderMutex;
  QString DefaultLogFolder;
};

TLoggerGlobals& Globals()
{
  static TLoggerGlobals* const Instance = new TLoggerGlobals;
  return *Instance;
}

std::atomic<bool> GCreateFailureReported{false};

constexpr qint64 cMillisecondsPerDay = 86400000;
constexpr int cRetentionDays = 7;


QStringView LevelLabel(int ALevel)
{
  switch (ALevel)
  {
    case 1:
      return u" FATAL - ";
    case 2:
      return u" ERROR - ";
    case 3:
      return u" WARN  - ";
    case 4:
      return u" INFO  - ";
    default:
      return u" DEBUG - ";
  }
}

// Reports on standard error what the log itself cannot take.
void ReportToStdErr(const QString& AMessage) noexcept
{
  try
  {
    const QByteArray Text = AMessage.toLocal8Bit();
    std::fprintf(stderr, "%s\n", Text.constData());
    std::fflush(stderr);
  }
  catch (...)
  {
  }
}

void ReportCreateFailure(const QString& AMessage) noexcept
{
  if (!GCreateFailureReported.exchange(true))
    ReportToStdErr(QStringLiteral("The log could not be created: ") + AMessage);
}

QString MessageOf(const std::exception& AException)
{
  if (const auto* Error = dynamic_cast<const EError*>(&AException))
    return Error->Message();
  return QString::fromUtf8(AException.what());
}

std::filesystem::path ToPath(const QString& AFileName)
{
#if defined(Q_OS_WIN)
  return std::filesystem::path(AFileName.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(AFileName).toStdString());
#endif
}

// Lines as the UTF-16 little-endian code units of the file, each followed by CR LF.
void AppendUtf16Le(QByteArray& ABuffer, const QString& ALine)
{
  constexpr QStringView cLineEnd = u"\r\n";
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  ABuffer.append(reinterpret_cast<const char*>(ALine.utf16()), ALine.size() * 2);
  ABuffer.append(reinterpret_cast<const char*>(cLineEnd.utf16()), cLineEnd.size() * 2);
#else
  QStringEncoder Encoder(QStringConverter::Utf16LE);
  ABuffer.append(Encoder.encode(ALine));
  ABuffer.append(Encoder.encode(cLineEnd));
#endif
}

// Splits a text into lines at CR LF, LF or CR; a line end at the very end
// makes no empty last line.
QStringList SplitLines(const QString& AText)
{
  QStringList Result;
  qsizetype Start = 0;
  const qsizetype Size = AText.size();
  for (qsizetype Index = 0; Index < Size; ++Index)
  {
    const QChar Char = AText[Index];
    if (Char == u'\r' || Char == u'\n')
    {
      Result.append(AText.mid(Start, Index - Start));
      if (Char == u'\r' && Index + 1 < Size && AText[Index + 1] == u'\n')
        ++Index;
      Start = Index + 1;
    }
  }
  if (Start < Size)
    Result.append(AText.mid(Start));
  return Result;
}

// The local date and time of day. Converting every time stamp to local time
// through the time-zone rules is slow, so each thread keeps the offset from
// UTC of the current minute (offsets change only at whole minutes).
struct TLocalNow
{
  QDate Date;
  int MillisecondOfDay;
};

TLocalNow LocalNow()
{
  constexpr qint64 cMinute = 60000;
  struct TCache
  {
    qint64 MinuteStart = std::numeric_limits<qint64>::min();
    qint64 OffsetMs = 0;
  };
  thread_local TCache Cache;

  const qint64 Now = QDateTime::currentMSecsSinceEpoch();
  const qint64 MinuteStart = (Now >= 0 ? Now / cMinute : (Now - cMinute + 1) / cMinute) * cMinute;
  if (MinuteStart != Cache.MinuteStart)
  {
    Cache.OffsetMs = static_cast<qint64>(QDateTime::fromMSecsSinceEpoch(MinuteStart).offsetFromUtc()) * 1000;
    Cache.MinuteStart = MinuteStart;
  }
  const qint64 Local = Now + Cache.OffsetMs;
  const qint64 Days = Local >= 0 ? Local / cMillisecondsPerDay : (Local - cMillisecondsPerDay + 1) / cMillisecondsPerDay;
  constexpr qint64 cJulianDayOfUnixEpoch = 2440588;
  return {QDate::fromJulianDay(cJulianDayOfUnixEpoch + Days), static_cast<int>(Local - Days * cMillisecondsPerDay)};
}

// What the time stamp takes from the user's locale: the abbreviated month
// names and the time separator. Read once per locale and thread, since
// reading them from the locale for every line would be slow.
struct TStampLocale
{
  QLocale Locale;
  QString Months[12];
  QString TimeSeparator;
};

// The separator between hours and minutes in the locale's time format
// (":" where the format has none that is plain punctuation).
QString TimeSeparatorOf(const QLocale& ALocale)
{
  const QString Format = ALocale.timeFormat(QLocale::ShortFormat);
  qsizetype Pos = 0;
  while (Pos < Format.size() && Format.at(Pos) != u'h' && Format.at(Pos) != u'H')
    ++Pos;
  while (Pos < Format.size() && (Format.at(Pos) == u'h' || Format.at(Pos) == u'H'))
    ++Pos;
  const qsizetype Start = Pos;
  while (Pos < Format.size() && Format.at(Pos) != u'm')
    ++Pos;
  const QString Separator = Format.mid(Start, Pos - Start);
  if (Separator.isEmpty() || Pos >= Format.size())
    return QStringLiteral(":");
  for (const QChar Char : Separator)
    if (Char.isLetterOrNumber() || Char.isSpace() || Char == u'\'')
      return QStringLiteral(":");
  return Separator;
}

const TStampLocale& StampLocale()
{
  thread_local std::unique_ptr<TStampLocale> Cache;
  const QLocale Current;
  if (!Cache || Cache->Locale != Current)
  {
    auto Fresh = std::make_unique<TStampLocale>();
    Fresh->Locale = Current;
    for (int Month = 1; Month <= 12; ++Month)
      Fresh->Months[Month - 1] = Current.standaloneMonthName(Month, QLocale::ShortFormat);
    Fresh->TimeSeparator = TimeSeparatorOf(Current);
    Cache = std::move(Fresh);
  }
  return *Cache;
}

// Holds the thread object's lock for a scope.
class TLockScope
{
public:
  explicit TLockScope(TCustomThread& AThread) : FThread(AThread) { FThread.Lock(); }
  ~TLockScope() { FThread.Unlock(); }
  TLockScope(const TLockScope&) = delete;
  TLockScope& operator=(const TLockScope&) = delete;

private:
  TCustomThread& FThread;
};

}  // namespace

// ---------------------------------------------------------------------------
// Instance side

TFileLogger::TFileLogger(TMessageProc AMessageProc)
  : FReceiverMode(static_cast<bool>(AMessageProc)), FMessageProc(std::move(AMessageProc))
{
  if (!FReceiverMode)
  {
    const QString Executable = TUtilities::ExecutableFileName();
    QString Folder;
    {
      std::lock_guard<std::mutex> Guard(Globals().FolderMutex);
      Folder = Globals().DefaultLogFolder;
    }
    if (Folder.isEmpty())
      Folder = QFileInfo(Executable).absolutePath() + QStringLiteral("/Log");
    if (!QDir().mkpath(Folder))
      throw EError(Format(QStringLiteral("Cannot create the log folder %s"), {Folder}));
    FLogFile = QDir(Folder).absolutePath() + u'/' + QFileInfo(Executable).completeBaseName() +
               QStringLiteral(".log");
  }
}

TFileLogger::~TFileLogger()
{
  // The worker must be gone before this object's members are.
  try
  {
    ThreadStop(true, INFINITE_WAIT);
  }
  catch (...)
  {
  }
}

int TFileLogger::Loglevel() const
{
  return FLogLevel.load(std::memory_order_relaxed);
}

void TFileLogger::SetLoglevel(int AValue)
{
  FLogLevel.store(AValue, std::memory_order_relaxed);
}

QString TFileLogger::LogFile() const
{
  TLockScope Scope(const_cast<TFileLogger&>(*this));
  return FLogFile;
}

void TFileLogger::SetLogFile(const QString& AValue)
{
  TLockScope Scope(*this);
  FLogFile = AValue;
}

QString TFileLogger::TimeStamp(const QDate& ADate, int AMillisecondOfDay)
{
  const TStampLocale& Locale = StampLocale();
  QString Stamp;
  Stamp.reserve(32);
  const auto Digits = [&Stamp](int AValue, int ACount)
  {
    char16_t Text[4];
    for (int Index = ACount - 1; Index >= 0; --Index)
    {
      Text[Index] = static_cast<char16_t>(u'0' + AValue % 10);
      AValue /= 10;
    }
    Stamp.append(QStringView(Text, ACount));
  };
  Digits(ADate.year(), 4);
  Stamp.append(u'-');
  Stamp.append(Locale.Months[ADate.month() - 1]);
  Stamp.append(u'-');
  Digits(ADate.day(), 2);
  Stamp.append(u' ');
  Digits(AMillisecondOfDay / 3600000, 2);
  Stamp.append(Locale.TimeSeparator);
  Digits(AMillisecondOfDay / 60000 % 60, 2);
  Stamp.append(Locale.TimeSeparator);
  Digits(AMillisecondOfDay / 1000 % 60, 2);
  Stamp.append(u'.');
  Digits(AMillisecondOfDay % 1000, 3);
  return Stamp;
}

QString TFileLogger::BuildLine(int ALevel, const QString& AValue)
{
  const TLocalNow Now = LocalNow();
  const QString Stamp = TimeStamp(Now.Date, Now.MillisecondOfDay);

  // " [0xTTTTTTTT]"
  char16_t Id[13] = {u' ', u'[', u'0', u'x'};
  quint32 Number = CurrentThreadNumber();
  for (int Index = 11; Index >= 4; --Index)
  {
    const unsigned Nibble = Number & 0xF;
    Id[Index] = static_cast<char16_t>(Nibble < 10 ? u'0' + Nibble : u'A' + (Nibble - 10));
    Number >>= 4;
  }
  Id[12] = u']';

  const QStringView Label = LevelLabel(ALevel);
  QString Line;
  Line.reserve(Stamp.size() + 13 + Label.size() + AValue.size());
  Line.append(Stamp);
  Line.append(QStringView(Id, 13));
  Line.append(Label);
  Line.append(AValue);
  return Line;
}

void TFileLogger::QueueLine(QString ALine)
{
  TLockScope Scope(*this);
  FLogMessageQueue.append(std::move(ALine));
  if (FLogEvent)
    FLogEvent->SetEvent();
}

void TFileLogger::WriteLine(int ALevel, const QString& AValue)
{
  if (Loglevel() < ALevel)
    return;
  QueueLine(BuildLine(ALevel, AValue));
}

void TFileLogger::WriteLineFmt(int ALevel, const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  if (Loglevel() < ALevel)
    return;
  QString Text;
  try
  {
    Text = Format(AValue, AArgs);
  }
  catch (const std::exception& E)
  {
    // A message that does not fit its arguments still says where it came from.
    Text = AValue + QStringLiteral(" [unformatted: ") + MessageOf(E) + u']';
  }
  QueueLine(BuildLine(ALevel, Text));
}

void TFileLogger::WriteFatalLine(const QString& AValue)
{
  WriteLine(1, AValue);
}

void TFileLogger::WriteErrorLine(const QString& AValue)
{
  WriteLine(2, AValue);
}

void TFileLogger::WriteWarnLine(const QString& AValue)
{
  WriteLine(3, AValue);
}

void TFileLogger::WriteInfoLine(const QString& AValue)
{
  WriteLine(4, AValue);
}

void TFileLogger::WriteDebugLine(const QString& AValue)
{
  WriteLine(5, AValue);
}

void TFileLogger::WriteFatalLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  WriteLineFmt(1, AValue, AArgs);
}

void TFileLogger::WriteErrorLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  WriteLineFmt(2, AValue, AArgs);
}

void TFileLogger::WriteWarnLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  WriteLineFmt(3, AValue, AArgs);
}

void TFileLogger::WriteInfoLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  WriteLineFmt(4, AValue, AArgs);
}

void TFileLogger::WriteDebugLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  WriteLineFmt(5, AValue, AArgs);
}

void TFileLogger::WriteDebugLines(const QStringList& AValue)
{
  if (Loglevel() < 5)
    return;
  TLockScope Scope(*this);
  for (const QString& Text : AValue)
    FLogMessageQueue.append(BuildLine(5, Text));
  if (FLogEvent)
    FLogEvent->SetEvent();
}

void TFileLogger::DoWithdrawMessageProc()
{
  std::lock_guard<std::recursive_mutex> Guard(FReceiverLock);
  FMessageProc = nullptr;
}

bool TFileLogger::DoBeforeStart(bool AValue)
{
  if (TCustomThread::DoBeforeStart(AValue))
  {
    TLockScope Scope(*this);
    // Shares its waits with ShouldFinish so that the worker can wait for both.
    FLogEvent = std::make_unique<TManualResetEvent>(FShouldFinishEvent.get());
  }
  return true;
}

bool TFileLogger::DoAfterStop()
{
  {
    TLockScope Scope(*this);
    FLogEvent.reset();
  }
  return TCustomThread::DoAfterStop();
}

bool TFileLogger::Execute()
{
  bool Result = true;
  const auto FlushReporting = [this, &Result]() noexcept {
    try
    {
      Flush();
      FFlushFailing = false;
      return;
    }
    catch (const std::exception& E)
    {
      Result = false;
      try
      {
        ReportFlushFailure(MessageOf(E));
      }
      catch (...)
      {
      }
    }
    catch (...)
    {
      Result = false;
      try
      {
        ReportFlushFailure(QStringLiteral("unknown error"));
      }
      catch (...)
      {
      }
    }
  };

  // The events live from before the thread starts until after it has ended.
  TManualResetEvent* const ShouldFinish = FShouldFinishEvent.get();
  TManualResetEvent* const LinesQueued = FLogEvent.get();
  while (!Terminated())
  {
    const int Signalled = TManualResetEvent::WaitForAny({ShouldFinish, LinesQueued}, INFINITE_WAIT);
    if (Signalled == 0)
      break;
    if (Signalled == 1)
    {
      LinesQueued->ResetEvent();
      FlushReporting();
    }
  }
  // The loop ends only on a stop request (Terminated, then ShouldFinish).
  try
  {
    WriteInfoLine(QStringLiteral("Queue Processor Received Should Finish Event"));
  }
  catch (...)
  {
  }
  FlushReporting();
  if (FFlushFailing && !FPendingReport.isEmpty())
    FlushReporting();  // one more try, so that the report of a failed last flush is not lost
  FFinishedEvent->SetEvent();
  return Result;
}

// The first failure of a series is reported, once: on standard error (the log
// may be what fails) and as a FATAL line that is kept aside and handed on at
// the head of the next flush that works. Further failures stay silent until a
// flush has succeeded. Nothing is queued for the report, so a log file that
// cannot be opened costs one attempt per batch of new lines and never keeps
// the worker busy by itself; the lines of a failed flush are dropped.
void TFileLogger::ReportFlushFailure(const QString& AMessage)
{
  if (FFlushFailing)
    return;
  FFlushFailing = true;
  const QString Text = Format(QStringLiteral("Exception In Log processing: %s"), {AMessage});
  ReportToStdErr(Text);
  if (Loglevel() >= 1)
    FPendingReport = BuildLine(1, Text);
}

void TFileLogger::Flush()
{
  QStringList Taken;
  QString LogFile;
  {
    TLockScope Scope(*this);
    Taken.swap(FLogMessageQueue);
    LogFile = FLogFile;
  }
  if (!FPendingReport.isEmpty())
    Taken.prepend(FPendingReport);
  if (FReceiverMode)
    HandToReceiver(Taken);
  else
    AppendToFile(LogFile, Taken);
  FPendingReport.clear();
}

void TFileLogger::HandToReceiver(const QStringList& ALines)
{
  // A copy of the receiver, so that a receiver withdrawing itself does not
  // destroy the function it is running in; it is called only while the
  // receiver has not been withdrawn.
  TMessageProc Receiver;
  {
    std::lock_guard<std::recursive_mutex> Guard(FReceiverLock);
    Receiver = FMessageProc;
  }
  for (const QString& Line : ALines)
  {
    std::lock_guard<std::recursive_mutex> Guard(FReceiverLock);
    if (!FMessageProc)
      return;  // withdrawn: the rest is dropped
    Receiver(Line);
  }
}

void TFileLogger::AppendToFile(const QString& ALogFile, const QStringList& ALines)
{
  std::lock_guard<std::mutex> Guard(FFileLock);
  RotateLogFile(ALogFile);

  QFile File(ALogFile);
  // The log can hold what a user typed: a new log file is readable by its owner alone.
  if (ALogFile.isEmpty() ||
      !File.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    throw EError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {ALogFile, File.errorString()}));

  QByteArray Buffer;
  qsizetype Size = 2;
  for (const QString& Line : ALines)
    Size += (Line.size() + 2) * 2;
  Buffer.reserve(Size);
  if (File.size() == 0)
    Buffer.append("\xFF\xFE", 2);
  for (const QString& Line : ALines)
    AppendUtf16Le(Buffer, Line);

  if (!Buffer.isEmpty() && (File.write(Buffer) != Buffer.size() || !File.flush()))
    throw EError(Format(QStringLiteral("Cannot write file \"%s\". %s"), {ALogFile, File.errorString()}));
  File.close();
}

void TFileLogger::RotateLogFile(const QString& ALogFile)
{
  if (ALogFile.isEmpty())
    return;
  const QFileInfo Info(ALogFile);
  const QString Folder = Info.absolutePath();
  if (!QFileInfo(Folder).isDir() || !Info.isFile())
    return;
  if (TUtilities::GetFileSize(ALogFile) < LOG_FILE_ROTATE_SIZE)
    return;

  const QDateTime Now = QDateTime::currentDateTime();
  DeleteOldLogFiles(ALogFile, Now);

  // Two rotations within one second give the same name; the later replaces the earlier.
  const QString Rotated = Folder + u'/' + Info.completeBaseName() +
                          QLocale::c().toString(Now, QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".log");
  std::error_code Error;
  std::filesystem::rename(ToPath(ALogFile), ToPath(Rotated), Error);
  // A failed move is ignored: the flush then appends to the existing file.
}

void TFileLogger::DeleteOldLogFiles(const QString& ALogFile, const QDateTime& ANow)
{
  const QFileInfo Info(ALogFile);
  const QDir Folder(Info.absolutePath());
  // Only this log's own files: its current file and its rotated copies.
  const QRegularExpression OwnFile(QStringLiteral("^") + QRegularExpression::escape(Info.completeBaseName()) +
                                   QStringLiteral("(\\d{14})?\\.log$"));
  // Today's midnight as a day count; creation times come as day counts too.
  const double Today = static_cast<double>(QDate(1899, 12, 30).daysTo(ANow.date()));

  const QStringList Names =
    Folder.entryList({QStringLiteral("*.log")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
  for (const QString& Name : Names)
  {
    if (!OwnFile.match(Name).hasMatch())
      continue;
    const QString Path = Folder.filePath(Name);
    const TDateTime Created = TUtilities::GetFileCreationTime(Path);
    const qint64 Distance = qRound64(std::abs(Today - Created) * static_cast<double>(cMillisecondsPerDay));
    if (Distance / cMillisecondsPerDay > cRetentionDays)
      QFile::remove(Path);  // a failed delete is ignored
  }
}

QStringList TFileLogger::GetCurrentLogContents()
{
  const QString Path = LogFile();
  QByteArray Data;
  {
    std::lock_guard<std::mutex> Guard(FFileLock);
    QFile File(Path);
    if (Path.isEmpty() || !File.open(QIODevice::ReadOnly))
      throw EError(Format(QStringLiteral("Cannot open file \"%s\". %s"),
                          {Path, Path.isEmpty() ? QStringLiteral("There is no log file") : File.errorString()}));
    Data = File.readAll();
  }
  const auto Encoding = QStringConverter::encodingForData(Data);
  QStringDecoder Decoder(Encoding.value_or(QStringConverter::Utf8));
  const QString Text = Decoder.decode(Data);
  return SplitLines(Text);
}

// ---------------------------------------------------------------------------
// Class side

std::shared_ptr<TFileLogger> TFileLogger::GetLogger()
{
  std::lock_guard<std::mutex> Guard(Globals().LoggerMutex);
  if (!Globals().Logger)
  {
    auto Logger = std::make_shared<TFileLogger>(TMessageProc());
    Logger->ThreadStart(false, INFINITE_WAIT);
    Globals().Logger = std::move(Logger);
  }
  return Globals().Logger;
}

std::shared_ptr<TFileLogger> TFileLogger::ExistingLogger()
{
  std::lock_guard<std::mutex> Guard(Globals().LoggerMutex);
  return Globals().Logger;
}

#define CORVANTIS_LOG_CALL(ACall)                                                                                    \
  try                                                                                                                \
  {                                                                                                                  \
    GetLogger()->ACall;                                                                                              \
  }                                                                                                                  \
  catch (const std::exception& E)                                                                                    \
  {                                                                                                                  \
    ReportCreateFailure(MessageOf(E));                                                                               \
  }                                                                                                                  \
  catch (...)                                                                                                        \
  {                                                                                                                  \
  }

void TFileLogger::Fatal(const QString& AValue)
{
  CORVANTIS_LOG_CALL(WriteFatalLine(AValue))
}

void TFileLogger::Fatal(const QStringList& AValue)
{
  CORVANTIS_LOG_CALL(WriteDebugLines(AValue))
}

void TFileLogger::Fatal(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  CORVANTIS_LOG_CALL(WriteFatalLineFmt(AValue, AArgs))
}

void TFileLogger::Error(const QString& AValue)
{
  CORVANTIS_LOG_CALL(WriteErrorLine(AValue))
}

void TFileLogger::Error(const QStringList& AValue)
{
  CORVANTIS_LOG_CALL(WriteDebugLines(AValue))
}

void TFileLogger::Error(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  CORVANTIS_LOG_CALL(WriteErrorLineFmt(AValue, AArgs))
}

void TFileLogger::Warn(const QString& AValue)
{
  CORVANTIS_LOG_CALL(WriteWarnLine(AValue))
}

void TFileLogger::Warn(const QStringList& AValue)
{
  CORVANTIS_LOG_CALL(WriteDebugLines(AValue))
}

void TFileLogger::Warn(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  CORVANTIS_LOG_CALL(WriteWarnLineFmt(AValue, AArgs))
}

void TFileLogger::Info(const QString& AValue)
{
  CORVANTIS_LOG_CALL(WriteInfoLine(AValue))
}

void TFileLogger::Info(const QStringList& AValue)
{
  CORVANTIS_LOG_CALL(WriteDebugLines(AValue))
}

void TFileLogger::Info(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  CORVANTIS_LOG_CALL(WriteInfoLineFmt(AValue, AArgs))
}

void TFileLogger::Debug(const QString& AValue)
{
  CORVANTIS_LOG_CALL(WriteDebugLine(AValue))
}

void TFileLogger::Debug(const QStringList& AValue)
{
  CORVANTIS_LOG_CALL(WriteDebugLines(AValue))
}

void TFileLogger::Debug(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  CORVANTIS_LOG_CALL(WriteDebugLineFmt(AValue, AArgs))
}

#undef CORVANTIS_LOG_CALL

void TFileLogger::SetFileLogLevel(int AValue, TMessageProc AMessageProc)
{
  try
  {
    std::lock_guard<std::mutex> Guard(Globals().LoggerMutex);
    if (Globals().Logger)
    {
      Globals().Logger->SetLoglevel(AValue);
      return;
    }
    auto Logger = std::make_shared<TFileLogger>(std::move(AMessageProc));
    Logger->SetLoglevel(AValue);
    Logger->ThreadStart(false, INFINITE_WAIT);
    Globals().Logger = std::move(Logger);
  }
  catch (const std::exception& E)
  {
    ReportCreateFailure(MessageOf(E));
  }
  catch (...)
  {
  }
}

QString TFileLogger::LogLevelString()
{
  try
  {
    const int Level = GetLogger()->Loglevel();
    return (Level >= 0 && Level <= 5) ? LogLevelToString(Level) : QStringLiteral("UNKNOWN");
  }
  catch (...)
  {
    return QStringLiteral("UNKNOWN");
  }
}

QString TFileLogger::LogLevelToString(int ALogLevel)
{
  switch (ALogLevel)
  {
    case 0:
      return QStringLiteral("LOG_NONE");
    case 1:
      return QStringLiteral("LOG_FATAL");
    case 2:
      return QStringLiteral("LOG_ERROR");
    case 3:
      return QStringLiteral("LOG_WARN");
    case 4:
      return QStringLiteral("LOG_INFO");
    case 5:
      return QStringLiteral("LOG_DEBUG");
    default:
      return QStringLiteral("INVALID");
  }
}

int TFileLogger::CurrentLogLevel()
{
  const auto Logger = ExistingLogger();
  return Logger ? Logger->Loglevel() : 0;
}

QString TFileLogger::CurrentLogFile()
{
  const auto Logger = ExistingLogger();
  return Logger ? Logger->LogFile() : QString();
}

QStringList TFileLogger::CurrentLogFileContents()
{
  const auto Logger = ExistingLogger();
  if (!Logger)
    throw EError(QStringLiteral("Cannot open file \"\". There is no log file"));
  return Logger->GetCurrentLogContents();
}

void TFileLogger::CloseLog()
{
  try
  {
    {
      // The logger's own thread (a receiver) cannot wait for itself to end.
      const auto Logger = ExistingLogger();
      if (!Logger || Logger->FThreadId == std::this_thread::get_id())
        return;
    }
    std::lock_guard<std::mutex> Close(Globals().CloseMutex);
    auto Logger = ExistingLogger();
    if (!Logger)
      return;
    // The logger stays the singleton while it stops, so that a line logged
    // meanwhile goes to it rather than creating a second logger.
    Logger->ThreadStop(true, INFINITE_WAIT);
    {
      std::lock_guard<std::mutex> Guard(Globals().LoggerMutex);
      if (Globals().Logger == Logger)
        Globals().Logger.reset();
    }
  }
  catch (...)
  {
  }
}

void TFileLogger::WithdrawMessageProc()
{
  if (const auto Logger = ExistingLogger())
    Logger->DoWithdrawMessageProc();
}

void TFileLogger::SetDefaultLogFolder(const QString& AFolder)
{
  std::lock_guard<std::mutex> Guard(Globals().FolderMutex);
  Globals().DefaultLogFolder = AFolder;
}

// ---------------------------------------------------------------------------

void LogError(const QString& AValue)
{
  TFileLogger::Error(AValue);
}

void LogInfo(const QString& AValue)
{
  TFileLogger::Info(AValue);
}

void LogDebug(const QString& AValue)
{
  TFileLogger::Debug(AValue);
}

void LogErrorFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  TFileLogger::Error(AValue, AArgs);
}

void LogDebugFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs)
{
  TFileLogger::Debug(AValue, AArgs);
}
