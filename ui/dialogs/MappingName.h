#pragma once

#include "Common/Forms/BaseModalForm.h"

#include <memory>

class TElasticMapping;

namespace Ui
{
class TfmMappingName;
}

// Asks for a new mapping's name and its "_all" and "_source" flags. OK
// accepts a name that is not blank; Mapping() then holds the name without
// the blanks around it and the two flags. The dialog works on its own copy
// of the mapping it was given (the model's defaults for nullptr); the
// caller copies Mapping() before it frees the dialog.
class TfmMappingName : public TfmBaseModalForm
{
  Q_OBJECT

public:
  explicit TfmMappingName(QWidget* AOwner = nullptr, const TElasticMapping* AMapping = nullptr);
  ~TfmMappingName() override;

  TElasticMapping* Mapping() const { return FMapping.get(); }

protected:
  bool ValidateForm() override;

private:
  std::unique_ptr<Ui::TfmMappingName> FUi;
  std::unique_ptr<TElasticMapping> FMapping;
};
