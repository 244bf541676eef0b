// The application-level handler: an exception that reaches the event loop is
// logged and shown with its message, and the program goes on.

#include "UiTestHelper.h"

#include "Common/Exceptions.h"
#include "Common/FileLogger.h"
#include "ui/main/Application.h"
#include "Common/Forms/CommandGuard.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace
{
// An object whose event handler fails the way a careless command would.
class TThrowingObject : public QObject
{
public:
  bool event(QEvent* AEvent) override
  {
    if (AEvent->type() == QEvent::User)
      throw EError(QStringLiteral("Something went wrong"));
    if (AEvent->type() == QEvent::Type(QEvent::User + 1))
      throw std::runtime_error("not one of ours");
    return QObject::event(AEvent);
  }
};
} // namespace

class TApplicationTest : public QObject
{
  Q_OBJECT

private Q_SLOTS:
  void UncaughtExceptionsAreReported()
  {
    TTestDialogs Dialogs;
    TThrowingObject Object;
    QEvent Ours(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&Object, &Ours));
    QEvent Foreign(QEvent::Type(QEvent::User + 1));
    QCoreApplication::sendEvent(&Object, &Foreign);
    QCoreApplication::postEvent(&Object, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(Dialogs.MessageTexts(),
             (QStringList{QStringLiteral("Something went wrong"), QStringLiteral("not one of ours"),
                          QStringLiteral("Something went wrong")}));
    QVERIFY(Dialogs.Messages.first().Type == TMsgDlgType::mtError);
  }

  void CommandGuards()
  {
    TTestDialogs Dialogs;
    QVERIFY(RunCommand(nullptr, []() {}));
    QVERIFY(!RunCommand(nullptr, []() { throw std::runtime_error("plain failure"); }));
    QVERIFY(!RunGuarded(nullptr, QStringLiteral("Exception Loading Data For Index %s: %s"), QStringLiteral("logs"),
                        QStringLiteral("Error loading data. Try refreshing view"),
                        []() { throw EError(QStringLiteral("HTTP/1.1 404 Not Found")); }));
    QVERIFY(!RunGuarded(nullptr, QStringLiteral("Failed %s: %s"), QStringLiteral("x"), QString(),
                        []() { throw EError(QStringLiteral("quietly")); }));
    QCOMPARE(Dialogs.MessageTexts(),
             (QStringList{QStringLiteral("plain failure"), QStringLiteral("Error loading data. Try refreshing view")}));
  }
};

int main(int argc, char* argv[])
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TCorvantisApplication Application(argc, argv);
  // The reports are logged; without a window the logger writes to a file, kept out of the build tree.
  QTemporaryDir LogFolder;
  TFileLogger::SetDefaultLogFolder(LogFolder.path());
  TApplicationTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "test_application.moc"
