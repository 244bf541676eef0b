#pragma once

#include "Common/CustomThread.h"
#include "Common/Format.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>

// The receiver of finished log lines (without a line end). It is called on the
// logger's own thread, one line at a time.
using TMessageProc = std::function<void(const QString& AValue)>;

// A log file is moved aside under a time-stamped name once it has reached this size.
inline constexpr qint64 LOG_FILE_ROTATE_SIZE = 2097152;

// The process's one logger. Levels are plain integers: 0 none, 1 fatal,
// 2 error, 3 warn, 4 info, 5 debug; a line is written when its level is at
// most the logger's level. Any thread logs through the class procedures (or
// the Log... procedures below): the caller's thread builds the finished line
//   "YYYY-MMM-DD hh:nn:ss.zzz [0xTTTTTTTT] LEVEL - text"
// and queues it; the logger's worker thread hands the lines either to the
// receiver it was created with or, without one, appends them to a UTF-16LE
// log file ("Log" folder beside the executable, named after the executable
// with ".log"), which it rotates at LOG_FILE_ROTATE_SIZE bytes and prunes of
// its own rotated files older than seven days.
//
// The first call decides the mode: SetFileLogLevel with a receiver creates the
// logger in receiver mode; any other first call creates it in file mode at
// level 0, which writes nothing until the level is raised.
//
// No log call ever raises: a failure to create the logger, a bad format or a
// failing receiver is absorbed (and reported once on standard error where the
// log itself cannot take it).
class TFileLogger : public TCustomThread
{
public:
  explicit TFileLogger(TMessageProc AMessageProc);
  ~TFileLogger() override;

  // ---- class side -------------------------------------------------------
  static void Fatal(const QString& AValue);
  static void Fatal(const QStringList& AValue);
  static void Fatal(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  static void Error(const QString& AValue);
  static void Error(const QStringList& AValue);
  static void Error(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  static void Warn(const QString& AValue);
  static void Warn(const QStringList& AValue);
  static void Warn(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  static void Info(const QString& AValue);
  static void Info(const QStringList& AValue);
  static void Info(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  static void Debug(const QString& AValue);
  static void Debug(const QStringList& AValue);  // every list overload writes DEBUG lines
  static void Debug(const QString& AValue, std::initializer_list<TFormatArg> AArgs);

  // Sets the level; creates and starts the logger with AMessageProc when there
  // is none yet (an existing logger keeps its mode and receiver).
  static void SetFileLogLevel(int AValue, TMessageProc AMessageProc);
  // The name of the logger's level ("UNKNOWN" for a level without one); creates the logger.
  static QString LogLevelString();
  // The name of a level: "LOG_NONE" ... "LOG_DEBUG", "INVALID" for any other value.
  static QString LogLevelToString(int ALogLevel);
  // The existing logger's level, log file and file contents; they create no
  // logger (0, an empty path, and a file-open error when there is none).
  static int CurrentLogLevel();
  static QString CurrentLogFile();
  static QStringList CurrentLogFileContents();
  // Stops the logger's thread after it has handed on everything queued and
  // frees the logger; the next log call creates a new one in file mode.
  // Must not be called from the receiver (it then does nothing).
  static void CloseLog();
  // Withdraws the receiver: when this returns, the receiver is not running and
  // will never be called again. Lines logged afterwards are dropped (the
  // logger does not switch to its file). Call it before the receiver's owner
  // goes away. The receiver must not wait for the thread calling this.
  static void WithdrawMessageProc();
  // The folder in which a logger created in file mode from now on keeps its
  // file; empty (the default) means the "Log" folder beside the executable.
  static void SetDefaultLogFolder(const QString& AFolder);

  // ---- instance side ----------------------------------------------------
  int Loglevel() const;
  void SetLoglevel(int AValue);
  // Full path of the log file; empty in receiver mode. Setting it changes the
  // file that later flushes write (and rotate) and nothing else.
  QString LogFile() const;
  void SetLogFile(const QString& AValue);
  // The log file's lines, read under the file lock. Raises EError when there
  // is no log file (receiver mode) or it cannot be opened.
  QStringList GetCurrentLogContents();
  // Withdraws this logger's receiver (see the class procedure).
  void DoWithdrawMessageProc();

  void WriteFatalLine(const QString& AValue);
  void WriteErrorLine(const QString& AValue);
  void WriteWarnLine(const QString& AValue);
  void WriteInfoLine(const QString& AValue);
  void WriteDebugLine(const QString& AValue);
  // The format overloads never raise: a format that does not fit its
  // arguments is logged as the raw format text with a note.
  void WriteFatalLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  void WriteErrorLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  void WriteWarnLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  void WriteInfoLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  void WriteDebugLineFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  // One DEBUG line per string, queued together; only at level 5 or higher.
  void WriteDebugLines(const QStringList& AValue);

protected:
  // The finished line for ALevel (1..5), built now on the calling thread.
  static QString BuildLine(int ALevel, const QString& AValue);
  // "YYYY-MMM-DD hh:nn:ss.zzz" under the user's locale: the locale's
  // abbreviated month name and time separator, the hour on the 24-hour clock.
  static QString TimeStamp(const QDate& ADate, int AMillisecondOfDay);

  bool Execute() override;
  bool DoBeforeStart(bool AValue) override;
  bool DoAfterStop() override;

  // Hands every queued line on; raises when the file or the receiver fails.
  void Flush();
  // Moves the log file aside when it has reached LOG_FILE_ROTATE_SIZE bytes,
  // first deleting this logger's own files that are older than seven days.
  void RotateLogFile(const QString& ALogFile);
  // Deletes, in ALogFile's folder, the log file itself and its rotated copies
  // ("<name>YYYYMMDDhhnnss.log") that were created more than seven whole days
  // before ANow's date; other files are never touched.
  static void DeleteOldLogFiles(const QString& ALogFile, const QDateTime& ANow);

private:
  static std::shared_ptr<TFileLogger> GetLogger();
  static std::shared_ptr<TFileLogger> ExistingLogger();
  void WriteLine(int ALevel, const QString& AValue);
  void WriteLineFmt(int ALevel, const QString& AValue, std::initializer_list<TFormatArg> AArgs);
  void QueueLine(QString ALine);
  void HandToReceiver(const QStringList& ALines);
  void AppendToFile(const QString& ALogFile, const QStringList& ALines);
  void ReportFlushFailure(const QString& AMessage);

  QStringList FLogMessageQueue;         // guarded by the thread lock
  std::atomic<int> FLogLevel{0};
  QString FLogFile;                     // guarded by the thread lock
  std::unique_ptr<TManualResetEvent> FLogEvent;  // guarded by the thread lock
  const bool FReceiverMode;
  TMessageProc FMessageProc;            // guarded by FReceiverLock
  std::recursive_mutex FReceiverLock;   // held while the receiver runs
  std::mutex FFileLock;                 // serialises every access to the log file
  bool FFlushFailing = false;           // worker thread only
  QString FPendingReport;               // worker thread only: the FATAL line of a failed flush
};

// The log procedures the rest of the program uses.
void LogError(const QString& AValue);
void LogInfo(const QString& AValue);
void LogDebug(const QString& AValue);
void LogErrorFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
void LogDebugFmt(const QString& AValue, std::initializer_list<TFormatArg> AArgs);
