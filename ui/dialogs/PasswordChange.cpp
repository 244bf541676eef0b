/*
 * Runs a modal form with two masked edits and stores the typed password once both hold the same
 * text.
 */
#include "ui/dialogs/PasswordChange.h"

#include "Common/Forms/Dialogs.h"
#include "ui/dialogs/PasswordEdit.h"
#include "ui/seams/UiText.h"
#include "ui_PasswordChange.h"

#include <QGroupBox>

TfmChangePassword::TfmChangePassword(QWidget* AOwner)
    : TfmBaseModalForm(AOwner), FUi(std::make_unique<Ui::TfmChangePassword>())
{
  FUi->setupUi(NewContentWidget());
  setWindowTitle(QStringLiteral("Change Password"));
  ModalGroupBox()->setTitle(QStringLiteral("Password"));
  SetUpPasswordEdit(FUi->ebNewPassword);
  SetUpPasswordEdit(FUi->ebRepeatPassword);
  resize(486, 180);
  FUi->ebNewPassword->setFocus();
}

TfmChangePassword::~TfmChangePassword() = default;

bool TfmChangePassword::ValidateForm()
{
  const QString Password = FUi->ebNewPassword->text();
  // Tested before the comparison, because two empty edits are equal and would otherwise pass as a
  // match.
  if (IsBlank(Password))
  {
    ShowError(this, QStringLiteral("You must enter a password."));
    return false;
  }
  // An exact comparison without trimming: "abc" and "abc " do not match.
  if (Password != FUi->ebRepeatPassword->text())
  {
    ShowError(this, QStringLiteral("Passwords do not match!"));
    return false;
  }
  // Stored only on success, so a refused attempt leaves the earlier value.
  FPassword = Password;
  return true;
}
