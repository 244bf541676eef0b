/*
 * Stops exceptions at the edge of a command and turns them into a log entry and an error dialog.
 * RunCommand leaves the report to ReportUncaughtException, while RunGuarded writes its caller's
 * log line and dialog text. Both return false when the body did not finish, abandoned or failed
 * alike.
 */
#include "Common/Forms/CommandGuard.h"

#include "Common/Exceptions.h"
#include "Common/FileLogger.h"
#include "Common/Format.h"
#include "Common/Forms/Dialogs.h"

QString ExceptionMessage(const std::exception& AException)
{
  if (const auto* Error = dynamic_cast<const EError*>(&AException))
    return Error->Message();
  return QString::fromUtf8(AException.what());
}

void ReportUncaughtException(QWidget* AParent, const QString& AMessage)
{
  try
  {
    // Logged first, so that the entry is there even if the dialog fails.
    LogError(AMessage);
    ShowError(AParent, AMessage);
  }
  catch (...)
  {
    // Reporting must never throw into the caller (a slot or the event loop).
  }
}

bool RunCommand(QWidget* AParent, const std::function<void()>& ABody) noexcept
{
  try
  {
    ABody();
    return true;
  }
  catch (const ECommandAbandoned&)
  {
  }
  catch (const std::exception& E)
  {
    ReportUncaughtException(AParent, ExceptionMessage(E));
  }
  catch (...)
  {
    ReportUncaughtException(AParent, QStringLiteral("Unknown exception"));
  }
  return false;
}

bool RunGuarded(QWidget* AParent, const QString& ALogFormat, const QString& AName, const QString& ADialogText,
                const std::function<void()>& ABody) noexcept
{
  QString Message;
  try
  {
    ABody();
    return true;
  }
  catch (const ECommandAbandoned&)
  {
    return false;
  }
  catch (const std::exception& E)
  {
    Message = ExceptionMessage(E);
  }
  catch (...)
  {
    Message = QStringLiteral("Unknown exception");
  }
  // The function is noexcept: an exception escaping from the report would end the program, so it
  // is dropped here.
  try
  {
    LogErrorFmt(ALogFormat, {AName, Message});
    if (!ADialogText.isEmpty())
      ShowError(AParent, ADialogText);
  }
  catch (...)
  {
  }
  return false;
}
