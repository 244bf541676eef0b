/*
 * Checks the logger from the log call to the delivered line: callers queue lines, and a worker
 * thread hands them to a receiver or writes them to a UTF-16 file. Some tests start and stop a
 * TTestLogger of their own; others use the shared logger behind the static TFileLogger calls,
 * which the first log or SetFileLogLevel call creates and CloseLog ends. That logger and the
 * default folder are process-wide, so the fixture resets both around each test. Results are mostly
 * read after a waited stop or CloseLog, because these drain the queue; a test that looks earlier
 * polls with WaitUntil.
 */
#include "Common/FileLogger.h"

#include "Common/Exceptions.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <ostream>
#include <pthread.h>
#include <thread>
#include <vector>

// Readable QString values in test failures.
static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}

namespace
{

// The worker's closing line when it is told to stop. It is logged as INFO, so it ends the output
// from level 4 upwards and is missing below that.
const QString cShouldFinishLine = QStringLiteral("Queue Processor Received Should Finish Event");

// Reaches the logger's protected helpers and its worker thread.
class TTestLogger : public TFileLogger
{
public:
  using TFileLogger::BuildLine;
  using TFileLogger::TimeStamp;
  using TFileLogger::DeleteOldLogFiles;
  using TFileLogger::TFileLogger;

  // CPU time the worker thread has used so far, in milliseconds.
  double WorkerCpuMilliseconds()
  {
    clockid_t Clock;
    // Asks for the CPU clock of the worker, not of the calling thread. The -1 on failure cannot be
    // a real time, and the caller rules it out before measuring.
    if (pthread_getcpuclockid(FThread.native_handle(), &Clock) != 0)
      return -1;
    timespec Time{};
    clock_gettime(Clock, &Time);
    // Seconds and nanoseconds are joined as milliseconds: 1 s and 500000000 ns give 1500.0.
    return static_cast<double>(Time.tv_sec) * 1000.0 + static_cast<double>(Time.tv_nsec) / 1e6;
  }
};

// Collects the lines a receiver is given.
class TCollector
{
public:
  // The returned function keeps a pointer to this collector, so the collector must outlive any
  // logger that may still call it. The lock is needed because lines arrive on the worker thread.
  TMessageProc Proc()
  {
    return [this](const QString& AValue) {
      std::lock_guard<std::mutex> Guard(FMutex);
      FLines.append(AValue);
    };
  }
  // Hands out a copy made under the lock, so a reader never shares the list with the worker.
  QStringList Lines() const
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    return FLines;
  }

private:
  mutable std::mutex FMutex;
  QStringList FLines;
};

// The text after the level label.
QString TextOf(const QString& ALine)
{
  // The stamp takes 24 characters, a space 1 and the bracketed thread id 12, so the label begins
  // at index 37. For " WARN  - " the dash group is found at 43 and the text starts at 46. Only the
  // first match counts, so a " - " inside the text stays in it.
  const qsizetype Dash = ALine.indexOf(QStringLiteral(" - "), 37);
  return Dash < 0 ? QString() : ALine.mid(Dash + 3);
}

QStringList TextsOf(const QStringList& ALines)
{
  QStringList Result;
  for (const QString& Line : ALines)
    Result.append(TextOf(Line));
  return Result;
}

QByteArray ReadBytes(const QString& APath)
{
  // A file that cannot be opened gives an empty array, the same as an empty file, so callers check
  // the size before they index.
  QFile File(APath);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Waits (bounded) until ACondition holds.
template <typename TCondition>
bool WaitUntil(TCondition ACondition, int AMilliseconds = 5000)
{
  // The steady clock keeps the limit right even if the system time is changed during the wait.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
  // The condition is tested before the deadline, so one that already holds returns at once without
  // sleeping.
  while (!ACondition())
  {
    if (std::chrono::steady_clock::now() > Deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Writes a log file of exactly ASize bytes: the BOM, then ASCII text as UTF-16LE.
void WriteLogFileOfSize(const QString& APath, qint64 ASize)
{
  // ASSERT macros return from the function they stand in, which is why this helper is void.
  QFile File(APath);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The length is passed explicitly, and the same two bytes are taken off ASize below. ASize must
  // therefore be at least 2; only the total size matters to the rotation test.
  QByteArray Data("\xFF\xFE", 2);
  Data.append(QByteArray(ASize - 2, 'a'));
  ASSERT_EQ(File.write(Data), ASize);
}

// Each test gets a new fixture object and with it an empty folder of its own.
class FileLogger : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FFolder.isValid());
    // Any logger left from before is closed first, so the next one created picks up the new
    // folder.
    TFileLogger::CloseLog();
    TFileLogger::SetDefaultLogFolder(FFolder.path());
  }
  void TearDown() override
  {
    // Runs before FFolder is destroyed, which deletes the folder, so no worker still has a log
    // file open in it.
    TFileLogger::CloseLog();
    TFileLogger::SetDefaultLogFolder(QString());
  }
  QString Path(const QString& AName) const { return FFolder.filePath(AName); }

  QTemporaryDir FFolder;
};

}  // namespace

TEST_F(FileLogger, LineFormatCarriesStampThreadIdAndLabel)
{
  // Declared outside the logger's block so that it outlives the worker that calls into it.
  TCollector Collector;
  quint32 OtherThread = 0;
  {
    TTestLogger Logger(Collector.Proc());
    Logger.SetLoglevel(5);
    ASSERT_TRUE(Logger.ThreadStart(false, INFINITE_WAIT));
    Logger.WriteFatalLine(QStringLiteral("f"));
    Logger.WriteErrorLine(QStringLiteral("Invalid Filter"));
    Logger.WriteWarnLine(QStringLiteral("w"));
    Logger.WriteInfoLine(QStringLiteral("i"));
    Logger.WriteDebugLine(QStringLiteral("d"));
    std::thread Other([&] {
      OtherThread = CurrentThreadNumber();
      Logger.WriteErrorLine(QStringLiteral("from another thread"));
    });
    // Joining before the stop fixes the order: the other thread's line is the sixth and the
    // closing line the seventh.
    Other.join();
    Logger.ThreadStop(true, INFINITE_WAIT);
  }

  const QStringList Lines = Collector.Lines();
  ASSERT_EQ(Lines.size(), 7);
  // Group 1 is the stamp, 3 the thread id, 4 the label and 5 the text; group 2 only holds the
  // month. WARN and INFO carry an extra space so that all labels have the same width.
  const QRegularExpression Shape(QStringLiteral(
    "^(\\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}) "
    "\\[0x([0-9A-F]{8})\\]( FATAL - | ERROR - | WARN  - | INFO  - | DEBUG - )(.*)$"));
  const QStringList Labels = {QStringLiteral(" FATAL - "), QStringLiteral(" ERROR - "), QStringLiteral(" WARN  - "),
                              QStringLiteral(" INFO  - "), QStringLiteral(" DEBUG - "), QStringLiteral(" ERROR - "),
                              QStringLiteral(" INFO  - ")};
  const QStringList Texts = {QStringLiteral("f"), QStringLiteral("Invalid Filter"), QStringLiteral("w"),
                             QStringLiteral("i"), QStringLiteral("d"), QStringLiteral("from another thread"),
                             cShouldFinishLine};
  // Builds the id as the logger prints it: eight hexadecimal digits, zero-filled and in upper
  // case, so 0x1a2b becomes 00001A2B.
  const QString Mine = QStringLiteral("%1").arg(CurrentThreadNumber(), 8, 16, QLatin1Char('0')).toUpper();
  const QString Others = QStringLiteral("%1").arg(OtherThread, 8, 16, QLatin1Char('0')).toUpper();
  for (int Index = 0; Index < Lines.size(); ++Index)
  {
    const QRegularExpressionMatch Match = Shape.match(Lines[Index]);
    ASSERT_TRUE(Match.hasMatch()) << Lines[Index].toStdString();
    EXPECT_FALSE(Lines[Index].endsWith(u'\n') || Lines[Index].endsWith(u'\r'));
    EXPECT_EQ(Match.captured(4), Labels[Index]);
    EXPECT_EQ(Match.captured(5), Texts[Index]);
    const QDateTime Stamp = QLocale::c().toDateTime(Match.captured(1), QStringLiteral("yyyy-MMM-dd hh:mm:ss.zzz"));
    ASSERT_TRUE(Stamp.isValid()) << Match.captured(1).toStdString();
    EXPECT_LT(std::abs(Stamp.secsTo(QDateTime::currentDateTime())), 120);
    if (Index < 5)
    {
      EXPECT_EQ(Match.captured(3), Mine);
    }
  }
  EXPECT_EQ(Shape.match(Lines[5]).captured(3), Others);
  EXPECT_NE(Mine, Others);
}

// The time stamp takes the month abbreviation and the time separator from
// the user's locale; in an English locale it reads as the C locale's.
TEST_F(FileLogger, TimeStampFollowsTheLocale)
{
  const struct
  {
    QLocale Locale;
    const char* Expected;  // 4 December 2022, 09:05:07.042
  } Cases[] = {
    {QLocale::c(), "2022-Dec-04 09:05:07.042"},
    {QLocale(QLocale::English, QLocale::UnitedStates), "2022-Dec-04 09:05:07.042"},
    {QLocale(QLocale::German, QLocale::Germany), "2022-Dez-04 09:05:07.042"},
    {QLocale(QLocale::Finnish, QLocale::Finland), "2022-joulu-04 09.05.07.042"},
  };
  // A default-constructed QLocale copies the current default, which is put back at the end.
  const QLocale Before;
  for (const auto& Case : Cases)
  {
    QLocale::setDefault(Case.Locale);
    // The time is given in milliseconds since midnight: 9 h 5 min is 545 min, with 7 s that makes
    // 32707 s, and with 42 ms it is 32707042.
    EXPECT_EQ(TTestLogger::TimeStamp(QDate(2022, 12, 4), ((9 * 60 + 5) * 60 + 7) * 1000 + 42),
              QString::fromUtf8(Case.Expected))
      << Case.Locale.name().toStdString();
  }
  // The default locale is process-wide and would leak into later tests. The loop uses EXPECT, not
  // ASSERT, so that a mismatch cannot skip this line.
  QLocale::setDefault(Before);
}

// An empty list at level 5 queues nothing but still wakes the worker, whose
// flush in file mode opens the log file: a new one holds only the BOM.
TEST_F(FileLogger, EmptyListAtLevel5StillOpensTheLogFile)
{
  const QString LogFile = Path(QStringLiteral("woken.log"));
  // An empty receiver selects file mode. The braces matter: with parentheses this would declare a
  // function.
  TTestLogger Logger{TMessageProc()};
  Logger.SetLogFile(LogFile);
  Logger.SetLoglevel(5);
  ASSERT_TRUE(Logger.ThreadStart(false, INFINITE_WAIT));
  Logger.WriteDebugLines(QStringList());
  // The file is written on the worker thread, so the test polls until the two BOM bytes are there.
  EXPECT_TRUE(WaitUntil([&] { return QFileInfo(LogFile).size() >= 2; }));
  EXPECT_EQ(ReadBytes(LogFile), QByteArray("\xFF\xFE", 2));
  Logger.ThreadStop(true, INFINITE_WAIT);
}

TEST_F(FileLogger, LevelDecidesWhichLinesAreQueued)
{
  // At each logger level: which of Fatal, Error, Warn, Info, Debug (text and
  // format overloads), the plain procedures and the list overloads pass.
  for (int Level = -1; Level <= 6; ++Level)
  {
    TCollector Collector;
    // CloseLog at the end of the previous round removed the logger, so this call creates a new one
    // with this round's receiver. Levels -1 and 6 lie outside the named range: -1 lets nothing
    // through, 6 as much as 5.
    TFileLogger::SetFileLogLevel(Level, Collector.Proc());
    TFileLogger::Fatal(QStringLiteral("Fatal"));
    TFileLogger::Error(QStringLiteral("Error"));
    TFileLogger::Warn(QStringLiteral("Warn"));
    TFileLogger::Info(QStringLiteral("Info"));
    TFileLogger::Debug(QStringLiteral("Debug"));
    TFileLogger::Fatal(QStringLiteral("Fatal %d"), {1});
    TFileLogger::Error(QStringLiteral("Error %d"), {2});
    TFileLogger::Warn(QStringLiteral("Warn %d"), {3});
    TFileLogger::Info(QStringLiteral("Info %d"), {4});
    TFileLogger::Debug(QStringLiteral("Debug %d"), {5});
    LogError(QStringLiteral("LogError"));
    LogInfo(QStringLiteral("LogInfo"));
    LogDebug(QStringLiteral("LogDebug"));
    LogErrorFmt(QStringLiteral("LogErrorFmt %s"), {"x"});
    LogDebugFmt(QStringLiteral("LogDebugFmt %s"), {"y"});
    // The list overloads write at DEBUG whatever their name says, so even this Fatal list needs
    // level 5. The empty list further down adds no line.
    TFileLogger::Fatal(QStringList{QStringLiteral("list a"), QStringLiteral("list b")});
    TFileLogger::Info(QStringList{QStringLiteral("list c")});
    TFileLogger::Debug(QStringList{});
    TFileLogger::CloseLog();

    QStringList Expected;
    // Appends the texts whose threshold the level reaches, in the order of the calls above. Level
    // 3 gives eight lines: Fatal, Error, Warn, their three formatted forms, LogError and
    // LogErrorFmt.
    const auto Add = [&](int AThreshold, std::initializer_list<const char*> ATexts) {
      if (Level >= AThreshold)
        for (const char* Text : ATexts)
          Expected.append(QString::fromUtf8(Text));
    };
    Add(1, {"Fatal"});
    Add(2, {"Error"});
    Add(3, {"Warn"});
    Add(4, {"Info"});
    Add(5, {"Debug"});
    Add(1, {"Fatal 1"});
    Add(2, {"Error 2"});
    Add(3, {"Warn 3"});
    Add(4, {"Info 4"});
    Add(5, {"Debug 5"});
    Add(2, {"LogError"});
    Add(4, {"LogInfo"});
    Add(5, {"LogDebug"});
    Add(2, {"LogErrorFmt x"});
    Add(5, {"LogDebugFmt y"});
    Add(5, {"list a", "list b", "list c"});
    Add(4, {"Queue Processor Received Should Finish Event"});
    const QStringList Lines = Collector.Lines();
    EXPECT_EQ(TextsOf(Lines), Expected) << "level " << Level;
    for (const QString& Line : Lines)
    {
      // Only the list texts contain "list ", so this checks the label of exactly those lines.
      if (Line.contains(QStringLiteral("list ")))
      {
        EXPECT_TRUE(Line.contains(QStringLiteral(" DEBUG - "))) << Line.toStdString();
      }
    }
  }
}

TEST_F(FileLogger, LevelNames)
{
  const struct
  {
    int Level;
    const char* Name;
  } Names[] = {{0, "LOG_NONE"}, {1, "LOG_FATAL"}, {2, "LOG_ERROR"}, {3, "LOG_WARN"},
               {4, "LOG_INFO"}, {5, "LOG_DEBUG"}, {6, "INVALID"},   {-1, "INVALID"}};
  for (const auto& Entry : Names)
    EXPECT_EQ(TFileLogger::LogLevelToString(Entry.Level), QString::fromUtf8(Entry.Name));

  EXPECT_EQ(TFileLogger::CurrentLogFile(), QString());  // asks, creates nothing
  EXPECT_EQ(TFileLogger::CurrentLogLevel(), 0);
  // Without a logger there is no log file to read, and this is reported by an exception instead of
  // an empty result.
  EXPECT_THROW(TFileLogger::CurrentLogFileContents(), EError);

  // A first plain log call makes a file-mode logger at level 0 that logs nothing.
  LogError(QStringLiteral("not written"));
  EXPECT_EQ(TFileLogger::LogLevelString(), QStringLiteral("LOG_NONE"));
  EXPECT_TRUE(QFileInfo(FFolder.path()).isDir());
  EXPECT_EQ(QFileInfo(TFileLogger::CurrentLogFile()).absolutePath(), QFileInfo(FFolder.path()).absoluteFilePath());
  EXPECT_TRUE(TFileLogger::CurrentLogFile().endsWith(QStringLiteral(".log")));
  // The logger already exists, so only its level changes here.
  TFileLogger::SetFileLogLevel(6, TMessageProc());
  // The current level reads UNKNOWN when out of range, while LogLevelToString gives INVALID for
  // the same number.
  EXPECT_EQ(TFileLogger::LogLevelString(), QStringLiteral("UNKNOWN"));
  EXPECT_EQ(TFileLogger::CurrentLogLevel(), 6);
}

TEST_F(FileLogger, FirstCallFixesTheMode)
{
  // Created in file mode by a plain call: a receiver given later is ignored
  // and the lines go to the file once the level is raised.
  LogError(QStringLiteral("dropped at level 0"));
  TCollector Collector;
  TFileLogger::SetFileLogLevel(5, Collector.Proc());
  LogError(QStringLiteral("to the file"));
  // Asked before CloseLog, because afterwards the name is empty; the bytes are read after it, when
  // the queue has been written.
  const QString LogFile = TFileLogger::CurrentLogFile();
  TFileLogger::CloseLog();
  EXPECT_TRUE(Collector.Lines().isEmpty());
  const QByteArray Bytes = ReadBytes(LogFile);
  // The two BOM bytes are cut off before decoding.
  const QString Text = QStringDecoder(QStringConverter::Utf16LE).decode(Bytes.mid(2));
  EXPECT_TRUE(Text.contains(QStringLiteral(" ERROR - to the file\r\n")));
  EXPECT_FALSE(Text.contains(QStringLiteral("dropped")));

  // In receiver mode there is no file to read.
  TFileLogger::SetFileLogLevel(5, Collector.Proc());
  // The close above removed the file-mode logger, so the mode was chosen anew and this time the
  // receiver was accepted.
  EXPECT_EQ(TFileLogger::CurrentLogFile(), QString());
  EXPECT_THROW(TFileLogger::CurrentLogFileContents(), EError);
  TFileLogger::CloseLog();  // before the collector goes
}

TEST_F(FileLogger, FileIsUtf16LittleEndianWithOneBomAndCrLf)
{
  const QString LogFile = Path(QStringLiteral("app.log"));
  const QString Unicode = QStringLiteral(u"Grüße ✓ \U0001F600");
  // The second session reopens the file the first one left, which shows that lines are appended
  // and that no second BOM is written.
  for (int Session = 0; Session < 2; ++Session)
  {
    TTestLogger Logger{TMessageProc()};
    Logger.SetLogFile(LogFile);
    Logger.SetLoglevel(5);
    ASSERT_TRUE(Logger.ThreadStart(false, INFINITE_WAIT));
    Logger.WriteErrorLine(Unicode);
    Logger.WriteDebugLines({QStringLiteral("one"), QStringLiteral("two")});
    Logger.ThreadStop(true, INFINITE_WAIT);
    if (Session == 1)
    {
      // Read after the waited stop, so the file is complete: two sessions of four lines each, the
      // last being the worker's closing line.
      const QStringList Contents = Logger.GetCurrentLogContents();
      EXPECT_EQ(TextsOf(Contents), (QStringList{Unicode, QStringLiteral("one"), QStringLiteral("two"), cShouldFinishLine,
                                                Unicode, QStringLiteral("one"), QStringLiteral("two"),
                                                cShouldFinishLine}));
    }
  }

  const QByteArray Bytes = ReadBytes(LogFile);
  ASSERT_GE(Bytes.size(), 2);
  EXPECT_EQ(static_cast<unsigned char>(Bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(Bytes[1]), 0xFE);
  ASSERT_EQ(Bytes.size() % 2, 0);
  const QString Text = QStringDecoder(QStringConverter::Utf16LE).decode(Bytes.mid(2));
  EXPECT_FALSE(Text.contains(QChar(0xFEFF)));  // no second BOM
  EXPECT_TRUE(Text.endsWith(QStringLiteral("\r\n")));
  // Eight CR LF pairs and, in the next check, eight LF characters in all: together they rule out a
  // bare LF.
  EXPECT_EQ(Text.count(QStringLiteral("\r\n")), 8);
  EXPECT_EQ(Text.count(u'\n'), 8);  // every line end is CR LF
  EXPECT_EQ(Text.count(Unicode), 2);
  // The log can hold what a user typed: readable by its owner alone.
  EXPECT_EQ(QFile::permissions(LogFile) & ~(QFile::ReadUser | QFile::WriteUser),
            QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(FileLogger, RotatesAtExactly2MiB)
{
  const QString LogFile = Path(QStringLiteral("app.log"));
  // A file moved aside keeps the base name and gets 14 digits before the extension, as in
  // app20200101120000.log.
  const QRegularExpression RotatedName(QStringLiteral("^app\\d{14}\\.log$"));
  // Lists the folder again on each call, so it shows the state at that moment.
  const auto RotatedFiles = [&] {
    QStringList Result;
    for (const QString& Name : QDir(FFolder.path()).entryList(QDir::Files))
      if (RotatedName.match(Name).hasMatch())
        Result.append(Name);
    return Result;
  };

  // One byte short: the line is appended to the file.
  WriteLogFileOfSize(LogFile, LOG_FILE_ROTATE_SIZE - 1);
  {
    TTestLogger Logger{TMessageProc()};
    Logger.SetLogFile(LogFile);
    // Level 2 keeps the worker's INFO closing line out of the file, so only the ERROR line is
    // added.
    Logger.SetLoglevel(2);
    ASSERT_TRUE(Logger.ThreadStart(false, INFINITE_WAIT));
    Logger.WriteErrorLine(QStringLiteral("appended"));
    // The growth proves that the line has been written; only then does the missing rotated file
    // mean anything.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(LogFile).size() > LOG_FILE_ROTATE_SIZE - 1; }));
    EXPECT_TRUE(RotatedFiles().isEmpty());
    Logger.ThreadStop(true, INFINITE_WAIT);
  }

  // Exactly 2 MiB: moved aside whole, and the line starts a new file.
  for (const QString& Name : RotatedFiles())
    QFile::remove(Path(Name));
  // One byte more than before is enough: the limit itself already counts as full.
  WriteLogFileOfSize(LogFile, LOG_FILE_ROTATE_SIZE);
  {
    TTestLogger Logger{TMessageProc()};
    Logger.SetLogFile(LogFile);
    Logger.SetLoglevel(2);
    ASSERT_TRUE(Logger.ThreadStart(false, INFINITE_WAIT));
    Logger.WriteErrorLine(QStringLiteral("new file"));
    Logger.ThreadStop(true, INFINITE_WAIT);
  }
  const QStringList Rotated = RotatedFiles();
  ASSERT_EQ(Rotated.size(), 1);
  // The unchanged size shows that the new line did not go into the old file before the move.
  EXPECT_EQ(QFileInfo(Path(Rotated.first())).size(), LOG_FILE_ROTATE_SIZE);
  const QByteArray Bytes = ReadBytes(LogFile);
  ASSERT_GT(Bytes.size(), 2);
  EXPECT_EQ(Bytes.left(2), QByteArray("\xFF\xFE", 2));
  const QString Text = QStringDecoder(QStringConverter::Utf16LE).decode(Bytes.mid(2));
  EXPECT_TRUE(Text.endsWith(QStringLiteral(" ERROR - new file\r\n"))) << Text.toStdString();
}

TEST_F(FileLogger, RetentionDeletesOnlyItsOwnOldFiles)
{
  // Own names are the log file itself and its base name with 14 digits.
  const QStringList Own = {QStringLiteral("app.log"), QStringLiteral("app20200101120000.log")};
  // Near misses: a longer base name, a suffix that is not digits, an own name with something in
  // front, too few digits and a difference in case only. APP.LOG and app.log must be two files
  // here, so this needs a case-sensitive file system.
  const QStringList Foreign = {QStringLiteral("other.log"), QStringLiteral("app-old.log"),
                               QStringLiteral("otherapp20200101120000.log"), QStringLiteral("app2020.log"),
                               QStringLiteral("notes.txt"), QStringLiteral("APP.LOG")};
  for (const QString& Name : Own + Foreign)
  {
    QFile File(Path(Name));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("x");
  }
  const QString LogFile = Path(QStringLiteral("app.log"));
  // The files are new, so age is simulated by passing a later current time to DeleteOldLogFiles.
  const QDateTime Now = QDateTime::currentDateTime();

  // Seven days and some hours before that day's midnight: kept.
  TTestLogger::DeleteOldLogFiles(LogFile, Now.addDays(7));
  // All eight files, two own and six foreign, are still there.
  EXPECT_EQ(QDir(FFolder.path()).entryList(QDir::Files).size(), Own.size() + Foreign.size());

  // Eight whole days and more: the logger's own files go, nothing else.
  TTestLogger::DeleteOldLogFiles(LogFile, Now.addDays(9));
  for (const QString& Name : Own)
    EXPECT_FALSE(QFileInfo::exists(Path(Name))) << Name.toStdString();
  for (const QString& Name : Foreign)
    EXPECT_TRUE(QFileInfo::exists(Path(Name))) << Name.toStdString();
}

TEST_F(FileLogger, UnopenableLogFileDoesNotKeepTheWorkerBusy)
{
  TTestLogger Logger{TMessageProc()};
  Logger.SetLogFile(FFolder.path());  // a folder cannot be opened as the log file
  Logger.SetLoglevel(5);
  ASSERT_TRUE(Logger.ThreadStart(true, INFINITE_WAIT));
  Logger.WriteErrorLine(QStringLiteral("lost"));
  // Gives the worker time to meet the failure before the first measurement, so that only its
  // behaviour afterwards is counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  const double Before = Logger.WorkerCpuMilliseconds();
  ASSERT_GE(Before, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double Used = Logger.WorkerCpuMilliseconds() - Before;
  // A worker that retried in a loop would use close to the whole 300 ms, while one that sleeps
  // uses almost none. The limit of 50 ms leaves room for slow machines.
  EXPECT_LT(Used, 50.0) << "the worker kept retrying";

  // Once the file can be written again, the failure report comes first.
  const QString LogFile = Path(QStringLiteral("app.log"));
  // The path is changed while the worker runs; the next line wakes it and goes to the new file.
  Logger.SetLogFile(LogFile);
  Logger.WriteErrorLine(QStringLiteral("back"));
  Logger.ThreadStop(true, INFINITE_WAIT);
  const QStringList Lines = Logger.GetCurrentLogContents();
  // The three lines are the failure report, "back" and the closing line. "lost" was taken from the
  // queue by the failed attempt and is not written later.
  ASSERT_EQ(Lines.size(), 3) << Lines.join(u'\n').toStdString();
  EXPECT_TRUE(Lines[0].contains(QStringLiteral(" FATAL - Exception In Log processing: Cannot open file")));
  EXPECT_TRUE(Lines[1].endsWith(QStringLiteral(" ERROR - back")));
  EXPECT_FALSE(Lines.join(u'\n').contains(QStringLiteral("lost")));
}

TEST_F(FileLogger, CloseLogFlushesEverythingQueued)
{
  TFileLogger::SetFileLogLevel(5, TMessageProc());
  // Must be asked before CloseLog, which leaves no logger to answer.
  const QString LogFile = TFileLogger::CurrentLogFile();
  constexpr int cCount = 5000;  // stays below the rotation size
  for (int Index = 0; Index < cCount; ++Index)
    LogDebugFmt(QStringLiteral("line %d"), {Index});
  // Called with no pause after the last line, so the drain is up to CloseLog itself.
  TFileLogger::CloseLog();
  EXPECT_EQ(TFileLogger::CurrentLogFile(), QString());

  QFile File(LogFile);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString Text = QStringDecoder(QStringConverter::Utf16LE).decode(File.readAll().mid(2));
  QStringList Lines = Text.split(QStringLiteral("\r\n"));
  // The text ends with CR LF, so the split leaves one empty piece at the end, which is taken off
  // before counting.
  ASSERT_EQ(Lines.takeLast(), QString());
  ASSERT_EQ(Lines.size(), cCount + 1);
  // ASSERT stops at the first line that is missing or out of order instead of reporting thousands
  // of followers.
  for (int Index = 0; Index < cCount; ++Index)
    ASSERT_EQ(TextOf(Lines[Index]), QStringLiteral("line %1").arg(Index));
  EXPECT_EQ(TextOf(Lines.last()), cShouldFinishLine);

  TFileLogger::CloseLog();  // with no logger: nothing
}

TEST_F(FileLogger, WithdrawnReceiverIsNeverCalledAgain)
{
  struct TReceiverState
  {
    std::atomic<int> Inside{0};
    std::atomic<int> Calls{0};
    std::atomic<bool> Withdrawn{false};
    std::atomic<int> CallsAfterWithdraw{0};
  };
  // The receiver holds only a raw pointer to this state, so the state is freed after CloseLog,
  // when no call can follow.
  auto State = std::make_unique<TReceiverState>();
  TReceiverState* Receiver = State.get();
  TFileLogger::SetFileLogLevel(5, [Receiver](const QString&) {
    ++Receiver->Inside;
    // Withdrawn is set only after WithdrawMessageProc has returned, so a call that sees it came
    // too late.
    if (Receiver->Withdrawn)
      ++Receiver->CallsAfterWithdraw;
    // Makes each call last long enough that the withdraw is likely to meet one in progress.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++Receiver->Calls;
    --Receiver->Inside;
  });

  std::atomic<bool> Stop{false};
  // Keeps lines coming before, during and after the withdraw; with an idle logger the test would
  // prove little.
  std::thread Producer([&Stop] {
    while (!Stop)
      LogDebug(QStringLiteral("busy"));
  });
  ASSERT_TRUE(WaitUntil([&] { return Receiver->Calls > 20; }));

  TFileLogger::WithdrawMessageProc();
  Receiver->Withdrawn = true;
  // The withdraw has to wait for a call in progress, since its caller may destroy the receiver
  // right afterwards.
  EXPECT_EQ(Receiver->Inside, 0);  // not running when the withdraw returned
  const int CallsAtWithdraw = Receiver->Calls;
  // The producer keeps logging for these 100 ms. Those lines must neither reach the receiver nor
  // fall back to a file.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Stop = true;
  Producer.join();
  TFileLogger::CloseLog();

  EXPECT_EQ(Receiver->CallsAfterWithdraw, 0);
  EXPECT_EQ(Receiver->Calls, CallsAtWithdraw);
  State.reset();
  EXPECT_TRUE(QDir(FFolder.path()).entryList(QDir::Files).isEmpty());  // nothing went to a file
}

TEST_F(FileLogger, ConcurrentFirstUseMakesOneLogger)
{
  constexpr int cThreads = 8;
  for (int Round = 0; Round < 10; ++Round)
  {
    // Sized at once because a TCollector holds a mutex and cannot be moved; its address also has
    // to stay fixed for the function that Proc returns.
    std::vector<TCollector> Collectors(cThreads);
    std::atomic<int> Ready{0};
    std::vector<std::thread> Threads;
    // Index is captured by value, since the loop changes it while the threads run.
    for (int Index = 0; Index < cThreads; ++Index)
      Threads.emplace_back([&, Index] {
        ++Ready;
        // Holds every thread until all eight have arrived, so that their first calls collide as
        // closely as possible.
        while (Ready < cThreads)
          std::this_thread::yield();
        // Each thread offers its own collector, but only the one given by the call that creates
        // the logger is used.
        TFileLogger::SetFileLogLevel(5, Collectors[Index].Proc());
        LogInfo(QStringLiteral("thread %1").arg(Index));
      });
    for (std::thread& Thread : Threads)
      Thread.join();
    TFileLogger::CloseLog();

    int Receiving = 0;
    for (const TCollector& Collector : Collectors)
      if (!Collector.Lines().isEmpty())
      {
        ++Receiving;
        // The one collector in use gets the lines of all threads: 8 plus the closing line makes 9.
        EXPECT_EQ(Collector.Lines().size(), cThreads + 1);
      }
    EXPECT_EQ(Receiving, 1) << "round " << Round;
  }
}

TEST_F(FileLogger, LogCallsNeverRaise)
{
  TCollector Collector;
  TFileLogger::SetFileLogLevel(5, Collector.Proc());
  // The argument does not fit %d, and the next call has one argument too few. Both must still give
  // a line, made of the raw format and the reason.
  EXPECT_NO_THROW(LogErrorFmt(QStringLiteral("Invalid version: %d"), {"text"}));
  EXPECT_NO_THROW(LogDebugFmt(QStringLiteral("%s and %s"), {"one"}));
  TFileLogger::CloseLog();
  const QStringList Texts = TextsOf(Collector.Lines());
  // Guards the two index accesses below.
  ASSERT_GE(Texts.size(), 2);
  EXPECT_TRUE(Texts[0].startsWith(QStringLiteral("Invalid version: %d [unformatted: "))) << Texts[0].toStdString();
  EXPECT_TRUE(Texts[1].startsWith(QStringLiteral("%s and %s [unformatted: "))) << Texts[1].toStdString();

  // A log folder that cannot be made: the call is absorbed and the next one tries again.
  QFile Blocker(Path(QStringLiteral("blocker")));
  // A plain file takes the place of the parent folder, so blocker/Log cannot be created under it.
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  TFileLogger::SetDefaultLogFolder(Path(QStringLiteral("blocker/Log")));
  EXPECT_NO_THROW(LogError(QStringLiteral("nowhere")));
  // The failed attempt left no logger behind, which is what lets the next call try again with
  // another folder.
  EXPECT_EQ(TFileLogger::CurrentLogFile(), QString());
  TFileLogger::SetDefaultLogFolder(Path(QStringLiteral("Log")));
  LogError(QStringLiteral("somewhere"));
  EXPECT_EQ(QFileInfo(TFileLogger::CurrentLogFile()).absolutePath(), QDir(Path(QStringLiteral("Log"))).absolutePath());
  TFileLogger::CloseLog();
}

TEST_F(FileLogger, ReceiverFailureIsReportedOnceAndLoggingGoesOn)
{
  TCollector Collector;
  // The logger's function refers to Collect and Failed by reference, so both are declared before
  // Logger and destroyed after it.
  TMessageProc Collect = Collector.Proc();
  std::atomic<bool> Failed{false};
  TTestLogger Logger([&Collect, &Failed](const QString& AValue) {
    // Only the original line ends in "boom". The report about the failure ends in the exception's
    // text, so it passes on to the collector and does not throw again.
    if (AValue.endsWith(QStringLiteral("boom")))
    {
      Failed = true;
      throw EError(QStringLiteral("receiver failed"));
    }
    Collect(AValue);
  });
  Logger.SetLoglevel(5);
  ASSERT_TRUE(Logger.ThreadStart(false, INFINITE_WAIT));
  Logger.WriteErrorLine(QStringLiteral("boom"));
  // "after" is queued only once the receiver has taken "boom", so the two lines are not handed
  // over together.
  ASSERT_TRUE(WaitUntil([&] { return Failed.load(); }));
  Logger.WriteErrorLine(QStringLiteral("after"));
  Logger.ThreadStop(true, INFINITE_WAIT);
  const QStringList Texts = TextsOf(Collector.Lines());
  ASSERT_FALSE(Texts.isEmpty());
  // "boom" itself never reaches the collector, so the report is the first line there.
  EXPECT_EQ(Texts.first(), QStringLiteral("Exception In Log processing: receiver failed"));
  EXPECT_TRUE(Texts.contains(QStringLiteral("after")));
  EXPECT_EQ(Texts.count(QStringLiteral("Exception In Log processing: receiver failed")), 1);
}
