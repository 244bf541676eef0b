// The users window against the test cluster: its grid data source, loading
// the users (and failures that say why), the metadata of the focused user,
// password changes (encoded user names, escaped bodies, the restart notice,
// cancelling, failures that say why, and the password never reaching the log
// or the message), and the main window's "Users" button.

#include "UiTestHelper.h"

#include "TestCluster.h"
#include "cluster/ClusterInfo.h"
#include "cluster/Elastic.User.h"
#include "cluster/EndPointClient.h"
#include "Common/Forms/CommandGuard.h"
#include "ui/main/CorvantisMain.h"
#include "ui/models/GridDataSources.h"
#include "ui/main/PropertyGrid.h"
#include "ui/main/StartUp.h"
#include "ui/tools/Users.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace
{
// FillUsers secures the cluster with this pair and InfoOf hands the same pair to the window by
// default. If the two went apart, the window would sign in with credentials the cluster does not
// know.
const QString AdminName = QStringLiteral("admin");
const QString AdminPassword = QStringLiteral("admin-secret");

// Every user made here starts with the password "initial-secret". No test types that text into the
// dialog, so a later CheckCredentials with the typed password can only succeed if the change
// reached the cluster.
TTestUser NewUser(const QString& AName, const QStringList& ARoles, const QString& AFullName = QString(),
                  const QString& AEmail = QString(), bool AEnabled = true)
{
  TTestUser User;
  User.UserName = AName;
  User.Password = QStringLiteral("initial-secret");
  User.Roles = ARoles;
  User.FullName = AFullName;
  User.Email = AEmail;
  User.Enabled = AEnabled;
  return User;
}

// A secured cluster with the administrator the window connects as, a user
// with two roles and metadata, one without roles, and one whose name holds a
// blank and a slash.
void FillUsers(TTestCluster& ACluster)
{
  // The administrator becomes a user of the cluster too. It is listed first, before the users
  // added below, so the tests count four users, not three.
  ACluster.EnableSecurity(AdminName, AdminPassword);
  TTestUser Jack = NewUser(QStringLiteral("jack"), {QStringLiteral("admin"), QStringLiteral("other_role1")},
                           QStringLiteral("Jack Nicholson"), QStringLiteral("jacknich@example.com"));
  // One value of each kind the metadata grid has to print: a number, a string, a Boolean and a
  // nested object. FocusedUserShowsItsMetadata expects them in this order.
  Jack.Metadata = TJsonValue::ParseObject(QStringLiteral("{\"intelligence\":7,\"team\":\"ops\",\"lead\":true,\"deep\":{\"a\":[1,2]}}"));
  ACluster.State().AddUser(std::move(Jack));
  ACluster.State().AddUser(NewUser(QStringLiteral("nobody"), {}, QString(), QString(), false));
  ACluster.State().AddUser(NewUser(QStringLiteral("bob smith/x"), {QStringLiteral("viewer")}));
}

// The cluster info the main window would hold for ACluster.
std::unique_ptr<TClusterInfo> InfoOf(const TTestCluster& ACluster, const QString& AUserName = AdminName,
                                     const QString& APassword = AdminPassword)
{
  // Each call makes a new info owned by the caller. The tests write `*InfoOf(Cluster)` in the
  // window's declaration, so the info is destroyed as soon as the constructor returns; whatever
  // the window needs later, such as the credentials for a password change, it must have copied by
  // then.
  return ClusterInfoFor(ACluster, AUserName, APassword);
}

QTableView* UsersView(QWidget* AWindow)
{
  return AWindow->findChild<QTableView*>(QStringLiteral("tvUsers"));
}

QTreeWidget* MetadataGrid(QWidget* AWindow)
{
  return AWindow->findChild<QTreeWidget*>(QStringLiteral("vgMetadata"));
}

// The row is looked up by the text shown in the table, so it is right for the current sort order
// but goes stale after a sort. An unknown name gives -1, which is no valid row to click.
int RowOf(QWidget* AWindow, const QString& AUserName)
{
  return static_cast<int>(ColumnTexts(UsersView(AWindow), TUserGridDataSource::colUsername).indexOf(AUserName));
}

// A click on the user's row, as the user chooses one; with
// Qt::ControlModifier on the chosen row it takes the choice away.
void FocusUser(QWidget* AWindow, const QString& AUserName, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
  // The click needs a table that is laid out on the screen. Showing the window here lets a test
  // call FocusUser straight after the constructor.
  if (!AWindow->isVisible())
    AWindow->show();
  ClickRow(UsersView(AWindow), RowOf(AWindow, AUserName), AModifiers);
}

// The metadata grid as "caption=value" lines, a category as "[caption]".
QStringList MetadataRows(QWidget* AWindow)
{
  // Only top-level rows are read: column 0 holds the caption, column 1 the value. An empty grid
  // gives an empty list.
  QStringList Rows;
  QTreeWidget* Grid = MetadataGrid(AWindow);
  for (int I = 0; I < Grid->topLevelItemCount(); ++I)
  {
    const QTreeWidgetItem* Row = Grid->topLevelItem(I);
    // A row without CategoryRole yields an invalid variant, which toBool() turns into false, so it
    // is listed as a property.
    if (Row->data(0, PropertyGrid::CategoryRole).toBool())
      Rows.append(QStringLiteral("[%1]").arg(Row->text(0)));
    else
      Rows.append(Row->text(0) + u'=' + Row->text(1));
  }
  return Rows;
}

// The answer that types the password twice into the change-password dialog and clicks OK.
TTestDialogs::TModalAnswer AnswerPassword(const QString& APassword)
{
  // The password is captured by value because the answer runs later, when the dialog opens; a
  // reference to a temporary argument would be dangling by then.
  return [APassword](QDialog* ADialog)
  {
    // A failing QVERIFY returns from this lambda only, not from the test, so nothing is typed or
    // confirmed in a dialog with another title. The tests therefore also check afterwards what the
    // cluster received.
    QVERIFY(ADialog->windowTitle() == QStringLiteral("Change Password"));
    ADialog->findChild<QLineEdit*>(QStringLiteral("ebNewPassword"))->setText(APassword);
    ADialog->findChild<QLineEdit*>(QStringLiteral("ebRepeatPassword"))->setText(APassword);
    ADialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
  };
}

void ClickChangePassword(QWidget* AWindow)
{
  // Triggers the action directly, without opening the context menu. It acts on the current row, so
  // FocusUser has to come first; a queued dialog answer must be in place as well, because the
  // dialog runs inside trigger().
  AWindow->findChild<QAction*>(QStringLiteral("ppmiChangePassword"))->trigger();
}

// The user's row chosen with a click, then "Change Password" chosen from the
// table's context menu, opened with a right click on that row.
void ChangePasswordFromTheMenu(QWidget* AWindow, const QString& AUserName)
{
  // The context menu event below is sent without a right mouse press before it, so it would not
  // choose the row by itself. The row has to be current before the menu opens.
  FocusUser(AWindow, AUserName);
  QTableView* View = UsersView(AWindow);
  // visualRect gives viewport coordinates. That is why the event goes to the viewport and not to
  // the table, and why the global position is mapped from the viewport.
  const QPoint At = View->visualRect(View->model()->index(RowOf(AWindow, AUserName), 0)).center();
  QContextMenuEvent Event(QContextMenuEvent::Mouse, At, View->viewport()->mapToGlobal(At));
  QCoreApplication::sendEvent(View->viewport(), &Event);
  auto* Menu = AWindow->findChild<QMenu*>(QStringLiteral("ppmUsers"));
  // Relies on the menu opening without blocking: sendEvent must return while the menu is still up,
  // or there would be nothing left to click. QTRY_VERIFY keeps the event loop running until the
  // menu is visible.
  QTRY_VERIFY(Menu->isVisible());
  // The rectangle is in the menu's own coordinates, which is what mouseClick on the menu expects.
  // It is read only once the menu is visible and its items have their places.
  const QRect Item = Menu->actionGeometry(AWindow->findChild<QAction*>(QStringLiteral("ppmiChangePassword")));
  QTest::mouseClick(Menu, Qt::LeftButton, Qt::NoModifier, Item.center());
  QTRY_VERIFY(!Menu->isVisible());
}

// Picks the password changes out of everything the cluster recorded, so the read of the user list
// on opening does not count. The decoded path is compared, but only its end, so an encoded user
// name in the middle makes no difference. The result holds copies, which stay unchanged when the
// cluster records more.
std::vector<TRecordedRequest> PasswordRequests(const TTestCluster& ACluster)
{
  std::vector<TRecordedRequest> Result;
  for (const TRecordedRequest& Request : ACluster.Requests())
    if (Request.DecodedPath.endsWith(QStringLiteral("/_password")))
      Result.push_back(Request);
  return Result;
}

} // namespace

// Each test that opens the window builds its own cluster, so faults, changed passwords and
// recorded requests never pass from one test to the next. Within a test the order matters: the
// cluster is started and filled before the window, whose constructor already reads the users, and
// TTestDialogs exists before anything that may show a message or a dialog. QtTest runs a "_data"
// slot first and then the slot of the same name once per row.
class TUsersTest : public TWindowTestCase
{
  Q_OBJECT

private Q_SLOTS:
  // ---- grid data source ----------------------------------------------------

  void SourceShowsItsOwnCopyOfTheUsers()
  {
    // The list owns its users, which are moved into it. The second one gets nothing but a name, so
    // the checks on row 1 show how the defaults look: no roles and not enabled.
    auto List = std::make_unique<TElasticUserList>();
    {
      auto User = std::make_unique<TElasticUser>();
      User->SetUserName(QStringLiteral("jack"));
      User->SetFullName(QStringLiteral("Jack Nicholson"));
      User->SetEmail(QStringLiteral("jack@example.com"));
      User->Roles() << QStringLiteral("admin") << QStringLiteral("other_role1");
      User->SetEnabled(true);
      List->Add(std::move(User));
      auto Bare = std::make_unique<TElasticUser>();
      Bare->SetUserName(QStringLiteral("bare"));
      List->Add(std::move(Bare));
    }
    // The source receives a plain pointer and does not take over the list. Resetting the list
    // right after this would leave it reading freed memory if it kept the pointer.
    TUserGridDataSource Source(List.get());
    List.reset(); // the source shows its copy
    // The tester checks the model against Qt's rules for item models and reports a breach as a
    // failure of this test.
    QAbstractItemModelTester Tester(&Source, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(Source.rowCount(), 2);
    QCOMPARE(Source.columnCount(), 5);
    QStringList Captions;
    for (int Column = 0; Column < Source.columnCount(); ++Column)
      Captions.append(Source.headerData(Column, Qt::Horizontal).toString());
    // The captions are compared in column order, 0 to 4, so moving a column breaks this check even
    // if its contents stay right.
    QCOMPARE(Captions, (QStringList{QStringLiteral("Username"), QStringLiteral("Full Name"), QStringLiteral("Email"),
                                    QStringLiteral("Roles"), QStringLiteral("Enabled")}));

    QCOMPARE(Source.GetValue(0, TUserGridDataSource::colUsername).toString(), QStringLiteral("jack"));
    QCOMPARE(Source.GetValue(0, TUserGridDataSource::colFullName).toString(), QStringLiteral("Jack Nicholson"));
    QCOMPARE(Source.GetValue(0, TUserGridDataSource::colEmail).toString(), QStringLiteral("jack@example.com"));
    // Roles joined by a comma without blanks; none gives an empty cell.
    QCOMPARE(Source.GetValue(0, TUserGridDataSource::colRoles).toString(), QStringLiteral("admin,other_role1"));
    // QCOMPARE treats a null and an empty QString as equal, so this asks for an empty text and
    // does not tell the two apart.
    QCOMPARE(Source.GetValue(1, TUserGridDataSource::colRoles).toString(), QString());
    // Enabled is a Boolean shown as a check box.
    QCOMPARE(Source.GetValue(0, TUserGridDataSource::colEnabled).typeId(), QMetaType::Bool);
    // The check box state is asked for through the model's own role, as a view does. Row 0 was
    // enabled above; row 1 never was.
    QCOMPARE(Source.index(0, TUserGridDataSource::colEnabled).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(Source.index(1, TUserGridDataSource::colEnabled).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Five columns have the indexes 0 to 4, so 5 is the first one past the end. It gives a null
    // value and no exception.
    QVERIFY(Source.GetValue(0, 5).isNull());

    // A null list is allowed and makes an empty table.
    const TUserGridDataSource Empty(nullptr);
    QCOMPARE(Empty.rowCount(), 0);
  }

  // ---- loading ---------------------------------------------------------------

  void OpensWithTheClustersUsers_data()
  {
    QTest::addColumn<int>("Major");
    QTest::newRow("7") << 7;
    QTest::newRow("8") << 8;
  }

  void OpensWithTheClustersUsers()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    FillUsers(Cluster);
    // The main window is needed because LogLinesWith reads the log from it. It is created before
    // the users window, whose constructor already logs its request.
    auto Main = NewMainWindow();
    TTestDialogs Dialogs;

    // The window is never shown in this test: the users are read inside the constructor, so the
    // table can be checked as soon as it returns.
    TfmUsers Window(nullptr, *InfoOf(Cluster));
    QCOMPARE(Window.windowTitle(), QStringLiteral("Users"));
    for (const char* Name : {"gElasticUsers", "gUsers", "tvUsers", "gbUserMetadata", "vgMetadata", "btnClose"})
      QVERIFY2(Window.findChild<QWidget*>(QString::fromLatin1(Name)), Name);
    QVERIFY(Window.findChild<QMenu*>(QStringLiteral("ppmUsers")));
    QCOMPARE(Window.findChild<QAction*>(QStringLiteral("ppmiChangePassword"))->text(), QStringLiteral("Change Password"));

    // The cluster's order, not an alphabetical one: "bob smith/x" was added last and stays last.
    // The checks on rows 1 and 2 below depend on this order.
    QCOMPARE(ColumnTexts(UsersView(&Window), TUserGridDataSource::colUsername),
             (QStringList{AdminName, QStringLiteral("jack"), QStringLiteral("nobody"), QStringLiteral("bob smith/x")}));
    QCOMPARE(ColumnTexts(UsersView(&Window), TUserGridDataSource::colRoles),
             (QStringList{QStringLiteral("superuser"), QStringLiteral("admin,other_role1"), QString(),
                          QStringLiteral("viewer")}));
    QCOMPARE(ColumnTexts(UsersView(&Window), TUserGridDataSource::colFullName).at(1), QStringLiteral("Jack Nicholson"));
    // Row 2 is "nobody", the only user FillUsers adds as disabled.
    QCOMPARE(UsersView(&Window)->model()->index(2, TUserGridDataSource::colEnabled).data(Qt::CheckStateRole).toInt(),
             int(Qt::Unchecked));

    // One request, with the credentials the window was opened with.
    const auto Requests = Cluster.Requests();
    // The metadata of the first user is already on show at this point, yet there was only one
    // request: the list brings the metadata of all users with it.
    QCOMPARE(int(Requests.size()), 1);
    QCOMPARE(Requests.front().Path, QStringLiteral("/_security/user"));
    QCOMPARE(Requests.front().UserName, AdminName);
    QCOMPARE(LogLinesWith(Main.get(), QStringLiteral("Making Request: ") + Cluster.BaseURL() +
                                          QStringLiteral("/_security/user")).size(),
             1);
    QVERIFY(Dialogs.Messages.isEmpty());

    Window.findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    QCOMPARE(Window.result(), int(QDialog::Rejected));
  }

  // A failed read leaves the constructor with what failed, where, and why.
  void OpeningFailsWhenTheUsersCannotBeRead_data()
  {
    QTest::addColumn<int>("Major");
    // With 0 no fault is set up and Reason is not used; the cluster of that major version answers
    // by itself.
    QTest::addColumn<int>("FailStatus"); // 0: the cluster's own answer
    QTest::addColumn<QString>("Reason");
    QTest::addColumn<QStringList>("Said");
    QTest::addColumn<bool>("NoSecurityAPI");
    QTest::newRow("security switched off")
        << 7 << 500 << "Security must be explicitly enabled when using a [basic] license."
        << QStringList{"HTTP/1.1 500 Internal Server Error", "Security must be explicitly enabled"} << false;
    // The answer of a real 5.6 node, told for what it is.
    QTest::newRow("no _security endpoint (5.x)")
        << 5 << 0 << QString() << QStringList{"HTTP/1.1 400 Bad Request", "No endpoint or operation is available at [user]"}
        << true;
    // A 404 counts as a cluster without the API, whatever index the reason speaks of.
    QTest::newRow("not found") << 7 << 404 << "no such index [_security]" << QStringList{"HTTP/1.1 404 Not Found"}
                               << true;
  }

  void OpeningFailsWhenTheUsersCannotBeRead()
  {
    QFETCH(int, Major);
    QFETCH(int, FailStatus);
    QFETCH(QString, Reason);
    QFETCH(QStringList, Said);
    QFETCH(bool, NoSecurityAPI);
    TTestCluster Cluster(Major);
    Cluster.Start();
    FillUsers(Cluster);
    // The fault must be in place before the window is constructed, because that is when the
    // request is sent.
    if (FailStatus)
    {
      TTestFault Fault;
      Fault.Status = FailStatus;
      Fault.PathPrefix = QStringLiteral("/_security/user");
      Fault.Reason = Reason;
      Cluster.AddFault(Fault);
    }
    QString Message;
    // If the constructor does not throw, Message stays empty and the startsWith check below fails,
    // so a missing exception is noticed without a check of its own.
    try
    {
      TfmUsers Window(nullptr, *InfoOf(Cluster));
    }
    catch (const EError& E)
    {
      Message = E.Message();
    }
    // A cluster without the security API is told so first, plainly, then what it answered.
    const QString Start = NoSecurityAPI
                              ? QStringLiteral("Cluster %1 at %2 does not offer the security API at _security/user, so "
                                               "it has no users to list.\nThe server answered: ")
                              : QStringLiteral("Could not read the users of cluster %1 at %2: ");
    // Both arguments go into a single arg() call, which replaces %1 and %2 in one pass. A "%" in
    // the cluster's name is then not taken for a place marker.
    QVERIFY2(Message.startsWith(Start.arg(InfoOf(Cluster)->ClusterName(), Cluster.BaseURL())), qPrintable(Message));
    for (const QString& Part : Said)
      QVERIFY2(Message.contains(Part), qPrintable(Message));
  }

  // The answers of real clusters without the security API are known for
  // what they are; other failures are not.
  void NoSecurityAPIIsRecognisedInTheRealAnswers_data()
  {
    // The status alone does not decide. 400 stands for a missing API in the answers of 1.7, 2.4
    // and 5.6, but also appears below with the reason "bad user", where the API is there; so the
    // body has to be looked at too.
    QTest::addColumn<int>("Status");
    QTest::addColumn<QString>("Body"); // a fixture's path, or the body itself
    QTest::addColumn<bool>("NoSecurityAPI");
    QTest::newRow("1.7: no feature") << 400 << "es1/security-user-no-feature-1.7.6.json" << true;
    QTest::newRow("2.4: no feature") << 400 << "es2/security-user-no-feature-2.4.6.json" << true;
    QTest::newRow("5.6: no endpoint") << 400 << "es5/security-user-no-endpoint-5.6.16.json" << true;
    QTest::newRow("6.8: GET not allowed") << 405 << "es6/security-user-method-not-allowed-6.8.23.json" << true;
    QTest::newRow("7.17: GET not allowed") << 405 << "es7/security-user-method-not-allowed-7.17.29.json" << true;
    QTest::newRow("8.7: GET not allowed") << 405 << "es8/security-user-method-not-allowed-8.7.1.json" << true;
    // Here "error" is a plain string and not an object with a type and a reason, so the
    // recognition must cope with both shapes.
    QTest::newRow("no handler") << 400 << R"({"error":"no handler found for uri [/_security/user] and method [GET]"})"
                                << true;
    QTest::newRow("security off") << 500
                                  << R"({"error":{"type":"exception","reason":"Security must be explicitly enabled when using a [basic] license."}})"
                                  << false;
    QTest::newRow("other 400") << 400 << R"({"error":{"type":"illegal_argument_exception","reason":"bad user"}})"
                               << false;
    // Asking for credentials means that the API is there, so this must not be reported as a
    // cluster without it.
    QTest::newRow("unauthorised") << 401 << R"({"error":{"type":"security_exception","reason":"missing authentication"}})"
                                  << false;
  }

  void NoSecurityAPIIsRecognisedInTheRealAnswers()
  {
    QFETCH(int, Status);
    QFETCH(QString, Body);
    QFETCH(bool, NoSecurityAPI);
    // The ending tells the two kinds of Body apart: a fixture's path ends in ".json", a body
    // written into the row ends in a brace.
    if (Body.endsWith(QStringLiteral(".json")))
    {
      // CORVANTIS_FIXTURES_DIR is joined with "/" by the compiler, so the build has to define it
      // as a quoted string literal.
      QFile File(QStringLiteral(CORVANTIS_FIXTURES_DIR "/") + Body);
      // A missing fixture fails here with its file name. Without this check an empty body would be
      // judged and the failure would point at the recognition.
      QVERIFY2(File.open(QIODevice::ReadOnly), qPrintable(File.fileName()));
      Body = QString::fromUtf8(File.readAll());
    }
    // The decision is a static function of status and body, so it is tested without a cluster or a
    // window.
    QCOMPARE(TfmUsers::NoSecurityAPI(Status, Body), NoSecurityAPI);
  }

  // ---- metadata ----------------------------------------------------------------

  void FocusedUserShowsItsMetadata()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillUsers(Cluster);
    TTestDialogs Dialogs;
    TfmUsers Window(nullptr, *InfoOf(Cluster));
    // The window opens on the first user, chosen and shown.
    QCOMPARE(UsersView(&Window)->selectionModel()->selectedRows().size(), 1);
    // value(0) gives an empty string for an empty grid, so a missing row fails the comparison,
    // where at(0) would stop the program.
    QCOMPARE(MetadataRows(&Window).value(0), QStringLiteral("[Metadata]"));

    FocusUser(&Window, QStringLiteral("jack"));
    // The properties keep the order of the JSON text in FillUsers and are not sorted. The nested
    // object is printed as compact JSON in one row.
    QCOMPARE(MetadataRows(&Window),
             (QStringList{QStringLiteral("[Metadata]"), QStringLiteral("intelligence=7"), QStringLiteral("team=ops"),
                          QStringLiteral("lead=true"), QStringLiteral("deep={\"a\":[1,2]}")}));

    // A user without metadata: only the category row.
    FocusUser(&Window, QStringLiteral("nobody"));
    QCOMPARE(MetadataRows(&Window), QStringList{QStringLiteral("[Metadata]")});

    // The focus leaving every row (Ctrl+click on the chosen one) changes nothing.
    FocusUser(&Window, QStringLiteral("jack"));
    // The click before this one made jack the chosen row; Ctrl+click on a chosen row takes it out
    // of the selection.
    FocusUser(&Window, QStringLiteral("jack"), Qt::ControlModifier);
    QVERIFY(!UsersView(&Window)->currentIndex().isValid());
    // Five rows are the category and jack's four properties, so his metadata is still on show
    // although no row is current.
    QCOMPARE(MetadataRows(&Window).size(), 5);

    // Sorted by another column, the focused row still finds its own user.
    UsersView(&Window)->sortByColumn(TUserGridDataSource::colUsername, Qt::DescendingOrder);
    // Sorted downwards, "nobody" moves from row 2 to row 0. The grid still shows jack's five rows
    // before this click, so the single row expected next proves that the click was followed by an
    // update.
    FocusUser(&Window, QStringLiteral("nobody"));
    QCOMPARE(MetadataRows(&Window), QStringList{QStringLiteral("[Metadata]")});
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  // The table uses the window's width and cuts no user's name, e-mail
  // address or roles; the window uses the program's font.
  void TableIsReadableAtTheFirstSize()
  {
    TTestCluster Cluster(8);
    Cluster.Start();
    FillUsers(Cluster);
    // The longest full name and e-mail address of the test users, so these columns need more room
    // than the users of FillUsers ask for.
    Cluster.State().AddUser(NewUser(QStringLiteral("hamilton"), {QStringLiteral("kibana_admin")},
                                    QStringLiteral("Margaret Hamilton"),
                                    QStringLiteral("margaret.hamilton@example.com")));
    TfmUsers Window(nullptr, *InfoOf(Cluster));
    Window.show();
    // The column widths are compared with the viewport, so the window must have its real size on
    // the screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QTableView* View = UsersView(&Window);
    // The administrator, the three users of FillUsers and the one added above.
    QCOMPARE(View->model()->rowCount(), 5);
    QVERIFY(!ScrollsSideways(View));
    for (int Column = 0; Column < View->model()->columnCount(); ++Column)
      QCOMPARE(CutCells(View, View->horizontalHeader(), Column), QStringList());
    // The columns together are exactly as wide as the viewport: no empty strip on the right and
    // nothing beyond the edge.
    QCOMPARE(View->horizontalHeader()->length(), View->viewport()->width());
    QCOMPARE(Window.font(), NewMainWindow()->font());
  }

  // ---- password change -----------------------------------------------------------

  void ChangesAnotherUsersPassword()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillUsers(Cluster);
    auto Main = NewMainWindow();
    TTestDialogs Dialogs;
    TfmUsers Window(nullptr, *InfoOf(Cluster));

    // A name with a blank and a slash, a password with a quote and a backslash.
    const QString Name = QStringLiteral("bob smith/x");
    // Without the C++ escapes the password reads new"pa\ss word. In a JSON body the quote and the
    // backslash need escaping again, giving new\"pa\\ss word.
    const QString Password = QStringLiteral("new\"pa\\ss word");
    FocusUser(&Window, Name);
    // The answer has to be queued before the action is triggered, because the modal dialog opens
    // and closes inside that call.
    Dialogs.ModalAnswers.push_back(AnswerPassword(Password));
    ClickChangePassword(&Window);
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    // An empty queue shows that the dialog really opened and used its answer; otherwise the checks
    // below could fail for the wrong reason.
    QVERIFY(Dialogs.ModalAnswers.empty());

    const auto Requests = PasswordRequests(Cluster);
    QCOMPARE(int(Requests.size()), 1);
    const TRecordedRequest& Request = Requests.front();
    QCOMPARE(Request.Method, QStringLiteral("POST"));
    // The blank becomes %20 and the slash %2F. A plain slash would split the name into the
    // segments "bob smith" and "x" and address another resource.
    QCOMPARE(Request.Path, QStringLiteral("/_security/user/bob%20smith%2Fx/_password"));
    QCOMPARE(Request.UserName, AdminName); // the window's credentials, not the changed user's
    QCOMPARE(Request.Status, 200);
    const TJsonValue Body = TJsonValue::ParseObject(Request.Body);
    QCOMPARE(Body.Count(), 1);
    // Parsing the recorded body must give back the typed text, which proves that the quote and the
    // backslash were escaped correctly. Count() above shows that nothing but the password was
    // sent.
    QCOMPARE(Body.Find(u"password")->ScalarText(), Password);
    QVERIFY(Cluster.State().CheckCredentials(Name, Password));

    // Logged without the password; no message for another user.
    QCOMPARE(LogLinesWith(Main.get(), QStringLiteral("Post new password for user bob smith/x. {}.")).size(), 1);
    QCOMPARE(LogLinesWith(Main.get(), QStringLiteral("Making Request: ") + Cluster.BaseURL() +
                                          QStringLiteral("/_security/user/bob%20smith%2Fx/_password")).size(),
             1);
    // Two searches are needed because neither form contains the other: this one looks for the
    // typed form pa\ss, the next for the form escaped for JSON, pa\\ss.
    QVERIFY(LogLinesWith(Main.get(), QStringLiteral("pa\\ss")).isEmpty());
    QVERIFY(LogLinesWith(Main.get(), QStringLiteral("pa\\\\ss")).isEmpty());
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  // A user named "." (a legal name) is that one path segment: the change
  // reaches that user, not the collection's path (where the server would
  // change the password of the user who is logged in).
  void AUserNamedDotIsThatUser()
  {
    TTestCluster Cluster(8);
    Cluster.Start();
    FillUsers(Cluster);
    Cluster.State().AddUser(NewUser(QStringLiteral("."), {QStringLiteral("viewer")}));
    // Taken as a relative step, ".." would even leave the user collection:
    // /_security/user/../_password shortens to /_security/_password.
    Cluster.State().AddUser(NewUser(QStringLiteral(".."), {QStringLiteral("viewer")}));
    auto Main = NewMainWindow();
    TTestDialogs Dialogs;
    TfmUsers Window(nullptr, *InfoOf(Cluster));
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));

    for (const QString& Name : {QStringLiteral("."), QStringLiteral("..")})
    {
      Dialogs.ModalAnswers.push_back(AnswerPassword(QStringLiteral("dot-secret")));
      // Goes the whole way through the context menu, which needs the window on the screen; hence
      // the wait for it above.
      ChangePasswordFromTheMenu(&Window, Name);
      QVERIFY(Dialogs.ModalAnswers.empty());
      QVERIFY(Cluster.State().CheckCredentials(Name, QStringLiteral("dot-secret")));
    }
    const auto Requests = PasswordRequests(Cluster);
    QCOMPARE(int(Requests.size()), 2);
    // The dots arrive encoded in the raw path, so nothing on the way has shortened it.
    QCOMPARE(Requests[0].Path, QStringLiteral("/_security/user/%2E/_password"));
    QCOMPARE(Requests[1].Path, QStringLiteral("/_security/user/%2E%2E/_password"));
    // The administrator's password still being valid shows that neither change hit the user who is
    // logged in.
    QVERIFY(Cluster.State().CheckCredentials(AdminName, AdminPassword));
    QVERIFY(Dialogs.Messages.isEmpty());
    // Exactly one line fits: the request for ".." has %2E%2E between the slashes and does not
    // contain this text.
    QCOMPARE(LogLinesWith(Main.get(), QStringLiteral("Making Request: ") + Cluster.BaseURL() +
                                          QStringLiteral("/_security/user/%2E/_password")).size(),
             1);
  }

  void ChangingTheConnectedUsersPasswordAsksForARestart()
  {
    TTestCluster Cluster(8);
    Cluster.Start();
    FillUsers(Cluster);
    TTestDialogs Dialogs;
    TfmUsers Window(nullptr, *InfoOf(Cluster));
    // The user changed is the one the window is connected as. That is what brings up the notice;
    // ChangesAnotherUsersPassword expects no message for any other user.
    FocusUser(&Window, AdminName);
    Dialogs.ModalAnswers.push_back(AnswerPassword(QStringLiteral("changed-secret")));
    ClickChangePassword(&Window);
    QCOMPARE(int(PasswordRequests(Cluster).size()), 1);
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages.front().Text, QStringLiteral("You must restart Corvantis."));
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtInformation);
    // The notice is shown after a change that took effect, not in place of it.
    QVERIFY(Cluster.State().CheckCredentials(AdminName, QStringLiteral("changed-secret")));
  }

  void NothingIsSentWithoutAUserOrAfterCancel()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillUsers(Cluster);
    TTestDialogs Dialogs;
    TfmUsers Window(nullptr, *InfoOf(Cluster));

    // No chosen row (Ctrl+click took the choice away): a message and no dialog.
    FocusUser(&Window, QStringLiteral("jack"));
    FocusUser(&Window, QStringLiteral("jack"), Qt::ControlModifier);
    // No answer is queued here, so a dialog opened by mistake would show up in UnexpectedModals,
    // checked below.
    ClickChangePassword(&Window);
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("You must select a user.")});
    QCOMPARE(Dialogs.UnexpectedModals, 0);

    // Cancelled dialog: nothing sent.
    FocusUser(&Window, QStringLiteral("jack"));
    Dialogs.ModalAnswers.push_back(AnswerCancel());
    ClickChangePassword(&Window);
    // The dialog did open and took the cancelling answer, so the missing request is due to the
    // cancel and not to a dialog that never came.
    QVERIFY(Dialogs.ModalAnswers.empty());
    QVERIFY(PasswordRequests(Cluster).empty());
    // Still only the message from the first step: cancelling adds none.
    QCOMPARE(Dialogs.Messages.size(), 1);
  }

  void AFailedChangeSaysWhy()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillUsers(Cluster);
    auto Main = NewMainWindow();
    TTestDialogs Dialogs;
    TfmUsers Window(nullptr, *InfoOf(Cluster));
    FocusUser(&Window, QStringLiteral("jack"));

    // The server refuses a password shorter than 6 characters.
    Dialogs.ModalAnswers.push_back(AnswerPassword(QStringLiteral("q7z")));
    ClickChangePassword(&Window);
    // The window does not check the length itself: the short password is sent and the server
    // refuses it.
    QCOMPARE(int(PasswordRequests(Cluster).size()), 1);
    QCOMPARE(PasswordRequests(Cluster).front().Status, 400);
    QCOMPARE(LogLinesWith(Main.get(), QStringLiteral("ERROR - Error in POST: ")).size(), 1);
    QCOMPARE(LogLinesWith(Main.get(), QStringLiteral("passwords must be at least [6] characters long")).size(), 1);
    // The line for a successful change must not appear after a failure.
    QVERIFY(LogLinesWith(Main.get(), QStringLiteral("Post new password")).isEmpty());
    QVERIFY(LogLinesWith(Main.get(), QStringLiteral("q7z")).isEmpty());
    QVERIFY(!Cluster.State().CheckCredentials(QStringLiteral("jack"), QStringLiteral("q7z")));
    // The user is told what failed and the server's reason.
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    const QString Shown = Dialogs.Messages.front().Text;
    QVERIFY2(Shown.startsWith(QStringLiteral("Could not change the password of user jack of cluster ")), qPrintable(Shown));
    QVERIFY2(Shown.contains(QStringLiteral("HTTP/1.1 400 Bad Request: Validation Failed: 1: passwords must be at least [6] "
                                           "characters long")),
             qPrintable(Shown));
    QVERIFY(!Shown.contains(QStringLiteral("q7z")));

    // The window stays usable: the next change goes through.
    Dialogs.ModalAnswers.push_back(AnswerPassword(QStringLiteral("long-enough")));
    // No new click on the row is needed: jack is still the current user after the failure.
    ClickChangePassword(&Window);
    QVERIFY(Cluster.State().CheckCredentials(QStringLiteral("jack"), QStringLiteral("long-enough")));
  }

  void AnAnswerThatRepeatsThePasswordIsLoggedWithoutIt()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillUsers(Cluster);
    auto Main = NewMainWindow();
    TTestDialogs Dialogs;
    TfmUsers Window(nullptr, *InfoOf(Cluster));
    FocusUser(&Window, QStringLiteral("jack"));
    // An error whose reason quotes the request body, as some servers' parse errors do.
    const QString Password = QStringLiteral("echo\"me-7");
    TTestFault Fault;
    Fault.Status = 400;
    // The prefix names jack's password path, so only the change itself meets this fault.
    Fault.PathPrefix = QStringLiteral("/_security/user/jack/_password");
    Fault.ErrorType = QStringLiteral("parse_exception");
    // The reason holds the password twice: inside the request body, escaped for JSON, and then
    // raw. The server's answer is JSON as well, so there both are escaped once more, for example
    // echo\"me-7 for the raw one.
    Fault.Reason = QStringLiteral("failed to parse [Source: ") + TElasticUser::PasswordChangeBody(Password) +
                   QStringLiteral("; raw: ") + Password + u']';
    Cluster.AddFault(Fault);
    Dialogs.ModalAnswers.push_back(AnswerPassword(Password));
    ClickChangePassword(&Window);
    // The rest of the reason must stay in the log; leaving out the whole answer would not pass.
    QCOMPARE(LogLinesWith(Main.get(), QStringLiteral("failed to parse [Source: ")).size(), 1);
    // "echo" stands before the quote, where the forms begin to differ, so this one search finds
    // the password in any of its escaped forms.
    QVERIFY(LogLinesWith(Main.get(), QStringLiteral("echo")).isEmpty());
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY2(Dialogs.Messages.front().Text.contains(QStringLiteral("failed to parse [Source: ")),
             qPrintable(Dialogs.Messages.front().Text));
    QVERIFY(!Dialogs.Messages.front().Text.contains(QStringLiteral("echo")));
  }

  // ---- the main window's button ------------------------------------------------

  void MainWindowOpensTheWindowForTheSelectedNodesCluster()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillUsers(Cluster);
    Cluster.State().AddIndex(QStringLiteral("logs"));
    TTestDialogs Dialogs;
    auto Main = NewMainWindow();
    // Queued first, because SelectBaseURL opens the connect dialog and returns only after it is
    // closed.
    Dialogs.ModalAnswers.push_back(AnswerConnect(Cluster.BaseURL(), AdminName, AdminPassword));
    QVERIFY(SelectBaseURL(Main.get()));
    Main->show();
    // The local variable hides the helper function of the same name, so the call needs the leading
    // "::".
    QTreeView* Tree = ::Tree(Main.get());
    auto* Button = Main->findChild<QAction*>(QStringLiteral("btnUsers"));
    // The button is enabled even with nothing selected; the missing selection is only noticed when
    // it is triggered.
    QVERIFY(Button->isEnabled());
    QCOMPARE(ClusterCount(Main.get()), 1);

    // Nothing selected (as after Connect): a message, no window, no request.
    QVERIFY(!Tree->currentIndex().isValid());
    // Drops the requests made while connecting, so that the count below covers the button alone.
    Cluster.ClearRequests();
    Button->trigger();
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("You must select a cluster")});
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Cluster.RequestCount(), 0);

    // An index node selected: the window of its cluster, shown modally.
    Dialogs.Messages.clear();
    const QModelIndex Index = FindChild(ClusterNode(Main.get()), QStringLiteral("logs"));
    QVERIFY(Index.isValid());
    ClickItem(Tree, Index);
    QStringList Shown;
    // Capturing Shown by reference works because the modal dialog runs inside trigger(), while
    // this variable still exists. The texts are copied while the window is open.
    Dialogs.ModalAnswers.push_back(
        [&Shown](QDialog* ADialog)
        {
          QVERIFY(qobject_cast<TfmUsers*>(ADialog));
          QVERIFY(ADialog->parent() == nullptr);
          Shown = ColumnTexts(UsersView(ADialog), TUserGridDataSource::colUsername);
          ADialog->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        });
    Cluster.ClearRequests();
    Button->trigger();
    QVERIFY(Dialogs.ModalAnswers.empty());
    // A failed check inside the answer would only leave the lambda and keep Shown empty, so the
    // four users are confirmed out here.
    QCOMPARE(Shown.size(), 4);
    QVERIFY(Dialogs.Messages.isEmpty());
    const auto Requests = Cluster.Requests();
    QCOMPARE(int(Requests.size()), 1);
    // The credentials given when connecting are passed on to the users window.
    QCOMPARE(Requests.front().UserName, AdminName);

    // A failed read: reported with what failed, no window.
    Cluster.FailNext(1, 500, QStringLiteral("/_security/user"));
    // The index node is still selected, so this opens the same cluster's window again; the failed
    // read in the constructor keeps it from being shown.
    Button->trigger();
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    QVERIFY2(Dialogs.Messages.front().Text.startsWith(QStringLiteral("Could not read the users of cluster ")),
             qPrintable(Dialogs.Messages.front().Text));
    QCOMPARE(Dialogs.UnexpectedModals, 0);
  }
};

// Provides main() with the application object that widgets need. The include after it is required
// because a class with Q_OBJECT is defined in a .cpp file, so its generated code has to be
// compiled here.
QTEST_MAIN(TUsersTest)
#include "test_users.moc"
