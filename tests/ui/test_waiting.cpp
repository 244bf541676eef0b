// The main window while a request waits for a slow cluster: it keeps
// painting and resizing, takes no click or key (not even one queued as the
// answer comes, nor after it while the command goes on, nor the release of
// a dropped press) until the command opens a dialog, holds back news from
// the background until the command is over, abandons the command when it
// is closed or the program quits (a close while a dialog of the command is
// open waits for it), and is on the screen before the start-up connect is
// answered.

#include "UiTestHelper.h"

#include "Common/Forms/CheckBoxClicks.h"
#include "Common/Utilities.h"
#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/StartUp.h"
#include "ui/seams/RequestWait.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace
{
// Counts the paint events of a widget while it is switched on.
class TPaintCounter : public QObject
{
public:
  explicit TPaintCounter(QWidget* AWidget) : FWidget(AWidget) { AWidget->installEventFilter(this); }
  ~TPaintCounter() override
  {
    if (FWidget)
      FWidget->removeEventFilter(this);
  }
  bool On = false;
  int Paints = 0;

  bool eventFilter(QObject*, QEvent* AEvent) override
  {
    if (On && AEvent->type() == QEvent::Paint)
      ++Paints;
    return false;
  }

private:
  QPointer<QWidget> FWidget;
};

// Counts the mouse presses and releases that reach a widget.
class TMouseCounter : public QObject
{
public:
  explicit TMouseCounter(QWidget* AWidget) : FWidget(AWidget) { AWidget->installEventFilter(this); }
  ~TMouseCounter() override
  {
    if (FWidget)
      FWidget->removeEventFilter(this);
  }
  int Presses = 0;
  int Releases = 0;

  bool eventFilter(QObject*, QEvent* AEvent) override
  {
    if (AEvent->type() == QEvent::MouseButtonPress)
      ++Presses;
    else if (AEvent->type() == QEvent::MouseButtonRelease)
      ++Releases;
    return false;
  }

private:
  QPointer<QWidget> FWidget;
};

// Runs AProbe once the program has waited AAfterMs for the cluster.
void DuringTheWait(int AAfterMs, std::function<void()> AProbe)
{
  QTimer::singleShot(AAfterMs, qApp, std::move(AProbe));
}

void FillCluster(TTestCluster& ACluster)
{
  TTestClusterState& State = ACluster.State();
  State.AddIndex(QStringLiteral("logs"));
  State.SetMapping(QStringLiteral("logs"), QString(),
                   TJsonValue::ParseObject(QStringLiteral(R"({"properties":{"message":{"type":"text"}}})")));
  State.AddIndex(QStringLiteral("metrics"));
}

// The window manager's request to close a window.
void CloseFromOutside(QWidget* AWindow)
{
  QCloseEvent Close;
  QSpontaneKeyEvent::setSpontaneous(&Close);
  QApplication::instance()->notify(AWindow->windowHandle(), &Close);
}

constexpr int HeldMs = 3000;

// A click of the user's at the row of a node that the window system queues
// for the window, to be handled when the window next takes events: press
// and release at the row's text, in the window's coordinates. Made on the
// main thread; Queue may be called from any thread.
class TQueuedClick
{
public:
  TQueuedClick(TfmMain* AWindow, const QModelIndex& ANode) : FViewport(Tree(AWindow)->viewport())
  {
    // Where ClickItem clicks: the row's right end, inside the viewport.
    QTreeView* TreeView = Tree(AWindow);
    TreeView->scrollTo(ANode);
    const QRect Rect = TreeView->visualRect(ANode);
    if (!Rect.isValid())
      qFatal("item %s is not shown", qPrintable(NodeText(ANode)));
    const QPointF At(std::min(Rect.right(), FViewport->width() - 1) - 3, Rect.center().y());
    const QPointF Global = FViewport->mapToGlobal(At);
    FPress = std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, At, At, Global, Qt::LeftButton, Qt::LeftButton,
                                           Qt::NoModifier);
    FRelease = std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, At, At, Global, Qt::LeftButton,
                                             Qt::NoButton, Qt::NoModifier);
  }

  void Queue()
  {
    QCoreApplication::postEvent(FViewport, FPress.release());
    QCoreApplication::postEvent(FViewport, FRelease.release());
  }

private:
  QWidget* FViewport;
  std::unique_ptr<QMouseEvent> FPress;
  std::unique_ptr<QMouseEvent> FRelease;
};

// Back in the event loop, as the program is between commands, for AMs.
void RunEventLoop(int AMs)
{
  QEventLoop Loop;
  QTimer::singleShot(AMs, &Loop, &QEventLoop::quit);
  Loop.exec();
}

bool AnyRequestBelow(const TTestCluster& ACluster, const QString& APrefix)
{
  for (const TRecordedRequest& Request : ACluster.Requests())
    if (Request.DecodedPath.startsWith(APrefix))
      return true;
  return false;
}

// Shows the program's message boxes as they are (a modal box with a loop of
// its own) and queues Enter for each box as it shows, as a user's key that
// comes at once. A box still open after HeldMs is closed unanswered.
class TBoxAnswer : public TTestDialogs
{
public:
  int Boxes = 0;
  bool AnsweredByKey = false;

  int MessageDlg(QWidget* AParent, const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                 const QString& AInformativeText) override
  {
    ++Boxes;
    Messages.append({AText, AType, AButtons, AInformativeText});
    TEnterAtShow Keys;
    bool Unanswered = false;
    QTimer Fallback;
    Fallback.setSingleShot(true);
    QObject::connect(&Fallback, &QTimer::timeout,
                     [&Unanswered]()
                     {
                       if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                       {
                         Unanswered = true;
                         Box->done(QMessageBox::Cancel);
                       }
                     });
    Fallback.start(HeldMs);
    const int Result = TDialogs::MessageDlg(AParent, AText, AType, AButtons, AInformativeText);
    AnsweredByKey = !Unanswered && Result == mrOk;
    return Result;
  }

private:
  class TEnterAtShow : public QObject
  {
  public:
    TEnterAtShow() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
      if (AEvent->type() == QEvent::Show && qobject_cast<QMessageBox*>(AObject))
        for (const QEvent::Type Type : {QEvent::KeyPress, QEvent::KeyRelease})
          QCoreApplication::postEvent(AObject, new QKeyEvent(Type, Qt::Key_Return, Qt::NoModifier));
      return false;
    }
  };
};
} // namespace

class TWaitingTest : public TWindowTestCase
{
  Q_OBJECT

private Q_SLOTS:
  void WindowPaintsAndTakesNoInputWhileARequestWaits()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    const QModelIndex Logs = Child(ClusterNode(Window.get()), QStringLiteral("logs"));
    const QModelIndex Metrics = Child(ClusterNode(Window.get()), QStringLiteral("metrics"));
    QTreeView* TreeView = Tree(Window.get());
    TPaintCounter Paints(TreeView->viewport());
    const QSize Before = Window->size();

    // The mappings of "logs" come after HeldMs.
    Cluster.DelayNext(1, HeldMs, QStringLiteral("/logs/_mapping"));
    bool Probed = false, Waiting = false, Busy = false, RanAtOnce = true;
    QSize Resized;
    int PaintsInWait = 0;
    DuringTheWait(
        500,
        [&]()
        {
          Probed = true;
          Waiting = TRequestWait::Waiting();
          Busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
          // The window manager resizes the window; the tree must show again.
          Paints.On = true;
          Window->resize(Before + QSize(60, 40));
          // The user clicks another node, presses keys, clicks Connect:
          // nothing of it may be taken.
          ClickNode(Window.get(), Metrics);
          QTest::keyClick(TreeView, Qt::Key_Down);
          QTest::mouseClick(ButtonOf(Window.get(), "btnConnect"), Qt::LeftButton);
          // Work that opens a window of its own waits for the end of the command.
          TRequestWait::WhenIdle(Window.get(), [&]() { RanAtOnce = TRequestWait::Waiting(); });
          DuringTheWait(600,
                        [&]()
                        {
                          Resized = Window->size();
                          PaintsInWait = Paints.Paints;
                        });
        });
    QElapsedTimer Clock;
    Clock.start();
    ClickNode(Window.get(), Logs);
    const qint64 Took = Clock.elapsed();

    QVERIFY(Took >= HeldMs - 100);
    QVERIFY(Probed);
    QVERIFY(Waiting);
    QVERIFY(Busy);
    QCOMPARE(Resized, Before + QSize(60, 40));
    QVERIFY2(PaintsInWait > 0, "the tree did not paint while the request waited");
    // The command finished on the node it started on; nothing else ran.
    QCOMPARE(TreeView->currentIndex(), QModelIndex(Logs));
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QVERIFY(Dialogs.Messages.isEmpty());
    QCOMPARE(Control<QAbstractItemView>(Window.get(), "tvMappings")->model()->rowCount(), 1);
    QTRY_VERIFY(!RanAtOnce);
    QVERIFY(!TRequestWait::Waiting());
    // Input works again.
    ClickNode(Window.get(), Metrics);
    QCOMPARE(TreeView->currentIndex(), QModelIndex(Metrics));
  }

  void ATrickledAnswerKeepsTheWindowPainting()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    TPaintCounter Paints(Tree(Window.get())->viewport());
    // The shards table comes a few bytes at a time over two seconds.
    Cluster.TrickleNext(1, 4, 100, 0, QStringLiteral("/_cat/shards"));
    int PaintsInWait = -1;
    DuringTheWait(700,
                  [&]()
                  {
                    Paints.On = true;
                    Tree(Window.get())->viewport()->update();
                    DuringTheWait(300, [&]() { PaintsInWait = Paints.Paints; });
                  });
    ClickNode(Window.get(), ClusterNode(Window.get()));
    QVERIFY(PaintsInWait > 0);
    QVERIFY(Control<QAbstractItemView>(Window.get(), "tvShards")->model()->rowCount() > 0);
  }

  // The main window is closed while its command waits for an answer that
  // takes 10 s: the command is abandoned. What it waits for ends at once,
  // nothing more of it is sent (the documents' search after the mapping,
  // the alias list after the index list), it opens no dialog (not even the
  // error box the refused alias list would bring), the log tells why in one
  // line and has no error line, and the window closes as it always does
  // (its size is kept) as soon as the command has returned.
  void ACloseDuringTheWaitAbandonsTheCommand_data()
  {
    QTest::addColumn<bool>("Refresh");
    QTest::newRow("index chosen") << false;
    QTest::newRow("refresh") << true;
  }
  void ACloseDuringTheWaitAbandonsTheCommand()
  {
    QFETCH(bool, Refresh);
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    QApplication::setQuitOnLastWindowClosed(false);
    if (Refresh)
    {
      ClickNode(Window.get(), ClusterNode(Window.get()));
      Cluster.DelayNext(1, 10000, QStringLiteral("/_cat/indices"));
      Cluster.FailNext(1, 500, QStringLiteral("/_cat/aliases"));
    }
    else
      Cluster.DelayNext(1, 10000, QStringLiteral("/logs/_mapping"));
    Cluster.ClearRequests();
    QElapsedTimer SinceClose;
    int RequestsAtClose = -1;
    bool ShownAfterClose = false;
    DuringTheWait(400,
                  [&]()
                  {
                    RequestsAtClose = Cluster.RequestCount();
                    SinceClose.start();
                    CloseFromOutside(Window.get());
                    // Not closed under the command that waits.
                    ShownAfterClose = Window->isVisible();
                  });
    if (Refresh)
      Trigger(Window.get(), "ppmiRefresh");
    else
      ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("logs")));
    const qint64 CommandEnded = SinceClose.elapsed();
    RunEventLoop(300);

    QCOMPARE(RequestsAtClose, 1);
    QVERIFY2(CommandEnded < 2000,
             qPrintable(QStringLiteral("the command ended %1 ms after the close").arg(CommandEnded)));
    QCOMPARE(Cluster.RequestCount(), RequestsAtClose);
    QVERIFY(Dialogs.Messages.isEmpty());
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QVERIFY(ShownAfterClose);
    QVERIFY(!Window->isVisible());
    QCOMPARE(TUtilities::GetFormKey(TfmMain::FormKey, QStringLiteral("FormWidth")), QString::number(Window->width()));
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral(" ERROR - ")), QStringList());
    const QStringList Told = LogLinesWith(Window.get(), QStringLiteral("the command is abandoned"));
    QCOMPARE(Told.size(), 1);
    QVERIFY2(Told[0].contains(QStringLiteral(" INFO  - The window was closed")), qPrintable(Told[0]));
    QApplication::setQuitOnLastWindowClosed(true);
  }

  // A dialog of the command is open (the console, with a request of its
  // own that waits) when the main window is told to close: the window
  // system holds such a close back, and so does the program. The console's
  // request is not abandoned; the main window closes once the console is
  // closed and the command is over.
  void ACloseWhileTheCommandsDialogIsOpenWaitsForIt()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    QApplication::setQuitOnLastWindowClosed(false);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Cluster.DelayNext(1, 1500, QStringLiteral("/_cluster/health"));
    bool ShownWithConsole = false, ShownUnderAnswer = false;
    QString Answer;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* AConsole)
        {
          QTimer::singleShot(100, AConsole,
                             [&, AConsole]()
                             {
                               Control<QLineEdit>(AConsole, "ebURL")->setText(QStringLiteral("_cluster/health"));
                               DuringTheWait(400,
                                             [&]()
                                             {
                                               CloseFromOutside(Window.get());
                                               ShownWithConsole = Window->isVisible();
                                             });
                               QTest::mouseClick(Control<QPushButton>(AConsole, "btnGet"), Qt::LeftButton);
                               Answer = Control<QPlainTextEdit>(AConsole, "memResponse")->toPlainText();
                               RunEventLoop(200);
                               ShownUnderAnswer = Window->isVisible();
                               QTest::mouseClick(Control<QPushButton>(AConsole, "btnClose"), Qt::LeftButton);
                             });
          AConsole->exec();
        });
    Trigger(Window.get(), "btnConsole");

    QVERIFY(ShownWithConsole);
    QVERIFY2(Answer.contains(QStringLiteral("\"cluster_name\"")), qPrintable(Answer));
    QVERIFY(ShownUnderAnswer);
    QTRY_VERIFY(!Window->isVisible());
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral("abandoned")), QStringList());
    QApplication::setQuitOnLastWindowClosed(true);
  }

  // The program is told to quit (the session ends) while a command waits
  // for an answer that takes 10 s: the command is abandoned at once, sends
  // nothing more and opens no dialog, and the event loop ends without
  // waiting for the answer; so it does when the command is the console's,
  // whose dialog is open. A quit closes the windows on the way, as the
  // session expects; an exit of the event loops ends them without a close.
  void AQuitDuringTheWaitEndsTheProgram_data()
  {
    QTest::addColumn<bool>("Exit");
    QTest::addColumn<bool>("InTheConsole");
    QTest::newRow("quit") << false << false;
    QTest::newRow("exit") << true << false;
    QTest::newRow("quit, console open") << false << true;
  }
  void AQuitDuringTheWaitEndsTheProgram()
  {
    QFETCH(bool, Exit);
    QFETCH(bool, InTheConsole);
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    const QModelIndex Logs = Child(ClusterNode(Window.get()), QStringLiteral("logs"));
    if (InTheConsole)
      ClickNode(Window.get(), ClusterNode(Window.get()));
    Cluster.DelayNext(1, 10000, InTheConsole ? QStringLiteral("/_cluster/health") : QStringLiteral("/logs/_mapping"));
    Cluster.ClearRequests();
    QElapsedTimer SinceQuit;
    int RequestsAtQuit = -1;
    auto QuitDuringTheWait = [&]()
    {
      DuringTheWait(400,
                    [&]()
                    {
                      RequestsAtQuit = Cluster.RequestCount();
                      SinceQuit.start();
                      if (Exit)
                        QCoreApplication::exit(0);
                      else
                        QCoreApplication::quit();
                    });
    };
    QPointer<QDialog> Console;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* AConsole)
        {
          Console = AConsole;
          QTimer::singleShot(100, AConsole,
                             [&, AConsole]()
                             {
                               Control<QLineEdit>(AConsole, "ebURL")->setText(QStringLiteral("_cluster/health"));
                               QuitDuringTheWait();
                               QTest::mouseClick(Control<QPushButton>(AConsole, "btnGet"), Qt::LeftButton);
                             });
          AConsole->exec();
        });
    QTimer::singleShot(0, Window.get(),
                       [&]()
                       {
                         if (InTheConsole)
                           Trigger(Window.get(), "btnConsole");
                         else
                         {
                           QuitDuringTheWait();
                           ClickNode(Window.get(), Logs);
                         }
                       });
    // Ends a loop that the quit did not end.
    QTimer Stuck;
    Stuck.setSingleShot(true);
    QObject::connect(&Stuck, &QTimer::timeout, []() { QCoreApplication::exit(1); });
    Stuck.start(15000);
    // The program's event loop, as main() runs it.
    QApplication::exec();
    const qint64 Ended = SinceQuit.elapsed();

    QCOMPARE(RequestsAtQuit, 1);
    QVERIFY2(Ended < 2000, qPrintable(QStringLiteral("the event loop ended %1 ms after the quit").arg(Ended)));
    RunEventLoop(300);
    QCOMPARE(Cluster.RequestCount(), RequestsAtQuit);
    QVERIFY(Dialogs.Messages.isEmpty());
    QCOMPARE(Window->isVisible(), Exit);
    QVERIFY(!Console || !Console->isVisible());
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral(" ERROR - ")), QStringList());
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral("the command is abandoned")).size(), 1);
  }

  // A press dropped during the wait (on the check box of another node) is
  // released once the command is over: the release is dropped with it, so
  // that no control gets the end of a press it never saw. The next click is
  // taken whole. (The command is started with a key: the mouse is free.)
  void TheReleaseOfAPressDroppedDuringTheWaitIsDropped()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    QTreeView* TreeView = Tree(Window.get());
    const QModelIndex Logs = Child(ClusterNode(Window.get()), QStringLiteral("logs"));
    const QModelIndex Metrics = Child(ClusterNode(Window.get()), QStringLiteral("metrics"));
    ClickNode(Window.get(), Metrics);
    const QPoint Box = CheckBoxRect(TreeView, Metrics).center();
    Cluster.DelayNext(1, 800, QStringLiteral("/logs/_mapping"));
    DuringTheWait(300, [&]() { QTest::mousePress(TreeView->viewport(), Qt::LeftButton, Qt::NoModifier, Box); });
    QTest::keyClick(TreeView, Qt::Key_Up);
    QCOMPARE(TreeView->currentIndex(), QModelIndex(Logs));
    RunEventLoop(100);
    TMouseCounter Mouse(TreeView->viewport());
    QTest::mouseRelease(TreeView->viewport(), Qt::LeftButton, Qt::NoModifier, Box);

    QCOMPARE(Mouse.Releases, 0);
    QVERIFY(!IsChecked(Metrics));
    QCOMPARE(TreeView->currentIndex(), QModelIndex(Logs));
    ClickCheckBox(TreeView, Metrics);
    QCOMPARE(Mouse.Presses, 1);
    QCOMPARE(Mouse.Releases, 1);
    QVERIFY(IsChecked(Metrics));
  }

  // After the wait the command opens a dialog (the error box of a refused
  // alias list): input that comes to the dialog from the moment it shows is
  // taken, even while the input queued during the wait is still being
  // dropped. Enter, queued as the box shows, answers it.
  void ADialogAfterTheWaitTakesInput()
  {
    TTestCluster Cluster(7);
    TBoxAnswer Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Cluster.DelayNext(1, 500, QStringLiteral("/_cat/indices"));
    Cluster.FailNext(1, 500, QStringLiteral("/_cat/aliases"));
    Trigger(Window.get(), "ppmiRefresh");

    QCOMPARE(Dialogs.Boxes, 1);
    QVERIFY2(Dialogs.Messages[0].Text.startsWith(QStringLiteral("Could not read the alias list of ")),
             qPrintable(Dialogs.Messages[0].Text));
    QVERIFY2(Dialogs.AnsweredByKey, "the box did not take the Enter that came as it showed");
  }
  // The user clicks "metrics" while the command of "logs" runs: just as the
  // answer for the mapping comes in, while the window is busy (the click is
  // queued behind the answer), or after it, while the command still reads
  // the documents. The click starts nothing, neither inside the wait nor
  // once the command has returned: it was aimed at a window the user no
  // longer sees. The command ends on the node it started on, with that
  // node's mapping.
  void AQueuedClickStartsNothing_data()
  {
    QTest::addColumn<bool>("WhileTheCommandGoesOn");
    QTest::newRow("as the answer lands") << false;
    QTest::newRow("while the command goes on") << true;
  }
  void AQueuedClickStartsNothing()
  {
    QFETCH(bool, WhileTheCommandGoesOn);
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    const QModelIndex Logs = Child(ClusterNode(Window.get()), QStringLiteral("logs"));
    const QModelIndex Metrics = Child(ClusterNode(Window.get()), QStringLiteral("metrics"));
    Cluster.ClearRequests();
    TQueuedClick Click(Window.get(), Metrics);
    std::atomic<bool> Queued{false};
    std::thread User;
    if (!WhileTheCommandGoesOn)
    {
      Cluster.DelayNext(1, 800, QStringLiteral("/logs/_mapping"));
      DuringTheWait(300,
                    [&]()
                    {
                      Click.Queue();
                      Queued = true;
                      // Busy past the answer: it lands behind the click.
                      QThread::msleep(1000);
                    });
    }
    else
    {
      // The mapping is waited for; the search then blocks for a moment
      // too short for a wait, during which the click comes.
      Cluster.DelayNext(1, 400, QStringLiteral("/logs/_mapping"));
      Cluster.DelayNext(1, 50, QStringLiteral("/logs/_search"));
      User = std::thread(
          [&]()
          {
            QElapsedTimer Clock;
            Clock.start();
            while (!AnyRequestBelow(Cluster, QStringLiteral("/logs/_search")) && Clock.elapsed() < 10000)
              QThread::msleep(2);
            Click.Queue();
            Queued = true;
          });
    }
    ClickNode(Window.get(), Logs);
    if (User.joinable())
      User.join();
    RunEventLoop(300);

    QVERIFY(Queued);
    QCOMPARE(Tree(Window.get())->currentIndex(), QModelIndex(Logs));
    QVERIFY(!AnyRequestBelow(Cluster, QStringLiteral("/metrics")));
    QCOMPARE(Control<QAbstractItemView>(Window.get(), "tvMappings")->model()->rowCount(), 1);
    QVERIFY(Dialogs.Messages.isEmpty());
    // Clicks after the command are taken.
    ClickNode(Window.get(), Metrics);
    QCOMPARE(Tree(Window.get())->currentIndex(), QModelIndex(Metrics));
  }

  // A request of another thread (the version check's) blocks that thread and
  // leaves the main thread's events alone.
  void RequestsOfOtherThreadsDoNotWaitThroughTheWindows()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TRequestWait::Install();
    Cluster.DelayNext(1, 600, QStringLiteral("/"));
    std::atomic<int> Status{0};
    std::thread Worker(
        [&]()
        {
          TEndpointClient Client(Cluster.BaseURL(), 0, QString(), QString(), QString());
          Client.Get();
          Status = Client.StatusCode();
        });
    bool EverWaiting = false;
    QElapsedTimer Clock;
    Clock.start();
    while (Status == 0 && Clock.elapsed() < 10000)
    {
      EverWaiting = EverWaiting || TRequestWait::Waiting();
      QTest::qWait(20);
    }
    Worker.join();
    QCOMPARE(Status.load(), 200);
    QVERIFY(!EverWaiting);
  }

  void StartUpWindowIsOnTheScreenBeforeTheConnectIsAnswered()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillCluster(Cluster);
    // The root document comes after HeldMs.
    Cluster.DelayNext(1, HeldMs, QStringLiteral("/"));
    TTestDialogs Dialogs;
    auto Window = NewMainWindow();
    Dialogs.ModalAnswers.push_back(AnswerConnect(Cluster.BaseURL()));
    QVERIFY(SelectBaseURL(Window.get()));
    TPaintCounter Paints(Tree(Window.get())->viewport());
    Paints.On = true;
    bool Exposed = false;
    int Clusters = -1, PaintsInWait = 0, RootRequests = -1;
    DuringTheWait(800,
                  [&]()
                  {
                    Exposed = Window->isVisible() && Window->windowHandle() && Window->windowHandle()->isExposed();
                    Clusters = ClusterCount(Window.get());
                    PaintsInWait = Paints.Paints;
                    RootRequests = Cluster.RequestCount();
                  });
    Window->show();
    QVERIFY(Exposed);
    QCOMPARE(RootRequests, 1); // asked, not answered
    QCOMPARE(Clusters, 0);
    QVERIFY(PaintsInWait > 0);
    // Answered: the cluster is in the tree.
    QCOMPARE(ClusterCount(Window.get()), 1);
    QCOMPARE(ChildTexts(ClusterNode(Window.get())), (QStringList{QStringLiteral("logs"), QStringLiteral("metrics")}));
  }
};

QTEST_MAIN(TWaitingTest)
#include "test_waiting.moc"
