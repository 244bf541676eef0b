/*
 * Sets the program's identity at start-up, installs the request wait, and wraps the delivery of
 * events so that a C++ exception from a handler ends here.
 */
#include "ui/main/Application.h"

#include "Common/Forms/CommandGuard.h"
#include "ui/seams/RequestWait.h"

TCorvantisApplication::TCorvantisApplication(int& AArgc, char** AArgv) : QApplication(AArgc, AArgv)
{
  setApplicationName(QStringLiteral("Corvantis"));
  setOrganizationName(QStringLiteral("Tembrel"));
  setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                            .arg(CORVANTIS_VERSION_MAJOR)
                            .arg(CORVANTIS_VERSION_MINOR)
                            .arg(CORVANTIS_VERSION_RELEASE)
                            .arg(CORVANTIS_VERSION_BUILD));
  TRequestWait::Install();
}

bool TCorvantisApplication::notify(QObject* AReceiver, QEvent* AEvent)
{
  // Qt's event loop does not support exceptions passing through it. The abandoned command is
  // caught first, so that it does not reach the handlers that report.
  try
  {
    return QApplication::notify(AReceiver, AEvent);
  }
  catch (const ECommandAbandoned&)
  {
    // A command the program's closing abandoned: nothing to report.
  }
  catch (const std::exception& E)
  {
    ReportUncaughtException(activeWindow(), ExceptionMessage(E));
  }
  catch (...)
  {
    ReportUncaughtException(activeWindow(), QStringLiteral("Unknown exception"));
  }
  // Reached only after an exception was caught; the event counts as not handled.
  return false;
}
