// The users window and the password change against a real node with
// security on, and a connect with a wrong password: the node's refusal (401)
// is told, and no cluster is added.

#include "RealUiHelper.h"

#include "ui/main/CorvantisMain.h"
#include "ui/tools/Users.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace
{
TTestDialogs::TModalAnswer AnswerPassword(const QString& APassword)
{
  return [APassword](QDialog* ADialog)
  {
    QTest::keyClicks(Control<QLineEdit>(ADialog, "ebNewPassword"), APassword);
    QTest::keyClicks(Control<QLineEdit>(ADialog, "ebRepeatPassword"), APassword);
    QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
  };
}
} // namespace

class TRealUsersTest : public TRealWindowCase
{
  Q_OBJECT

public:
  TRealUsersTest() : TRealWindowCase(QStringLiteral("cvui-users-"), true) {}

private:
  // The status of "_security/_authenticate" for that user and password.
  int Authenticate(const QString& AUser, const QString& APassword)
  {
    TRealNode As = Node();
    As.UserName = AUser;
    As.Password = APassword;
    return TRealHttp(As).Get(QStringLiteral("_security/_authenticate")).Status;
  }

private Q_SLOTS:
  // The window lists the node's users; the password change of a clicked
  // user reaches the node, which then takes the new password only.
  void UsersWindowListsTheUsersAndChangesAPassword()
  {
    const QString Ann = Own(QStringLiteral("ann"));
    const TRealAnswer Created = Seed().Send(
        QStringLiteral("PUT"), QStringLiteral("_security/user/") + Ann,
        QByteArrayLiteral(R"({"password":"initial-secret1","roles":["monitoring_user"],"full_name":"Ann Test","email":"ann@example.com"})"));
    QVERIFY2(Created.Ok(), qPrintable(Created.Describe()));
    QCOMPARE(Authenticate(Ann, QStringLiteral("initial-secret1")), 200);

    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    QCOMPARE(ClusterCount(Window.get()), 1);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Proxy().Clear();
    QStringList Names;
    QString Shown;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          ADialog->show();
          auto* View = Control<QTableView>(ADialog, "tvUsers");
          Names = ColumnTexts(View, TUserGridDataSource::colUsername);
          const int Row = static_cast<int>(Names.indexOf(Ann));
          if (Row < 0)
            return;
          ClickRow(View, Row);
          for (int Column = 0; Column < View->model()->columnCount(); ++Column)
            Shown += View->model()->index(Row, Column).data().toString() + QLatin1Char('|');
          Dialogs.ModalAnswers.push_back(AnswerPassword(QStringLiteral("changed-secret2")));
          Control<QAction>(ADialog, "ppmiChangePassword")->trigger();
          QTest::mouseClick(Control<QPushButton>(ADialog, "btnClose"), Qt::LeftButton);
        });
    Trigger(Window.get(), "btnUsers");
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Dialogs.Messages.size(), 0);
    QCOMPARE(Sorted(Names), Sorted(Http().Get(QStringLiteral("_security/user")).Json().object().keys()));
    QVERIFY2(Shown.contains(QStringLiteral("Ann Test")) && Shown.contains(QStringLiteral("ann@example.com")),
             qPrintable(Shown));

    const std::optional<TProxiedRequest> Change = Proxy().Last(QStringLiteral("/_password"));
    QVERIFY(Change);
    QCOMPARE(Change->Line(), QStringLiteral("POST /_security/user/%1/_password").arg(Ann));
    QCOMPARE(Change->Status, 200);
    QCOMPARE(Authenticate(Ann, QStringLiteral("changed-secret2")), 200);
    QCOMPARE(Authenticate(Ann, QStringLiteral("initial-secret1")), 401);
    QVERIFY(LogLinesWith(Window.get(), QStringLiteral("changed-secret2")).isEmpty());
  }

  // A wrong password: the node refuses the root document, the user is told
  // why, and no cluster node is added.
  void AWrongPasswordIsToldAtConnect()
  {
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Proxy().BaseURL(), Node().UserName, QStringLiteral("not-the-password"));
    QCOMPARE(Proxy().Sent(), QStringList{QStringLiteral("GET /")});
    QCOMPARE(Proxy().Requests().front().Status, 401);
    QCOMPARE(ClusterCount(Window.get()), 0);
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages[0].Type, TMsgDlgType::mtError);
    QVERIFY2(Dialogs.Messages[0].Text.startsWith(QStringLiteral("Could not connect to ") + Proxy().BaseURL()) &&
                 Dialogs.Messages[0].Text.contains(QStringLiteral("401")),
             qPrintable(Dialogs.Messages[0].Text));
  }
};

QTEST_MAIN(TRealUsersTest)
#include "test_real_users.moc"
