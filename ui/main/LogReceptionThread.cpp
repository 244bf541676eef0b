#include "ui/main/LogReceptionThread.h"

TLogReceptionThread::TLogReceptionThread() : TLogReceptionThread(true) {}

TLogReceptionThread::TLogReceptionThread(bool ACreateSuspended)
{
  setObjectName(QStringLiteral("LogReceptionThread"));
  if (!ACreateSuspended)
    start();
}

TLogReceptionThread::~TLogReceptionThread()
{
  Terminate();
  wait();
  // Batches posted to the main thread and not yet shown are discarded with
  // this object (Qt removes the events posted to it).
}

void TLogReceptionThread::AddLog(const QString& AValue)
{
  QMutexLocker Lock(&FCrticalSection);
  FList.append(AValue);
  FLogEvent = true;
  FWakeUp.wakeOne();
}

void TLogReceptionThread::Resume()
{
  if (!isRunning() && !Terminated())
    start();
}

void TLogReceptionThread::Terminate()
{
  QMutexLocker Lock(&FCrticalSection);
  FTerminated = true;
  FFinishEvent = true;
  FWakeUp.wakeOne();
}

bool TLogReceptionThread::Terminated() const
{
  QMutexLocker Lock(&FCrticalSection);
  return FTerminated;
}

void TLogReceptionThread::run()
{
  try
  {
    Execute();
  }
  catch (...)
  {
    // Nothing may leave a thread's body; the log page then simply stops.
  }
}

void TLogReceptionThread::Execute()
{
  for (;;)
  {
    {
      QMutexLocker Lock(&FCrticalSection);
      while (!FFinishEvent && !FLogEvent)
        FWakeUp.wait(&FCrticalSection);
      if (FFinishEvent)
        return;
      FLogEvent = false;
    }
    ProcessLogs();
  }
}

void TLogReceptionThread::ProcessLogs()
{
  QStringList Lines;
  {
    QMutexLocker Lock(&FCrticalSection);
    Lines.swap(FList);
  }
  if (Lines.isEmpty())
    return;
  // One queued call per batch; the main thread writes its lines in order,
  // and batches reach it in the order they were posted.
  QMetaObject::invokeMethod(
      this, [this, Lines]() { WriteCurrentLog(Lines); }, Qt::QueuedConnection);
}

void TLogReceptionThread::WriteCurrentLog(const QStringList& ALines)
{
  if (!FLogWriteProc)
    return;
  for (const QString& Line : ALines)
  {
    try
    {
      FLogWriteProc(Line);
    }
    catch (...)
    {
      // A sink that fails drops its line; this runs inside Qt's event loop.
    }
  }
}
