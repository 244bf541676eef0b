#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// Ends a command that was abandoned: its window was closed, or the program
// quit, while the command waited for a cluster (TRequestWait::
// AbandonOnClose). Not a failure, and deliberately no EError or other
// std::exception: the handlers with which a command reports its failures
// let it pass, so that nothing more of the command runs, and RunCommand and
// RunGuarded end the command without a word (the abandonment was logged
// where it was decided).
class ECommandAbandoned final
{
};

// The message of an exception: EError's own text, what() of any other.
QString ExceptionMessage(const std::exception& AException);

// What the program does with an exception that no command caught: its
// message is logged at error level and shown in an error dialog.
void ReportUncaughtException(QWidget* AParent, const QString& AMessage);

// Runs a command's body. An exception that leaves it is reported by
// ReportUncaughtException and goes no further, so none ever passes into Qt;
// an abandoned command (ECommandAbandoned) ends without a report. True when
// the body finished.
bool RunCommand(QWidget* AParent, const std::function<void()>& ABody) noexcept;

// Runs a command's body whose failure the command reports itself: an
// exception that leaves it is logged at error level as
// Format(ALogFormat, {AName, the exception's message}) and, when ADialogText
// is not empty, ADialogText is shown in an error dialog; an abandoned
// command (ECommandAbandoned) ends without either. True when the body
// finished.
bool RunGuarded(QWidget* AParent, const QString& ALogFormat, const QString& AName, const QString& ADialogText,
                const std::function<void()>& ABody) noexcept;
