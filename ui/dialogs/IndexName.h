#pragma once

#include "Common/Forms/BaseModalForm.h"

namespace Ui
{
class TfmIndexName;
}

// Asks for the name of an index. OK accepts a name that is not blank and has
// no capital letter A-Z; IndexName() is then the name without blanks around it.
class TfmIndexName : public TfmBaseModalForm
{
  Q_OBJECT

public:
  explicit TfmIndexName(QWidget* AOwner = nullptr);
  ~TfmIndexName() override;

  const QString& IndexName() const { return FIndexName; }

protected:
  bool ValidateForm() override;

private:
  std::unique_ptr<Ui::TfmIndexName> FUi;
  QString FIndexName;
};
