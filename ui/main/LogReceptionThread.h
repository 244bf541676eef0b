#pragma once

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <functional>

// Where the log reception thread's lines go; called on the main thread.
using TLogWriteProc = std::function<void(const QString& AValue)>;

// Carries finished log lines from the logger's thread to the main window.
// AddLog (the logger's receiver, callable from any thread) only appends the
// line to a pending list under a short lock and wakes the thread; the thread
// takes the whole pending list at once and hands its lines, in order, to the
// main thread, where LogWriteProc receives them one at a time. Neither the
// logger's thread nor this thread ever waits for the main thread, so the
// owner can stop and free it from the main thread without a deadlock.
//
// The owner creates it suspended, sets LogWriteProc, installs AddLog as the
// logger's receiver and then resumes it. Before freeing it, the owner
// withdraws AddLog from the logger; freeing it terminates the thread, waits
// for it and drops the lines not yet shown.
class TLogReceptionThread : public QThread
{
  Q_OBJECT

public:
  TLogReceptionThread(); // created suspended
  explicit TLogReceptionThread(bool ACreateSuspended);
  ~TLogReceptionThread() override;

  // The logger's receiver. Callable from any thread.
  void AddLog(const QString& AValue);

  const TLogWriteProc& LogWriteProc() const { return FLogWriteProc; }
  // Set before Resume, on the thread that owns this object (the main thread).
  void SetLogWriteProc(TLogWriteProc AValue) { FLogWriteProc = std::move(AValue); }

  // Starts the thread created suspended.
  void Resume();
  // Asks the thread to finish; it leaves its loop after the batch it is
  // handing over, if any. Lines that arrive later are not shown.
  void Terminate();
  bool Terminated() const;

protected:
  void run() override;

private:
  void Execute();
  void ProcessLogs();
  void WriteCurrentLog(const QStringList& ALines);

  mutable QMutex FCrticalSection; // guards the two events, the flag and FList
  QWaitCondition FWakeUp;
  bool FFinishEvent = false;
  bool FLogEvent = false;
  bool FTerminated = false;
  QStringList FList;
  TLogWriteProc FLogWriteProc;
};
