// The modal dialog base, the index name and change-password dialogs, and the
// connect dialog with its remembered base URLs.

#include "UiTestHelper.h"

#include "Common/Utilities.h"
#include "ui/dialogs/BaseURLSelect.h"
#include "ui/dialogs/IndexName.h"
#include "ui/dialogs/PasswordChange.h"
#include "ui/main/CorvantisMain.h"
#include "TestCluster.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStringListModel>
#include <QTest>

namespace
{
QLineEdit* Edit(QWidget* ADialog, const char* AName)
{
  auto* Result = ADialog->findChild<QLineEdit*>(QString::fromLatin1(AName));
  if (!Result)
    qFatal("no edit %s", AName);
  return Result;
}

QString Setting(const QString& AValueName)
{
  return TUtilities::GetFormKey(TfmBaseURLSelect::FormKey, AValueName);
}

void StoreBaseURLs(const QStringList& AURLs)
{
  QString Text;
  for (const QString& URL : AURLs)
    Text += URL + QStringLiteral("\r\n");
  TUtilities::SetFormKey(TfmBaseURLSelect::FormKey, QStringLiteral("BaseURL"), Text);
}

QStringList StoredBaseURLs()
{
  QStringList Lines = Setting(QStringLiteral("BaseURL")).split(QStringLiteral("\r\n"));
  if (!Lines.isEmpty() && Lines.last().isEmpty())
    Lines.removeLast();
  return Lines;
}

// Shows a dialog as the user sees it, with the focus in AFocus.
void ShowWithFocus(QDialog& ADialog, QWidget* AFocus)
{
  ADialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&ADialog));
  AFocus->setFocus();
}

// The names of the controls that Tab visits, from AFirst on.
QStringList TabOrder(QWidget* AFirst, int ACount)
{
  QStringList Names;
  for (QWidget* W = AFirst; W && Names.size() < ACount; W = W->nextInFocusChain())
    if (W->focusPolicy() & Qt::TabFocus)
      Names.append(W->objectName());
  return Names;
}

// Types AText over the connect dialog's base URL as the user does (all of
// the old text selected and typed over) and presses Enter.
void TypeBaseURL(QDialog* ADialog, const QString& AText)
{
  QLineEdit* BaseURL = Edit(ADialog, "ebBaseURL");
  if (!ADialog->isVisible())
    ShowWithFocus(*ADialog, BaseURL);
  BaseURL->setFocus();
  QTest::keyClick(BaseURL, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(BaseURL, AText);
  QTest::keyClick(BaseURL, Qt::Key_Return);
}

// Runs the connect dialog through the test seam: AAnswer works it.
int RunConnectDialog(TTestDialogs& ADialogs, const TTestDialogs::TModalAnswer& AAnswer, QString* ABaseURL = nullptr,
                     QString* AUserName = nullptr, QString* APassword = nullptr)
{
  ADialogs.ModalAnswers.push_back(AAnswer);
  TfmBaseURLSelect Dialog(nullptr);
  const int Result = Dialog.ShowModal();
  if (ABaseURL)
    *ABaseURL = Dialog.BaseURL();
  if (AUserName)
    *AUserName = Dialog.UserName();
  if (APassword)
    *APassword = Dialog.Password();
  return Result;
}
} // namespace

class TDialogsTest : public QObject
{
  Q_OBJECT

private:
  std::unique_ptr<TSettingsSandbox> FSettings;

private Q_SLOTS:
  void initTestCase() { FSettings = std::make_unique<TSettingsSandbox>(); }
  void init() { TSettingsSandbox::Clear(); }

  // ---- the base: Enter, Escape, OK, Cancel, the close button ----------------

  void EnterValidatesFromAnyEditAndEscapeCancels()
  {
    TTestDialogs Dialogs;
    {
      TfmChangePassword Dialog;
      ShowWithFocus(Dialog, Edit(&Dialog, "ebRepeatPassword"));
      Edit(&Dialog, "ebNewPassword")->setText(QStringLiteral("secret"));
      Edit(&Dialog, "ebRepeatPassword")->setText(QStringLiteral("other"));
      QTest::keyClick(Edit(&Dialog, "ebRepeatPassword"), Qt::Key_Return);
      // Validated once, refused, still open with what was typed.
      QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("Passwords do not match!")});
      QVERIFY(Dialog.isVisible());
      QCOMPARE(Edit(&Dialog, "ebRepeatPassword")->text(), QStringLiteral("other"));

      Edit(&Dialog, "ebRepeatPassword")->setText(QStringLiteral("secret"));
      Edit(&Dialog, "ebNewPassword")->setFocus();
      QTest::keyClick(Edit(&Dialog, "ebNewPassword"), Qt::Key_Enter);
      QCOMPARE(Dialog.result(), int(QDialog::Accepted));
      QVERIFY(!Dialog.isVisible());
      QCOMPARE(Dialog.NewPassword(), QStringLiteral("secret"));
      QCOMPARE(Dialogs.Messages.size(), 1);
    }
    {
      TfmIndexName Dialog;
      ShowWithFocus(Dialog, Edit(&Dialog, "ebIndex"));
      QTest::keyClick(Edit(&Dialog, "ebIndex"), Qt::Key_Escape);
      QCOMPARE(Dialog.result(), int(QDialog::Rejected));
      QVERIFY(!Dialog.isVisible());
      QCOMPARE(Dialogs.Messages.size(), 1); // Escape validates nothing
    }
  }

  void CancelAndCloseButtonGiveCancel()
  {
    TTestDialogs Dialogs;
    Dialogs.ModalAnswers.push_back(
        [](QDialog* ADialog)
        {
          Edit(ADialog, "ebIndex")->setText(QStringLiteral("fine"));
          ADialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
    TfmIndexName Cancelled;
    QCOMPARE(Cancelled.ShowModal(), int(mrCancel));
    QVERIFY(Cancelled.IndexName().isEmpty());

    TfmIndexName Closed;
    Closed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Closed));
    Edit(&Closed, "ebIndex")->setText(QStringLiteral("fine"));
    Closed.close();
    QCOMPARE(Closed.result(), int(QDialog::Rejected));
    QVERIFY(Closed.IndexName().isEmpty());
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  // ---- index name -----------------------------------------------------------

  void IndexName_data()
  {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Message"); // empty: accepted
    QTest::addColumn<QString>("Accepted");
    QTest::newRow("empty") << QString() << QStringLiteral("You must enter an index name.") << QString();
    QTest::newRow("blanks") << QStringLiteral("  \t ") << QStringLiteral("You must enter an index name.") << QString();
    QTest::newRow("capital") << QStringLiteral("logs-Today") << QStringLiteral("Index names must be lower case.")
                             << QString();
    QTest::newRow("lower") << QStringLiteral("logs-today") << QString() << QStringLiteral("logs-today");
    QTest::newRow("blanks around") << QStringLiteral("  logs-today ") << QString() << QStringLiteral("logs-today");
    QTest::newRow("capital outside A-Z") << QStringLiteral("caf\u00C9") << QString() << QStringLiteral("caf\u00C9");
  }

  void IndexName()
  {
    QFETCH(QString, Typed);
    QFETCH(QString, Message);
    QFETCH(QString, Accepted);
    TTestDialogs Dialogs;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          Edit(ADialog, "ebIndex")->setText(Typed);
          ADialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
    TfmIndexName Dialog;
    const int Result = Dialog.ShowModal();
    if (Message.isEmpty())
    {
      QCOMPARE(Result, int(mrOk));
      QCOMPARE(Dialog.IndexName(), Accepted);
      QVERIFY(Dialogs.Messages.isEmpty());
    }
    else
    {
      QCOMPARE(Result, int(mrCancel)); // still open: the user would have to cancel
      QCOMPARE(Dialogs.MessageTexts(), QStringList{Message});
      QVERIFY(Dialogs.Messages.first().Type == TMsgDlgType::mtError);
      QVERIFY(Dialog.IndexName().isEmpty());
    }
  }

  // ---- change password ------------------------------------------------------

  void ChangePassword_data()
  {
    QTest::addColumn<QString>("First");
    QTest::addColumn<QString>("Second");
    QTest::addColumn<QString>("Message");
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("You must enter a password.");
    QTest::newRow("blanks only, matching")
        << QStringLiteral("   ") << QStringLiteral("   ") << QStringLiteral("You must enter a password.");
    QTest::newRow("case differs") << QStringLiteral("Secret") << QStringLiteral("secret")
                                  << QStringLiteral("Passwords do not match!");
    QTest::newRow("trailing blank") << QStringLiteral("secret") << QStringLiteral("secret ")
                                    << QStringLiteral("Passwords do not match!");
    QTest::newRow("leading blank kept") << QStringLiteral(" secret") << QStringLiteral(" secret") << QString();
  }

  void ChangePassword()
  {
    QFETCH(QString, First);
    QFETCH(QString, Second);
    QFETCH(QString, Message);
    TTestDialogs Dialogs;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          Edit(ADialog, "ebNewPassword")->setText(First);
          Edit(ADialog, "ebRepeatPassword")->setText(Second);
          ADialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
    TfmChangePassword Dialog;
    QCOMPARE(Edit(&Dialog, "ebNewPassword")->echoMode(), QLineEdit::Password);
    const int Result = Dialog.ShowModal();
    if (Message.isEmpty())
    {
      QCOMPARE(Result, int(mrOk));
      QCOMPARE(Dialog.NewPassword(), First);
    }
    else
    {
      QCOMPARE(Result, int(mrCancel));
      QCOMPARE(Dialogs.MessageTexts(), QStringList{Message});
      QVERIFY(Dialog.NewPassword().isEmpty());
    }
  }

  // ---- connect dialog -------------------------------------------------------

  void ConnectFirstStart()
  {
    TfmBaseURLSelect Dialog;
    QCOMPARE(Dialog.windowTitle(), QStringLiteral("Select BaseURL"));
    QCOMPARE(Edit(&Dialog, "ebBaseURL")->text(), QStringLiteral("http://127.0.0.1:9200"));
    QVERIFY(Edit(&Dialog, "ebUsername")->text().isEmpty());
    QVERIFY(Edit(&Dialog, "ebPassword")->text().isEmpty());
    ShowWithFocus(Dialog, Edit(&Dialog, "ebBaseURL"));
    QCOMPARE(Dialog.focusWidget(), Edit(&Dialog, "ebBaseURL"));
    QCOMPARE(TabOrder(Edit(&Dialog, "ebBaseURL"), 5),
             (QStringList{QStringLiteral("ebBaseURL"), QStringLiteral("ebUsername"), QStringLiteral("ebPassword"),
                          QStringLiteral("btnOK"), QStringLiteral("btnCancel")}));
    for (const auto Key : {Qt::Key_Down, Qt::Key_Up})
    {
      QTest::keyClick(Edit(&Dialog, "ebBaseURL"), Key);
      QCOMPARE(Edit(&Dialog, "ebBaseURL")->text(), QStringLiteral("http://127.0.0.1:9200"));
    }
  }

  void ConnectRemembersURLsNewestFirst()
  {
    TTestDialogs Dialogs;
    QString URL, User, Password;
    QCOMPARE(RunConnectDialog(
                 Dialogs,
                 AnswerConnect(QStringLiteral("  http://a:9200 "), QStringLiteral(" admin "), QStringLiteral(" pw ")),
                 &URL, &User, &Password),
             int(mrOk));
    // The URL returned and stored without the blanks around it (it is what
    // the tree shows and every request uses); the password nowhere.
    QCOMPARE(URL, QStringLiteral("http://a:9200"));
    QCOMPARE(User, QStringLiteral(" admin "));
    QCOMPARE(Password, QStringLiteral(" pw "));
    QCOMPARE(Setting(QStringLiteral("BaseURL")), QStringLiteral("http://a:9200\r\n"));
    QCOMPARE(Setting(QStringLiteral("LastSelectedBaseURL")), QStringLiteral("http://a:9200"));
    QCOMPARE(Setting(QStringLiteral("UserName")), QStringLiteral("admin"));

    RunConnectDialog(Dialogs, AnswerConnect(QStringLiteral("http://b:9200")));
    QCOMPARE(StoredBaseURLs(), (QStringList{QStringLiteral("http://b:9200"), QStringLiteral("http://a:9200")}));
    // Known in other letter case: the list stays, the typed text is the last one.
    RunConnectDialog(Dialogs, AnswerConnect(QStringLiteral("HTTP://A:9200")));
    QCOMPARE(StoredBaseURLs(), (QStringList{QStringLiteral("http://b:9200"), QStringLiteral("http://a:9200")}));
    QCOMPARE(Setting(QStringLiteral("LastSelectedBaseURL")), QStringLiteral("HTTP://A:9200"));
    // An empty base URL is handed on and remembered as an empty entry.
    QCOMPARE(RunConnectDialog(Dialogs, AnswerConnect(QString()), &URL), int(mrOk));
    QVERIFY(URL.isEmpty());
    QCOMPARE(StoredBaseURLs().first(), QString());

    // The next dialog offers them and starts from the last one (blank: the default).
    TfmBaseURLSelect Next;
    QCOMPARE(Edit(&Next, "ebBaseURL")->text(), QStringLiteral("http://127.0.0.1:9200"));
    auto* Model = qobject_cast<QStringListModel*>(Edit(&Next, "ebBaseURL")->completer()->model());
    QCOMPARE(Model->stringList(), StoredBaseURLs());

    QSettings Settings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
    for (const QString& Key : Settings.allKeys())
      QVERIFY2(!Settings.value(Key).toString().contains(QStringLiteral("pw")), qPrintable(Key));
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  void ConnectKeepsAtMostTenURLs()
  {
    QStringList Old;
    for (int I = 0; I < 10; ++I)
      Old.append(QStringLiteral("http://old%1:9200").arg(I));
    StoreBaseURLs(Old);
    TTestDialogs Dialogs;
    RunConnectDialog(Dialogs, AnswerConnect(QStringLiteral("http://new:9200")));
    QCOMPARE(StoredBaseURLs(), QStringList{QStringLiteral("http://new:9200")} + Old.mid(0, 8));
    RunConnectDialog(Dialogs, AnswerConnect(QStringLiteral("http://newer:9200")));
    QCOMPARE(StoredBaseURLs().size(), 10);
  }

  void ConnectUpDownStepThroughURLs()
  {
    const QStringList URLs{QStringLiteral("http://a:1"), QStringLiteral("http://b:2"), QStringLiteral("http://c:3")};
    StoreBaseURLs(URLs);
    TUtilities::SetFormKey(TfmBaseURLSelect::FormKey, QStringLiteral("LastSelectedBaseURL"),
                           QStringLiteral("http://elsewhere:9200"));
    TfmBaseURLSelect Dialog;
    QLineEdit* BaseURL = Edit(&Dialog, "ebBaseURL");
    ShowWithFocus(Dialog, BaseURL);

    struct TStep
    {
      QWidget* Target;
      Qt::Key Key;
      QString Expected;
    };
    const TStep Steps[] = {
        {BaseURL, Qt::Key_Down, URLs[0]}, // not in the list: the first
        {BaseURL, Qt::Key_Down, URLs[1]},
        {BaseURL, Qt::Key_Down, URLs[2]},
        {BaseURL, Qt::Key_Down, URLs[0]}, // wraps
        {BaseURL, Qt::Key_Up, URLs[2]},   // wraps back
        {Edit(&Dialog, "ebUsername"), Qt::Key_Up, URLs[1]},
        {Edit(&Dialog, "ebPassword"), Qt::Key_Up, URLs[0]},
    };
    for (const TStep& Step : Steps)
    {
      Step.Target->setFocus();
      QTest::keyClick(Step.Target, Step.Key);
      QCOMPARE(BaseURL->text(), Step.Expected);
    }
    BaseURL->setText(QStringLiteral(" HTTP://B:2 ")); // found without regard to case and blanks
    QTest::keyClick(BaseURL, Qt::Key_Down);
    QCOMPARE(BaseURL->text(), URLs[2]);
    BaseURL->setText(QString());
    QTest::keyClick(BaseURL, Qt::Key_Up);
    QCOMPARE(BaseURL->text(), URLs[2]);
  }

  // Typed as a user types: the keys and clicks go to the window, which hands
  // them to the completion list while it is open. Enter, or a click on OK,
  // closes the list and accepts at once, with the entry chosen in the list.
  void ConnectCompletionLeavesEnterAndOKToTheDialog_data()
  {
    QTest::addColumn<QByteArray>("Typed");
    QTest::addColumn<int>("Downs"); // steps through the list before accepting
    QTest::addColumn<bool>("ByMouse");
    QTest::addColumn<QString>("Accepted");
    QTest::newRow("remembered URL, Enter") << QByteArray("http://alpha:9200") << 0 << false << "http://alpha:9200";
    QTest::newRow("remembered URL, OK clicked") << QByteArray("http://alpha:9200") << 0 << true << "http://alpha:9200";
    QTest::newRow("entry chosen, Enter") << QByteArray("http://") << 2 << false << "http://beta:9200";
    QTest::newRow("entry chosen, OK clicked") << QByteArray("http://") << 1 << true << "http://alpha:9200";
    QTest::newRow("prefix, OK clicked") << QByteArray("http://al") << 0 << true << "http://al";
  }

  void ConnectCompletionLeavesEnterAndOKToTheDialog()
  {
    QFETCH(QByteArray, Typed);
    QFETCH(int, Downs);
    QFETCH(bool, ByMouse);
    QFETCH(QString, Accepted);
    StoreBaseURLs({QStringLiteral("http://alpha:9200"), QStringLiteral("http://beta:9200")});
    TfmBaseURLSelect Dialog;
    QLineEdit* BaseURL = Edit(&Dialog, "ebBaseURL");
    ShowWithFocus(Dialog, BaseURL);
    BaseURL->selectAll();
    QTest::keyClick(Dialog.windowHandle(), Qt::Key_Delete);
    for (const char Char : Typed)
      QTest::keyClick(Dialog.windowHandle(), Char);
    QWidget* Popup = BaseURL->completer()->popup();
    QTRY_VERIFY(Popup->isVisible());
    for (int I = 0; I < Downs; ++I)
      QTest::keyClick(Dialog.windowHandle(), Qt::Key_Down);

    if (ByMouse)
    {
      auto* OK = Dialog.findChild<QPushButton*>(QStringLiteral("btnOK"));
      QTest::mouseClick(Dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, OK->mapTo(&Dialog, OK->rect().center()));
    }
    else
      QTest::keyClick(Dialog.windowHandle(), Qt::Key_Return);
    QVERIFY(!Dialog.isVisible());
    QCOMPARE(Dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Dialog.BaseURL(), Accepted);
    QVERIFY(!Popup->isVisible());
  }

  void ConnectFocusesPasswordForKnownUser()
  {
    TUtilities::SetFormKey(TfmBaseURLSelect::FormKey, QStringLiteral("UserName"), QStringLiteral("elastic"));
    TfmBaseURLSelect Dialog;
    QCOMPARE(Edit(&Dialog, "ebUsername")->text(), QStringLiteral("elastic"));
    Dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
    QCOMPARE(Dialog.focusWidget(), Edit(&Dialog, "ebPassword"));
    QCOMPARE(Edit(&Dialog, "ebPassword")->echoMode(), QLineEdit::Password);
  }

  void ConnectRefusesCredentialsInTheURL_data()
  {
    QTest::addColumn<QString>("URL");
    QTest::addColumn<bool>("Refused");
    QTest::newRow("user and password") << QStringLiteral("http://elastic:secret@127.0.0.1:9200") << true;
    QTest::newRow("user only") << QStringLiteral("https://elastic@es.example:9200/") << true;
    QTest::newRow("no scheme") << QStringLiteral("elastic:secret@127.0.0.1:9200") << true;
    // A password may hold any of these: the user information runs to the
    // last "@" unless a host and port stand before the first "/", "?" or "#".
    QTest::newRow("/ in the password") << QStringLiteral("http://admin:pa/ss@127.0.0.1:9200") << true;
    QTest::newRow("? in the password") << QStringLiteral("http://admin:pa?ss@127.0.0.1:9200") << true;
    QTest::newRow("# in the password") << QStringLiteral("http://admin:pa#ss@127.0.0.1:9200/") << true;
    QTest::newRow("@ in the password") << QStringLiteral("http://admin:pa@ss@127.0.0.1:9200") << true;
    QTest::newRow(": in the password") << QStringLiteral("http://admin:pa:ss@127.0.0.1") << true;
    QTest::newRow("no host") << QStringLiteral("http://admin:pass@") << true;
    QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:9200") << false;
    QTest::newRow("trailing /") << QStringLiteral("http://127.0.0.1:9200/") << false;
  }

  void ConnectRefusesCredentialsInTheURL()
  {
    QFETCH(QString, URL);
    QFETCH(bool, Refused);
    TTestDialogs Dialogs;
    QString Returned;
    const int Result = RunConnectDialog(Dialogs, AnswerConnect(URL), &Returned);
    if (!Refused)
    {
      QCOMPARE(Result, int(mrOk));
      QCOMPARE(Returned, URL);
      return;
    }
    QCOMPARE(Result, int(mrCancel));
    QVERIFY(Returned.isEmpty());
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY(Dialogs.Messages.first().Text.contains(QStringLiteral("User Name and Password fields")));
    // Nothing of it reached the settings.
    QVERIFY(Setting(QStringLiteral("BaseURL")).isEmpty());
    QVERIFY(Setting(QStringLiteral("LastSelectedBaseURL")).isEmpty());
  }

  // A base URL is used exactly as shown or refused with what to change:
  // typed and Enter pressed, a refused URL leaves the dialog open with the
  // text as typed and nothing stored; corrected, it is taken.
  void ConnectTakesTheURLAsShownOrRefusesIt_data()
  {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Message"); // empty: taken
    QTest::addColumn<QString>("Taken");
    const auto Taken = [](const char* ATyped, const char* AURL)
    { QTest::newRow(ATyped) << QString::fromUtf8(ATyped) << QString() << QString::fromUtf8(AURL); };
    const auto Refused = [](const char* ATyped, const char* AMessage)
    { QTest::newRow(ATyped) << QString::fromUtf8(ATyped) << QString::fromUtf8(AMessage) << QString(); };
    Taken("http://127.0.0.1:28450 ", "http://127.0.0.1:28450");
    Taken("  https://es.example:9243/", "https://es.example:9243/");
    Taken("HTTP://es.example", "HTTP://es.example");
    Taken("localhost:9200", "localhost:9200");
    Taken("http://[::1]:9200", "http://[::1]:9200");
    Refused("http://127.0.0.1:28450#x",
            "Remove \"#x\" from the base URL: a base URL carries no query (\"?\") or fragment (\"#\").");
    Refused("http://127.0.0.1:28450?a=1",
            "Remove \"?a=1\" from the base URL: a base URL carries no query (\"?\") or fragment (\"#\").");
    Refused("http://127.0.0.1:92OO", "The port \"92OO\" of the base URL is not a number from 1 to 65535. Correct it, "
                                     "or leave out the \":\" and the port to use the scheme's default port.");
    Refused("http://127.0.0.1:99999", "The port \"99999\" of the base URL is not a number from 1 to 65535. Correct "
                                      "it, or leave out the \":\" and the port to use the scheme's default port.");
    Refused("http://127.0.0.1:", "The port \"\" of the base URL is not a number from 1 to 65535. Correct it, or "
                                 "leave out the \":\" and the port to use the scheme's default port.");
    Refused("http://127.0.0.1:9200/logs/_search",
            "Remove the path \"/logs/_search\" from the base URL: requests go to the host and port alone.");
    // An "@" after a host and port is the path's or the query's, not user information.
    Refused("http://127.0.0.1:9200/a@b",
            "Remove the path \"/a@b\" from the base URL: requests go to the host and port alone.");
    Refused("http://localhost/path@x",
            "Remove the path \"/path@x\" from the base URL: requests go to the host and port alone.");
    Refused("http://127.0.0.1:9200?x=@",
            "Remove \"?x=@\" from the base URL: a base URL carries no query (\"?\") or fragment (\"#\").");
    Refused("ftp://127.0.0.1:9200", "The base URL must begin with http:// or https://.");
    Refused("http://:9200", "The base URL names no host. Write it as http://host:9200.");
    Refused("localhost", "The base URL names neither a scheme nor a port. Write it as http://localhost:9200.");
  }

  void ConnectTakesTheURLAsShownOrRefusesIt()
  {
    QFETCH(QString, Typed);
    QFETCH(QString, Message);
    QFETCH(QString, Taken);
    const QString Corrected = QStringLiteral("http://127.0.0.1:9200");
    TTestDialogs Dialogs;
    bool StayedOpen = false;
    QString Returned;
    const int Result = RunConnectDialog(
        Dialogs,
        [&](QDialog* ADialog)
        {
          TypeBaseURL(ADialog, Typed);
          if (Message.isEmpty())
            return;
          StayedOpen = ADialog->isVisible() && Edit(ADialog, "ebBaseURL")->text() == Typed &&
                       Setting(QStringLiteral("BaseURL")).isEmpty();
          TypeBaseURL(ADialog, Corrected);
        },
        &Returned);
    QCOMPARE(Result, int(mrOk));
    if (Message.isEmpty())
    {
      QVERIFY2(Dialogs.Messages.isEmpty(), qPrintable(Dialogs.MessageTexts().join(u'|')));
      QCOMPARE(Returned, Taken);
      QCOMPARE(StoredBaseURLs(), QStringList{Taken});
      QCOMPARE(Setting(QStringLiteral("LastSelectedBaseURL")), Taken);
      return;
    }
    QCOMPARE(Dialogs.MessageTexts(), QStringList{Message});
    QVERIFY(Dialogs.Messages.first().Type == TMsgDlgType::mtError);
    QVERIFY(StayedOpen);
    QCOMPARE(Returned, Corrected);
    QCOMPARE(StoredBaseURLs(), QStringList{Corrected});
  }

  // What the tree shows as a cluster's URL is where every request of that
  // cluster goes, however carelessly it was typed; a URL the dialog refuses
  // reaches nothing.
  void ConnectedClusterGetsEveryRequestAtTheURLTheTreeShows_data()
  {
    QTest::addColumn<QString>("Typed"); // $: the cluster's 127.0.0.1:port
    QTest::addColumn<QString>("Shown"); // $ likewise
    QTest::newRow("blanks around") << " http://$  " << "http://$";
    QTest::newRow("scheme in capitals") << "HTTP://$" << "HTTP://$";
    QTest::newRow("slash after") << "http://$/" << "http://$/";
  }
  void ConnectedClusterGetsEveryRequestAtTheURLTheTreeShows()
  {
    QFETCH(QString, Typed);
    QFETCH(QString, Shown);
    TTestCluster First(7);
    TTestCluster Cluster(6);
    First.Start();
    Cluster.Start();
    const QString HostAndPort = QStringLiteral("127.0.0.1:%1").arg(Cluster.Port());
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, First.BaseURL());
    Dialogs.ModalAnswers.push_back([&](QDialog* ADialog)
                                   { TypeBaseURL(ADialog, QString(Typed).replace(u'$', HostAndPort)); });
    Trigger(Window.get(), "btnConnect");
    QCOMPARE(ClusterCount(Window.get()), 2);
    const QString Expected = QString(Shown).replace(u'$', HostAndPort) + QStringLiteral(" Version: 6.");
    QVERIFY2(NodeText(ClusterNode(Window.get(), 1)).startsWith(Expected),
             qPrintable(NodeText(ClusterNode(Window.get(), 1))));
    QStringList Targets;
    for (const TRecordedRequest& Request : Cluster.Requests())
    {
      Targets.append(Request.Method + QLatin1Char(' ') + Request.Path);
      bool HostSeen = false;
      for (const auto& [Name, Value] : Request.Headers)
        if (Name.compare(QStringLiteral("Host"), Qt::CaseInsensitive) == 0)
          HostSeen = Value == HostAndPort;
      QVERIFY2(HostSeen, qPrintable(Request.Path));
    }
    QCOMPARE(Targets, (QStringList{QStringLiteral("GET /"), QStringLiteral("GET /_cat/indices"),
                                   QStringLiteral("GET /_cat/aliases")}));

    // Refused: the dialog stays open until cancelled; nothing is sent anywhere.
    First.ClearRequests();
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          TypeBaseURL(ADialog, Cluster.BaseURL() + QStringLiteral("#x"));
          QTest::keyClick(Edit(ADialog, "ebBaseURL"), Qt::Key_Escape);
        });
    Trigger(Window.get(), "btnConnect");
    QCOMPARE(ClusterCount(Window.get()), 2);
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY(Dialogs.Messages.first().Text.startsWith(QStringLiteral("Remove \"#x\"")));
    QCOMPARE(First.RequestCount() + Cluster.RequestCount(), 0);
  }

  // URLs that an older version stored with their credentials are read
  // without them, and written so at the next OK.
  void ConnectDropsStoredCredentials()
  {
    TUtilities::SetFormKey(TfmBaseURLSelect::FormKey, QStringLiteral("BaseURL"),
                           QStringLiteral("http://admin:pa/ss@a:9200\r\nhttp://a:9200\r\nhttps://u:p?w@b:9243\r\n"));
    TUtilities::SetFormKey(TfmBaseURLSelect::FormKey, QStringLiteral("LastSelectedBaseURL"),
                           QStringLiteral("https://u:p?w@b:9243"));
    TTestDialogs Dialogs;
    QString URL;
    QCOMPARE(RunConnectDialog(Dialogs, [](QDialog* ADialog) { ADialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); },
                              &URL),
             int(mrOk));
    QCOMPARE(URL, QStringLiteral("https://b:9243"));
    QCOMPARE(Setting(QStringLiteral("BaseURL")), QStringLiteral("http://a:9200\r\nhttps://b:9243\r\n"));
    QCOMPARE(Setting(QStringLiteral("LastSelectedBaseURL")), QStringLiteral("https://b:9243"));
  }
};

QTEST_MAIN(TDialogsTest)
#include "test_dialogs.moc"
