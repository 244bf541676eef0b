#include "UiTestHelper.h"

#include "Common/FileLogger.h"
#include "Common/Utilities.h"
#include "TestCluster.h"
#include "cluster/ClusterInfo.h"
#include "cluster/EndPointClient.h"
#include "ui/seams/ClusterRequest.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/StartUp.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

TTestDialogs::TTestDialogs() : FPrevious(TDialogs::SetInstance(this)) {}

TTestDialogs::~TTestDialogs()
{
  TDialogs::SetInstance(FPrevious);
}

int TTestDialogs::ExecModal(QDialog* ADialog)
{
  if (ModalAnswers.empty())
  {
    ++UnexpectedModals;
    return mrCancel;
  }
  TModalAnswer Answer = std::move(ModalAnswers.front());
  ModalAnswers.pop_front();
  ADialog->setResult(QDialog::Rejected);
  Answer(ADialog);
  return ADialog->result() == QDialog::Accepted ? mrOk : mrCancel;
}

int TTestDialogs::MessageDlg(QWidget*, const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons)
{
  Messages.append({AText, AType, AButtons});
  if (!MessageAnswers.empty())
  {
    const int Answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return Answer;
  }
  switch (AButtons)
  {
  case TMsgDlgButtons::mbYesNo:
    return mrNo;
  case TMsgDlgButtons::mbOKCancel:
    return mrCancel;
  default:
    return mrOk;
  }
}

QString TTestDialogs::ExecFileDialog(QFileDialog* ADialog)
{
  FileDialogs.append({ADialog->defaultSuffix(), ADialog->nameFilters()});
  if (FileAnswers.empty())
    return {};
  const QString Answer = FileAnswers.front();
  FileAnswers.pop_front();
  return Answer;
}

QStringList TTestDialogs::MessageTexts() const
{
  QStringList Texts;
  for (const TMessage& Message : Messages)
    Texts.append(Message.Text);
  return Texts;
}

TTestDialogs::TModalAnswer AnswerConnect(const QString& ABaseURL, const QString& AUserName, const QString& APassword)
{
  return [=](QDialog* ADialog)
  {
    ADialog->findChild<QLineEdit*>(QStringLiteral("ebBaseURL"))->setText(ABaseURL);
    ADialog->findChild<QLineEdit*>(QStringLiteral("ebUsername"))->setText(AUserName);
    ADialog->findChild<QLineEdit*>(QStringLiteral("ebPassword"))->setText(APassword);
    ADialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
  };
}

TTestDialogs::TModalAnswer AnswerCancel()
{
  return [](QDialog* ADialog) { ADialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); };
}

TSettingsSandbox::TSettingsSandbox()
{
  TUtilities::SetSettingsFolder(FFolder.path());
}

void TSettingsSandbox::Clear()
{
  QSettings Settings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
  Settings.clear();
  Settings.sync();
}

std::unique_ptr<TfmMain> NewMainWindow()
{
  TFileLogger::CloseLog();
  return std::make_unique<TfmMain>();
}

QStringList LogLines(TfmMain* AWindow)
{
  const QString Text = AWindow->findChild<QPlainTextEdit*>(QStringLiteral("memLog"))->toPlainText();
  return Text.isEmpty() ? QStringList() : Text.split(QLatin1Char('\n'));
}

bool WaitForLog(TfmMain* AWindow, const QString& APart, int ATimeoutMs)
{
  return QTest::qWaitFor(
      [&]()
      {
        for (const QString& Line : LogLines(AWindow))
          if (Line.contains(APart))
            return true;
        return false;
      },
      ATimeoutMs);
}

QStringList LogLinesWith(TfmMain* AWindow, const QString& APart)
{
  // A marker line logged now arrives after every line logged before it.
  static int Marker = 0;
  const QString Text = QStringLiteral("-- log marker %1 --").arg(++Marker);
  LogDebug(Text);
  WaitForLog(AWindow, Text);
  QStringList Lines;
  for (const QString& Line : LogLines(AWindow))
    if (Line.contains(APart))
      Lines.append(Line);
  return Lines;
}

std::unique_ptr<TfmMain> StartConnectedTo(TTestDialogs& ADialogs, const QString& ABaseURL, const QString& AUserName,
                                          const QString& APassword)
{
  auto Window = NewMainWindow();
  ADialogs.ModalAnswers.push_back(AnswerConnect(ABaseURL, AUserName, APassword));
  if (!SelectBaseURL(Window.get()))
    qFatal("start-up dialog was not accepted");
  Window->show();
  return Window;
}

std::unique_ptr<TfmMain> StartAndConnect(TTestDialogs& ADialogs, TTestCluster& ACluster,
                                         const std::function<void(TTestCluster&)>& AFill)
{
  ACluster.Start();
  AFill(ACluster);
  return StartConnectedTo(ADialogs, ACluster.BaseURL());
}

QTreeWidget* Tree(TfmMain* AWindow)
{
  auto* Result = AWindow->findChild<QTreeWidget*>(QStringLiteral("MainTreeView"));
  if (!Result)
    qFatal("no control MainTreeView");
  return Result;
}

QTreeWidgetItem* ClusterNode(TfmMain* AWindow, int AIndex)
{
  return Tree(AWindow)->topLevelItem(AIndex);
}

QTreeWidgetItem* FindChild(const QTreeWidgetItem* ANode, const QString& AText)
{
  for (int I = 0; I < ANode->childCount(); ++I)
    if (ANode->child(I)->text(0) == AText)
      return ANode->child(I);
  return nullptr;
}

QTreeWidgetItem* Child(const QTreeWidgetItem* ANode, const QString& AText)
{
  QTreeWidgetItem* Result = FindChild(ANode, AText);
  if (!Result)
    qFatal("no node %s", qPrintable(AText));
  return Result;
}

std::unique_ptr<TClusterInfo> ClusterInfoFor(const TTestCluster& ACluster, const QString& AUserName,
                                             const QString& APassword)
{
  auto Info = TClusterInfo::FromJsonString(ACluster.RootDocument().ToJson());
  Info->SetBaseURL(ACluster.BaseURL());
  Info->SetUserName(AUserName);
  Info->SetPassword(APassword);
  return Info;
}

void TWindowTestCase::initTestCase()
{
  FSettings = std::make_unique<TSettingsSandbox>();
  TEndpointClient::SetConnectTimeout(5000);
}

void TWindowTestCase::init()
{
  TSettingsSandbox::Clear();
  TClusterRequest::ResetPlainHttpWarnings();
}

void TWindowTestCase::cleanupTestCase()
{
  TFileLogger::CloseLog();
}
