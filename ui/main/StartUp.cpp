/*
 * Runs the connect dialog modally and copies its three entries to the main form only after mrOk.
 */
#include "ui/main/StartUp.h"

#include "ui/dialogs/BaseURLSelect.h"
#include "ui/main/CorvantisMain.h"
#include "Common/Forms/Dialogs.h"

bool SelectBaseURL(TfmMain* AMainForm)
{
  TfmBaseURLSelect Dialog(nullptr);
  if (Dialog.ShowModal() != mrOk)
    return false;
  AMainForm->SetInitialURL(Dialog.BaseURL());
  AMainForm->SetUserName(Dialog.UserName());
  AMainForm->SetPassword(Dialog.Password());
  return true;
}
