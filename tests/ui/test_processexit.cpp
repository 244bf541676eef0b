// The whole program as a user runs it: the binary started as a process of its
// own on a virtual X display (Xvfb), the connect dialog answered with Enter,
// the main window closed as a window manager closes it. The version server the
// program asks holds its answer for two minutes; the process must end long
// before that, whether the start-up connect went through or failed with an
// error box. A close while a command waits for a cluster that answers each
// request after 10 s ends the command and the process at once. The keys, the
// click and the close request reach the program as X events, the way a
// window manager, a keyboard and a mouse deliver them.

#include "Common/JsonValue.h"
#include "TestCluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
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

  // A click of the left button at AX, AY of a window.
  void Click(Window AWindow, int AX, int AY)
  {
    auto Button = EventTo<XButtonEvent>(AWindow);
    Button.x = AX;
    Button.y = AY;
    Window Child = 0;
    XTranslateCoordinates(FDisplay, AWindow, Button.root, AX, AY, &Button.x_root, &Button.y_root, &Child);
    Button.button = Button1;
    for (const int Type : {ButtonPress, ButtonRelease})
    {
      Button.type = Type;
      Button.state = Type == ButtonPress ? 0 : Button1Mask;
      // No event mask: to the client that made the window, the program.
      XSendEvent(FDisplay, AWindow, False, NoEventMask, reinterpret_cast<XEvent*>(&Button));
    }
    XFlush(FDisplay);
  }

  // The first point, row by row, within the AWidth leftmost columns of a
  // window, that shows exactly the colour ARgb; false when there is none.
  bool FindColour(Window AWindow, int AWidth, unsigned long ARgb, QPoint& AAt)
  {
    XWindowAttributes Attributes{};
    if (!XGetWindowAttributes(FDisplay, AWindow, &Attributes))
      return false;
    const int Width = std::min(AWidth, Attributes.width);
    XImage* Image = XGetImage(FDisplay, AWindow, 0, 0, Width, Attributes.height, AllPlanes, ZPixmap);
    if (!Image)
      return false;
    bool Found = false;
    for (int Y = 0; Y < Attributes.height && !Found; ++Y)
      for (int X = 0; X < Width && !Found; ++X)
        if ((XGetPixel(Image, X, Y) & 0xffffff) == ARgb)
        {
          AAt = QPoint(X, Y);
          Found = true;
        }
    XDestroyImage(Image);
    return Found;
  }

  void PressKey(Window AWindow, KeySym AKey)
  {
    auto Key = EventTo<XKeyEvent>(AWindow);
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
  // An input event (key or button) for a window, from the pointer's screen, now.
  template <class TEvent>
  TEvent EventTo(Window AWindow) const
  {
    TEvent Event{};
    Event.display = FDisplay;
    Event.window = AWindow;
    Event.root = DefaultRootWindow(FDisplay);
    Event.time = CurrentTime;
    Event.same_screen = True;
    return Event;
  }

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
    QTemporaryDir Home;
    QProcess Program;
    StartConnected(Program, Home, ClusterURL, VersionServer.BaseURL());
    if (QTest::currentTestFailed())
      return;
    TDisplay Screen(FDisplayName);
    QVERIFY(Screen.IsOpen());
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
    QVERIFY(Program.state() == QProcess::Running);

    Screen.Close(Main);
    // Far under the two minutes the server would hold it: no timing.
    QElapsedTimer Clock;
    Clock.start();
    QVERIFY2(Ends(Program, 10000), "the program was still running 10 s after its window closed");
    qInfo("the process ended %lld ms after its window closed", static_cast<long long>(Clock.elapsed()));
    QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Program.exitCode(), 0);
  }

  // The user clicks an index of a cluster that answers each request after
  // 10 s, and closes the window 1 s later while its mapping is waited for:
  // nothing more reaches the cluster (neither the documents' search nor
  // anything else) and the process is gone within 2 s.
  void ClosingDuringACommandEndsItAndTheProcess()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.State().AddIndex(QStringLiteral("logs"), 1, 0);
    Cluster.State().SetMapping(
        QStringLiteral("logs"), QString(),
        TJsonValue::ParseObject(QStringLiteral(R"({"properties":{"message":{"type":"text"}}})")));
    QTemporaryDir Home;
    QProcess Program;
    StartConnected(Program, Home, Cluster.BaseURL(), QString());
    if (QTest::currentTestFailed())
      return;
    TDisplay Screen(FDisplayName);
    QVERIFY(Screen.IsOpen());
    auto Received = [&Cluster](const QString& APath)
    {
      for (const TRecordedRequest& Request : Cluster.Requests())
        if (Request.DecodedPath.startsWith(APath))
          return true;
      return false;
    };
    QVERIFY(WaitFor([&]() { return Received(QStringLiteral("/_cat/aliases")); }, 20000));
    Window Main = 0;
    QVERIFY(WaitFor([&]() { return (Main = Screen.Find(QStringLiteral("Corvantis "))) != 0; }, 20000));

    // The cluster's node starts collapsed: a click on its picture (the
    // network drive), then Right, shows its index.
    QPoint Node;
    QVERIFY2(WaitFor([&]() { return Screen.FindColour(Main, 400, 0x6e7898, Node); }, 10000),
             "the tree shows no cluster");
    Screen.Click(Main, Node.x() + 2, Node.y() + 2);
    QVERIFY(WaitFor([&]() { return Received(QStringLiteral("/_cat/shards")); }, 10000));
    Screen.PressKey(Main, XK_Right);
    // The index's picture (a green index: every shard assigned).
    QPoint Index;
    QVERIFY2(WaitFor([&]() { return Screen.FindColour(Main, 400, 0x3c9a3c, Index); }, 10000),
             "the tree shows no index");

    TTestFault Slow;
    Slow.Kind = TTestFault::TKind::Delay;
    Slow.Count = -1;
    Slow.DelayMs = 10000;
    Cluster.AddFault(Slow);
    Screen.Click(Main, Index.x() + 4, Index.y() + 4);
    QVERIFY(WaitFor([&]() { return Received(QStringLiteral("/logs/_mapping")); }, 10000));
    QTest::qWait(1000);
    const int RequestsAtClose = Cluster.RequestCount();

    Screen.Close(Main);
    QElapsedTimer Clock;
    Clock.start();
    const bool Ended = Ends(Program, 2000);
    const qint64 Took = Clock.elapsed();
    QVERIFY2(Ended, "the program was still running 2 s after its window closed");
    qInfo("the process ended %lld ms after its window closed", static_cast<long long>(Took));
    QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Program.exitCode(), 0);
    QCOMPARE(Cluster.RequestCount(), RequestsAtClose);
    QVERIFY(!Received(QStringLiteral("/logs/_search")));
  }

private:
  // Starts the program on the display with a home of its own, whose
  // settings offer AClusterURL in the connect dialog and name the version
  // server (none when empty), and answers the dialog with Enter.
  void StartConnected(QProcess& AProgram, const QTemporaryDir& AHome, const QString& AClusterURL,
                      const QString& AVersionServerURL)
  {
    QVERIFY(QDir(AHome.path()).mkpath(QStringLiteral("config/Tembrel")));
    QFile Settings(AHome.filePath(QStringLiteral("config/Tembrel/Corvantis.conf")));
    QVERIFY(Settings.open(QIODevice::WriteOnly));
    Settings.write(QStringLiteral("[VersionCheck]\nServerURL=%1\n[BaseURLSelect]\nLastSelectedBaseURL=%2\n")
                       .arg(AVersionServerURL, AClusterURL)
                       .toUtf8());
    Settings.close();

    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("HOME"), AHome.path());
    Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), AHome.filePath(QStringLiteral("config")));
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
      QFile Suppressions(AHome.filePath(QStringLiteral("lsan.supp")));
      QVERIFY(Suppressions.open(QIODevice::WriteOnly));
      Suppressions.write("leak:libdbus-1.so\n");
      Suppressions.close();
      Environment.insert(QStringLiteral("LSAN_OPTIONS"),
                         QStringLiteral("suppressions=%1:%2")
                             .arg(Suppressions.fileName(), Environment.value(QStringLiteral("LSAN_OPTIONS"))));
    }
    AProgram.setProcessEnvironment(Environment);
    AProgram.setProcessChannelMode(QProcess::ForwardedChannels);
    AProgram.start(QStringLiteral(CORVANTIS_PROGRAM), {});
    QVERIFY(AProgram.waitForStarted());

    TDisplay Screen(FDisplayName);
    QVERIFY(Screen.IsOpen());
    Window Dialog = 0;
    QVERIFY(WaitFor([&]() { return (Dialog = Screen.Find(QStringLiteral("Select BaseURL"))) != 0; }, 20000));
    QTest::qWait(300);
    Screen.PressKey(Dialog, XK_Return);
  }

  // True when AProgram ends within AMilliseconds; otherwise it is killed.
  static bool Ends(QProcess& AProgram, int AMilliseconds)
  {
    if (WaitFor([&AProgram]() { return AProgram.state() != QProcess::Running; }, AMilliseconds))
      return true;
    AProgram.kill();
    AProgram.waitForFinished();
    return false;
  }

  QProcess FXvfb;
  QByteArray FDisplayName;
};

QTEST_MAIN(TProcessExitTest)
#include "test_processexit.moc"
