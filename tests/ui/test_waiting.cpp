// The main window while a request waits for a slow cluster: it keeps
// painting and resizing, takes no click or key (not even one queued as the
// answer comes, nor after it while the command goes on), holds back a close
// and news from the background until the command and its dialogs are over,
// and is on the screen before the start-up connect is answered.

#include "UiTestHelper.h"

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
#include <QTest>
#include <QMessageBox>
#include <QMouseEvent>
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
// its own) and answers each with Enter after AnswerAfterMs; what the box
// said is recorded as TTestDialogs records it.
class TShownMessageBoxes : public TTestDialogs
{
public:
  int AnswerAfterMs = 300;
  std::function<void()> WhileShown;

  int MessageDlg(QWidget* AParent, const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                 const QString& AInformativeText) override
  {
    Messages.append({AText, AType, AButtons, AInformativeText});
    QTimer::singleShot(AnswerAfterMs, qApp,
                       [this]()
                       {
                         auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                         if (!Box)
                           return;
                         if (WhileShown)
                           WhileShown();
                         QTest::keyClick(Box, Qt::Key_Return);
                       });
    return TDialogs::MessageDlg(AParent, AText, AType, AButtons, AInformativeText);
  }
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

  void ACloseDuringTheWaitClosesOnceTheCommandIsOver()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    // The test goes on once the window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    Cluster.DelayNext(1, 1500, QStringLiteral("/logs/_mapping"));
    bool StillShown = false;
    DuringTheWait(400,
                  [&]()
                  {
                    CloseFromOutside(Window.get());
                    StillShown = Window->isVisible();
                  });
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("logs")));
    QVERIFY(StillShown);
    // The command ended with everything loaded, on a window that still exists.
    QCOMPARE(Control<QAbstractItemView>(Window.get(), "tvMappings")->model()->rowCount(), 1);
    QTRY_VERIFY(!Window->isVisible());
    QApplication::setQuitOnLastWindowClosed(true);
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

  // The window is closed while the index list waits; the alias list is then
  // refused and the command shows its error box. The close is carried out
  // once the box is answered and the command is over.
  void ACloseDuringTheWaitOutlivesTheErrorBoxThatFollows()
  {
    TTestCluster Cluster(7);
    TShownMessageBoxes Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    QApplication::setQuitOnLastWindowClosed(false);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Cluster.DelayNext(1, 1000, QStringLiteral("/_cat/indices"));
    Cluster.FailNext(1, 500, QStringLiteral("/_cat/aliases"));
    bool ClosedInWait = true, ClosedUnderBox = true;
    Dialogs.WhileShown = [&]() { ClosedUnderBox = !Window->isVisible(); };
    DuringTheWait(300,
                  [&]()
                  {
                    CloseFromOutside(Window.get());
                    ClosedInWait = !Window->isVisible();
                  });
    Trigger(Window.get(), "ppmiRefresh");

    QVERIFY(!ClosedInWait);
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY2(Dialogs.Messages[0].Text.startsWith(QStringLiteral("Could not read the alias list of ")),
             qPrintable(Dialogs.Messages[0].Text));
    QVERIFY(!ClosedUnderBox);
    QTRY_VERIFY(!Window->isVisible());
    QApplication::setQuitOnLastWindowClosed(true);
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
