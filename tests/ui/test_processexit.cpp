// The whole program as a user runs it: the binary started as a process of its
// own on a virtual X display (Xvfb), the connect dialog answered with Enter,
// the main window closed as a window manager closes it. The version server the
// program asks holds its answer for two minutes; the process must end long
// before that, whether the start-up connect went through or failed with an
// error box. The keys and the close request reach the program as X events,
// the way a window manager and a keyboard deliver them.

#include "TestCluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <functional>

namespace
{
// Pumps the test's own events (the version server below lives on them)
// until ACondition holds or AMilliseconds pass.
bool WaitFor(const std::function<bool()>& ACondition, int AMilliseconds)
{
  QElapsedTimer Clock;
  Clock.start();
  while (!ACondition())
  {
    if (Clock.elapsed() > AMilliseconds)
      return false;
    QTest::qWait(50);
  }
  return true;
}

// A version server that accepts every request and never answers it.
class TSilentServer
{
public:
  TSilentServer()
  {
    QObject::connect(&FServer, &QTcpServer::newConnection,
                     [this]()
                     {
                       while (QTcpSocket* Socket = FServer.nextPendingConnection())
                         QObject::connect(Socket, &QTcpSocket::readyRead, [this]() { ++FRequests; });
                     });
    FServer.listen(QHostAddress::LocalHost);
  }
  QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }
  int Requests() const { return FRequests; }

private:
  QTcpServer FServer;
  int FRequests = 0;
};

// The top-level windows of the display, found by their title.
class TDisplay
{
public:
  explicit TDisplay(const QByteArray& AName) : FDisplay(XOpenDisplay(AName.constData())) {}
  ~TDisplay()
  {
    if (FDisplay)
      XCloseDisplay(FDisplay);
  }
  bool IsOpen() const { return FDisplay != nullptr; }

  // A shown window whose title starts with ATitle; 0 while there is none.
  Window Find(const QString& ATitle) { return Find(DefaultRootWindow(FDisplay), ATitle.toUtf8()); }

  void PressKey(Window AWindow, KeySym AKey)
  {
    XKeyEvent Key{};
    Key.display = FDisplay;
    Key.window = AWindow;
    Key.root = DefaultRootWindow(FDisplay);
    Key.time = CurrentTime;
    Key.same_screen = True;
    Key.keycode = XKeysymToKeycode(FDisplay, AKey);
    for (const int Type : {KeyPress, KeyRelease})
    {
      Key.type = Type;
      XSendEvent(FDisplay, AWindow, True, Type == KeyPress ? KeyPressMask : KeyReleaseMask,
                 reinterpret_cast<XEvent*>(&Key));
    }
    XFlush(FDisplay);
  }

  // What a window manager sends when the user clicks the window's close box.
  void Close(Window AWindow)
  {
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = AWindow;
    Event.xclient.message_type = XInternAtom(FDisplay, "WM_PROTOCOLS", False);
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = static_cast<long>(XInternAtom(FDisplay, "WM_DELETE_WINDOW", False));
    Event.xclient.data.l[1] = CurrentTime;
    XSendEvent(FDisplay, AWindow, False, NoEventMask, &Event);
    XFlush(FDisplay);
  }

private:
  Window Find(Window AParent, const QByteArray& ATitle)
  {
    Window Root = 0, Parent = 0;
    Window* Children = nullptr;
    unsigned int Count = 0;
    if (!XQueryTree(FDisplay, AParent, &Root, &Parent, &Children, &Count))
      return 0;
    Window Found = 0;
    for (unsigned int I = 0; I < Count && !Found; ++I)
    {
      XWindowAttributes Attributes{};
      char* Name = nullptr;
      if (XGetWindowAttributes(FDisplay, Children[I], &Attributes) && Attributes.map_state == IsViewable &&
          XFetchName(FDisplay, Children[I], &Name) && Name)
      {
        if (QByteArray(Name).startsWith(ATitle))
          Found = Children[I];
        XFree(Name);
      }
      if (!Found)
        Found = Find(Children[I], ATitle);
    }
    if (Children)
      XFree(Children);
    return Found;
  }

  Display* FDisplay;
};
} // namespace

class TProcessExitTest : public QObject
{
  Q_OBJECT

private Q_SLOTS:
  void initTestCase()
  {
    const QString Xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (Xvfb.isEmpty())
      QSKIP("Xvfb is not installed");
    // Xvfb picks a free display and writes its number to standard output.
    FXvfb.start(Xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1280x1024x24")});
    QVERIFY(FXvfb.waitForStarted());
    QVERIFY(WaitFor([this]() { return FXvfb.canReadLine(); }, 10000));
    FDisplayName = ":" + FXvfb.readLine().trimmed();
  }

  void cleanupTestCase()
  {
    if (FXvfb.state() != QProcess::NotRunning)
    {
      FXvfb.terminate();
      FXvfb.waitForFinished();
    }
  }

  void ClosingEndsTheProcessWhateverTheVersionServerDoes_data()
  {
    QTest::addColumn<bool>("ClusterAnswers");
    QTest::newRow("connected") << true;
    QTest::newRow("error at start") << false;
  }
  void ClosingEndsTheProcessWhateverTheVersionServerDoes()
  {
    QFETCH(bool, ClusterAnswers);
    TTestCluster Cluster(7);
    Cluster.Start();
    QString ClusterURL = Cluster.BaseURL();
    if (!ClusterAnswers)
    {
      // A port nobody listens on: the connect fails with an error box.
      QTcpServer Closed;
      QVERIFY(Closed.listen(QHostAddress::LocalHost));
      ClusterURL = QStringLiteral("http://127.0.0.1:%1").arg(Closed.serverPort());
    }
    TSilentServer VersionServer;

    // A home of the run's own; the connect dialog offers the cluster's URL.
    QTemporaryDir Home;
    QVERIFY(QDir(Home.path()).mkpath(QStringLiteral("config/Tembrel")));
    QFile Settings(Home.filePath(QStringLiteral("config/Tembrel/Corvantis.conf")));
    QVERIFY(Settings.open(QIODevice::WriteOnly));
    Settings.write(QStringLiteral("[VersionCheck]\nServerURL=%1\n[BaseURLSelect]\nLastSelectedBaseURL=%2\n")
                       .arg(VersionServer.BaseURL(), ClusterURL)
                       .toUtf8());
    Settings.close();

    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("HOME"), Home.path());
    Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.filePath(QStringLiteral("config")));
    Environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(FDisplayName));
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Under the sanitizers, two faults of the X platform's libraries are let
    // pass: libxkbcommon hands strndup a text that ends at its length, not at
    // a NUL (strict string checks take it for an overflow), and libdbus keeps
    // a buffer to the end. Everything else stays checked.
    if (Environment.contains(QStringLiteral("ASAN_OPTIONS")))
    {
      Environment.insert(QStringLiteral("ASAN_OPTIONS"),
                         Environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
      QFile Suppressions(Home.filePath(QStringLiteral("lsan.supp")));
      QVERIFY(Suppressions.open(QIODevice::WriteOnly));
      Suppressions.write("leak:libdbus-1.so\n");
      Suppressions.close();
      Environment.insert(QStringLiteral("LSAN_OPTIONS"),
                         QStringLiteral("suppressions=%1:%2")
                             .arg(Suppressions.fileName(), Environment.value(QStringLiteral("LSAN_OPTIONS"))));
    }
    QProcess Program;
    Program.setProcessEnvironment(Environment);
    Program.setProcessChannelMode(QProcess::ForwardedChannels);
    Program.start(QStringLiteral(CORVANTIS_PROGRAM), {});
    QVERIFY(Program.waitForStarted());
    auto Running = [&Program]() { return Program.state() == QProcess::Running; };

    TDisplay Screen(FDisplayName);
    QVERIFY(Screen.IsOpen());
    Window Dialog = 0;
    QVERIFY(WaitFor([&]() { return (Dialog = Screen.Find(QStringLiteral("Select BaseURL"))) != 0; }, 20000));
    QTest::qWait(300);
    Screen.PressKey(Dialog, XK_Return);
    if (!ClusterAnswers)
    {
      Window Error = 0;
      QVERIFY(WaitFor([&]() { return (Error = Screen.Find(QStringLiteral("Error"))) != 0; }, 20000));
      QTest::qWait(300);
      Screen.PressKey(Error, XK_Return);
    }
    // The version check has sent its request, which is never answered.
    QVERIFY(WaitFor([&]() { return VersionServer.Requests() > 0; }, 20000));
    Window Main = Screen.Find(QStringLiteral("Corvantis "));
    QVERIFY(Main != 0);
    QVERIFY(Running());

    Screen.Close(Main);
    // Far under the two minutes the server would hold it: no timing.
    QElapsedTimer Clock;
    Clock.start();
    const bool Ended = WaitFor([&]() { return !Running(); }, 10000);
    if (!Ended)
    {
      Program.kill();
      Program.waitForFinished();
    }
    QVERIFY2(Ended, "the program was still running 10 s after its window closed");
    qInfo("the process ended %lld ms after its window closed", static_cast<long long>(Clock.elapsed()));
    QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Program.exitCode(), 0);
  }

private:
  QProcess FXvfb;
  QByteArray FDisplayName;
};

QTEST_MAIN(TProcessExitTest)
#include "test_processexit.moc"
