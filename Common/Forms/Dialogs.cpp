/*
 * Runs modal dialogs through one replaceable object and maps Qt's results to the program's own
 * codes. The free functions ask Instance for that object on each call, so a change made by
 * SetInstance takes effect from the next dialog on.
 */
#include "Common/Forms/Dialogs.h"

#include "Common/Forms/CompletionList.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include <atomic>

namespace
{
TDialogs GDefaultDialogs;
// Null stands for the default instance. Only the pointer is atomic: whoever installs an object
// must keep it alive until it is replaced and no call still uses it.
std::atomic<TDialogs*> GDialogs{nullptr};

QString TitleOf(TMsgDlgType AType)
{
  switch (AType)
  {
  case TMsgDlgType::mtWarning:
    return QStringLiteral("Warning");
  case TMsgDlgType::mtError:
    return QStringLiteral("Error");
  case TMsgDlgType::mtInformation:
    return QStringLiteral("Information");
  case TMsgDlgType::mtConfirmation:
    return QStringLiteral("Confirm");
  }
  // Reached only by a value outside the enumerators, which gets an empty title and, from IconOf,
  // no icon.
  return {};
}

QMessageBox::Icon IconOf(TMsgDlgType AType)
{
  switch (AType)
  {
  case TMsgDlgType::mtWarning:
    return QMessageBox::Warning;
  case TMsgDlgType::mtError:
    return QMessageBox::Critical;
  case TMsgDlgType::mtInformation:
    return QMessageBox::Information;
  case TMsgDlgType::mtConfirmation:
    return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}
} // namespace

int TDialogs::ExecModal(QDialog* ADialog)
{
  // Any result code other than Accepted, also one a dialog passes to done() itself, becomes
  // mrCancel.
  return ADialog->exec() == QDialog::Accepted ? mrOk : mrCancel;
}

int TDialogs::MessageDlg(QWidget* AParent, const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                         const QString& AInformativeText)
{
  QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
  // With OK alone, OK is also the escape button, so closing such a box returns mrOk, not mrCancel.
  QMessageBox::StandardButton Escape = QMessageBox::Ok;
  if (AButtons == TMsgDlgButtons::mbYesNo)
  {
    Buttons = QMessageBox::Yes | QMessageBox::No;
    Escape = QMessageBox::No;
  }
  else if (AButtons == TMsgDlgButtons::mbOKCancel)
  {
    Buttons = QMessageBox::Ok | QMessageBox::Cancel;
    Escape = QMessageBox::Cancel;
  }
  QMessageBox Box(IconOf(AType), TitleOf(AType), AText, Buttons, AParent);
  Box.setObjectName(QStringLiteral("MessageDlg"));
  Box.setInformativeText(AInformativeText);
  Box.setEscapeButton(Escape);
  Box.setDefaultButton(Escape);
  switch (Box.exec())
  {
  case QMessageBox::Ok:
    return mrOk;
  case QMessageBox::Yes:
    return mrYes;
  case QMessageBox::No:
    return mrNo;
  default:
    return mrCancel;
  }
}

QString TDialogs::ExecFileDialog(QFileDialog* ADialog)
{
  // The file name's completion list must neither keep Enter or the Open
  // click from the dialog nor stay on the screen after it (a window may keep
  // its dialog for the next time, and the list with it).
  GuardCompletionLists(ADialog);
  const int Result = ADialog->exec();
  // Done before the result is looked at, so that a cancelled dialog leaves no list behind either.
  HideCompletionLists(ADialog);
  if (Result != QDialog::Accepted)
    return {};
  const QStringList Files = ADialog->selectedFiles();
  // One path at most: of several selected files only the first is returned.
  return Files.isEmpty() ? QString() : Files.first();
}

TDialogs& TDialogs::Instance()
{
  TDialogs* Current = GDialogs.load();
  return Current ? *Current : GDefaultDialogs;
}

TDialogs* TDialogs::SetInstance(TDialogs* AInstance)
{
  // Returns nullptr when the default was in use. Passing the returned value back later therefore
  // restores the earlier state in either case.
  return GDialogs.exchange(AInstance);
}

int ShowModal(QDialog* ADialog)
{
  return TDialogs::Instance().ExecModal(ADialog);
}

void ShowError(QWidget* AParent, const QString& AText)
{
  TDialogs::Instance().MessageDlg(AParent, AText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
}

void ShowInformation(QWidget* AParent, const QString& AText)
{
  TDialogs::Instance().MessageDlg(AParent, AText, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
}
