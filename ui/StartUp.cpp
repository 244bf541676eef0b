#include "ui/StartUp.h"

#include "ui/BaseURLSelect.h"
#include "ui/CorvantisMain.h"
#include "ui/Dialogs.h"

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
