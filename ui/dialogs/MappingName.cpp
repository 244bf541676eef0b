/*
 * Builds the mapping name dialog on the shared modal form and, when its input passes the check,
 * writes the controls into the dialog's private mapping.
 */
#include "ui/dialogs/MappingName.h"

#include "cluster/ElasticMapping.h"
#include "Common/Forms/Dialogs.h"
#include "ui/seams/UiText.h"
#include "ui_MappingName.h"

#include <QGroupBox>

TfmMappingName::TfmMappingName(QWidget* AOwner, const TElasticMapping* AMapping)
    : TfmBaseModalForm(AOwner), FUi(std::make_unique<Ui::TfmMappingName>()),
      FMapping(std::make_unique<TElasticMapping>(AMapping))
{
  // The designed controls go into the base form's content widget, and FUi's pointers are usable
  // only after this call.
  FUi->setupUi(NewContentWidget());
  setWindowTitle(QStringLiteral("Mappping"));
  ModalGroupBox()->setTitle(QStringLiteral("Enter Mapping Details"));
  // The controls start as the form defines them, not from the mapping.
  resize(486, 170);
  FUi->ebMappingName->setFocus();
}

TfmMappingName::~TfmMappingName() = default;

bool TfmMappingName::ValidateForm()
{
  const QString Text = FUi->ebMappingName->text();
  if (IsBlank(Text))
  {
    ShowError(this, QStringLiteral("You must enter a mapping name."));
    return false;
  }
  // Written only after the check has passed, so a refused name leaves the mapping unchanged.
  FMapping->SetMappingName(TrimBlanks(Text));
  FMapping->SetAll(FUi->ckbAll->isChecked());
  FMapping->SetSource(FUi->ckbSource->isChecked());
  return true;
}
