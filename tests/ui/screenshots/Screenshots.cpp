// Screenshots of every window and dialog at the size it first opens with,
// against the test cluster's demo data, for looking at the windows as a new
// user sees them. Not a test: it checks nothing.
//
//   QT_QPA_PLATFORM=offscreen screenshots [--version N] [--out FOLDER]
//
// Writes FOLDER/vN-<window>.png (default folder: the current one).

#include "../UiTestHelper.h"

#include "TestCluster.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/StartUp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <cstdio>

namespace
{
// Stays empty until main has read the options; main then puts the current folder in its place, so
// Shot finds a usable folder from the first picture on.
QString GOutFolder;
// Chooses the version the test cluster is created with and also starts each file name, so runs for
// different versions can share a folder. A value that is no number becomes 0, as toInt gives.
int GVersion = 7;

// Also serves dialogs that a modal answer receives before they are shown, hence the show() for a
// hidden window. The result of the wait is dropped on purpose: a window not exposed within two
// seconds is still photographed.
void Settle(QWidget* AWindow)
{
  if (!AWindow->isVisible())
    AWindow->show();
  (void)QTest::qWaitForWindowExposed(AWindow, 2000);
  // qWait keeps the event loop running, so layout and paint events still queued after the exposure
  // are handled before the picture is taken.
  QTest::qWait(150);
}

// A picture that cannot be saved is reported on stderr and the run goes on, so one bad file does
// not cost the rest.
void Shot(QWidget* AWindow, const QString& AName)
{
  Settle(AWindow);
  // With version 7 and the name "connect" this gives v7-connect.png in the output folder; an
  // existing file of that name is overwritten.
  const QString File = QDir(GOutFolder).filePath(QStringLiteral("v%1-%2.png").arg(GVersion).arg(AName));
  if (!AWindow->grab().save(File))
    std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
  else
    std::printf("%s (%dx%d)\n", qPrintable(File), AWindow->width(), AWindow->height());
}

// An answer for the next modal window: take its picture, then cancel it
// (after AThen, which may work it further).
TTestDialogs::TModalAnswer ShotAnswer(const QString& AName, std::function<void(QDialog*)> AThen = {})
{
  // Both values are captured by copy, because the answer waits in the queue after the parameters
  // of ShotAnswer are gone.
  return [AName, AThen](QDialog* ADialog)
  {
    Shot(ADialog, AName);
    // Calling an empty std::function throws, and most callers pass none.
    if (AThen)
      AThen(ADialog);
    // Shot left the dialog visible, so it is hidden here. The result set next is what the modal
    // call then reports, so the command behind the dialog sees a cancel.
    ADialog->hide();
    ADialog->setResult(QDialog::Rejected);
  };
}

// Works a command; an answer the command did not use is dropped, so that it
// cannot answer the next command's window.
void Run(TTestDialogs& ADialogs, TfmMain* AWindow, const char* AAction)
{
  // The check below relies on the action opening its modal window, and so using up the queued
  // answer, before Trigger returns.
  Trigger(AWindow, AAction);
  if (!ADialogs.ModalAnswers.empty())
    std::printf("%s opened no window\n", AAction);
  ADialogs.ModalAnswers.clear();
}

// Finds a tool window that a command opened without handing it over. The class name must match
// exactly, and hidden windows are passed over; nullptr means none is open, and the callers then
// skip its pictures.
QWidget* TopLevelNamed(const QString& AClass)
{
  for (QWidget* Widget : QApplication::topLevelWidgets())
    if (Widget->isVisible() && QString::fromLatin1(Widget->metaObject()->className()) == AClass)
      return Widget;
  return nullptr;
}
} // namespace

// Returns 1 when the connection is not made, otherwise 0, even if some pictures could not be
// written or windows did not open.
int main(int argc, char* argv[])
{
  QApplication App(argc, argv);
  const QStringList Args = App.arguments();
  for (int I = 1; I + 1 < Args.size(); ++I)
  {
    if (Args[I] == QLatin1String("--version"))
      GVersion = Args[++I].toInt();
    else if (Args[I] == QLatin1String("--out"))
      GOutFolder = Args[++I];
  }
  if (GOutFolder.isEmpty())
    GOutFolder = QDir::currentPath();
  QDir().mkpath(GOutFolder);

  // Declared ahead of the dialogs, the cluster and the window, so it is destroyed after them, also
  // on the early return.
  TSettingsSandbox Settings;
  TTestDialogs Dialogs;
  TTestCluster Cluster(GVersion);
  Cluster.Start();
  Cluster.State().LoadDemoData();

  // The connect dialog, empty and then filled in.
  auto Window = NewMainWindow();
  // Queued before SelectBaseURL, which opens the dialog. The same answer photographs the empty
  // dialog, fills it and clicks OK.
  Dialogs.ModalAnswers.push_back(
      [&](QDialog* ADialog)
      {
        Shot(ADialog, QStringLiteral("connect"));
        AnswerConnect(Cluster.BaseURL())(ADialog);
      });
  if (!SelectBaseURL(Window.get()))
    return 1;
  Window->show();
  Shot(Window.get(), QStringLiteral("main-start"));

  auto* Pages = Control<QTabWidget>(Window.get(), "pcIndex");
  // A persistent index follows its row while the tree gains or loses others, so it can serve until
  // the end of the run.
  const QPersistentModelIndex ClusterItem = ClusterNode(Window.get());
  Tree(Window.get())->expand(ClusterItem);
  ClickNode(Window.get(), Child(ClusterItem, QStringLiteral("customers")));
  Shot(Window.get(), QStringLiteral("main-index-detail"));
  ClickTab(Pages, 1);
  Shot(Window.get(), QStringLiteral("main-mappings"));
  ClickRow(Control<QTableView>(Window.get(), "tvMappings"), 0);
  Shot(Window.get(), QStringLiteral("main-mappings-fields"));
  ClickTab(Pages, 3);
  Shot(Window.get(), QStringLiteral("main-query"));
  // Without a hit there is no row to click, and the document picture is left out.
  if (Control<QTableView>(Window.get(), "tvResults")->model()->rowCount() > 0)
  {
    ClickRow(Control<QTableView>(Window.get(), "tvResults"), 0);
    Shot(Window.get(), QStringLiteral("main-query-document"));
  }

  // Dialogs of the index and mapping commands, and the query dialog.
  Dialogs.ModalAnswers.push_back(ShotAnswer(QStringLiteral("query")));
  Run(Dialogs, Window.get(), "btnFind");
  Dialogs.ModalAnswers.push_back(ShotAnswer(QStringLiteral("new-index")));
  Run(Dialogs, Window.get(), "ppmiNewIndex");
  Dialogs.ModalAnswers.push_back(ShotAnswer(QStringLiteral("new-mapping")));
  Run(Dialogs, Window.get(), "ppmiNewMapping");
  ClickTab(Pages, 1);
  ClickRow(Control<QTableView>(Window.get(), "tvMappings"), 0);
  Dialogs.ModalAnswers.push_back(ShotAnswer(QStringLiteral("new-property")));
  Run(Dialogs, Window.get(), "ppmiNewProperty");
  // The ticks are set for the alias command and cleared right after it, so that they do not show
  // in later pictures.
  SetChecked(Child(ClusterItem, QStringLiteral("customers")));
  SetChecked(Child(ClusterItem, QStringLiteral("orders-2024")));
  Dialogs.ModalAnswers.push_back(ShotAnswer(QStringLiteral("alias")));
  Run(Dialogs, Window.get(), "ppmiAlias");
  SetChecked(Child(ClusterItem, QStringLiteral("customers")), false);
  SetChecked(Child(ClusterItem, QStringLiteral("orders-2024")), false);

  ClickNode(Window.get(), Child(ClusterItem, QStringLiteral("london-customers")));
  ClickTab(Pages, 0);
  Shot(Window.get(), QStringLiteral("main-alias-detail"));

  ClickNode(Window.get(), ClusterItem);
  ClickTab(Pages, 2);
  Shot(Window.get(), QStringLiteral("main-shards"));
  // Grouped by index name, every group open.
  if (auto* GroupBy = Window->findChild<QComboBox*>(QStringLiteral("cbShardsGroupBy")))
  {
    GroupBy->setCurrentIndex(GroupBy->findText(QStringLiteral("Index Name")));
    if (auto* Grouped = Window->findChild<QTreeView*>(QStringLiteral("tvShardsGrouped")))
      Grouped->expandAll();
    Shot(Window.get(), QStringLiteral("main-shards-grouped"));
    // Back to the first grouping choice before the export command runs.
    GroupBy->setCurrentIndex(0);
  }
  Dialogs.ModalAnswers.push_back(ShotAnswer(QStringLiteral("spreadsheet")));
  Run(Dialogs, Window.get(), "ppmiExport");

  // The tool windows.
  Run(Dialogs, Window.get(), "btnNodes");
  if (QWidget* Nodes = TopLevelNamed(QStringLiteral("TfmNodesView")))
  {
    Shot(Nodes, QStringLiteral("nodes"));
    auto* NodePages = Control<QTabWidget>(Nodes, "pcNodeDetail");
    ClickTab(NodePages, 1);
    Shot(Nodes, QStringLiteral("nodes-machine"));
    Nodes->close();
  }
  Run(Dialogs, Window.get(), "btnClusterHealthDetail");
  if (QWidget* Health = TopLevelNamed(QStringLiteral("TfmClusterHealthDetail")))
  {
    Shot(Health, QStringLiteral("cluster-health"));
    Health->close();
  }
  Dialogs.ModalAnswers.push_back(ShotAnswer(QStringLiteral("templates")));
  Run(Dialogs, Window.get(), "btnTemplates");
  Dialogs.ModalAnswers.push_back(
      ShotAnswer(QStringLiteral("users"),
                 [&Dialogs](QDialog* AUsers)
                 {
                   auto* Change = AUsers->findChild<QAction*>(QStringLiteral("ppmiChangePassword"));
                   if (!Change)
                     return;
                   // Queued while the users dialog is still being answered, for the window that
                   // trigger() opens. If none opens, the answer is left over and Run reports it
                   // under btnUsers.
                   Dialogs.ModalAnswers.push_back(ShotAnswer(QStringLiteral("change-password")));
                   Change->trigger();
                 }));
  Run(Dialogs, Window.get(), "btnUsers");
  Dialogs.ModalAnswers.push_back(ShotAnswer(QStringLiteral("console")));
  Run(Dialogs, Window.get(), "btnConsole");

  for (const auto& Message : Dialogs.Messages)
    std::printf("message: %s\n", qPrintable(Message.Text));
  if (Dialogs.UnexpectedModals > 0)
    std::printf("%d modal windows went unanswered\n", Dialogs.UnexpectedModals);
  // The window goes before the cluster stops, so it is not left connected to a stopped server.
  Window->close();
  Window.reset();
  Cluster.Stop();
  return 0;
}
