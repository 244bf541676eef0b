#pragma once

#include "Common/Forms/BaseModalForm.h"

namespace Ui
{
class TfmChangePassword;
}

// Asks for a new password twice. OK accepts a password that is not blank and
// was entered the same way twice; NewPassword() is then exactly what was typed.
// The password is kept in memory only.
class TfmChangePassword : public TfmBaseModalForm
{
  Q_OBJECT

public:
  explicit TfmChangePassword(QWidget* AOwner = nullptr);
  ~TfmChangePassword() override;

  const QString& NewPassword() const { return FPassword; }
  void SetNewPassword(const QString& AValue) { FPassword = AValue; }

protected:
  bool ValidateForm() override;

private:
  std::unique_ptr<Ui::TfmChangePassword> FUi;
  QString FPassword;
};
