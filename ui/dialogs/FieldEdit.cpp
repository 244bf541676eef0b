#include "ui/dialogs/FieldEdit.h"

#include "Common/Utilities.h"
#include "cluster/ElasticMapping.h"
#include "Common/Forms/Dialogs.h"
#include "ui/seams/UiText.h"
#include "ui_FieldEdit.h"

#include <QGroupBox>

#include <climits>

const QString TfmFieldEdit::FormKey = QStringLiteral("FieldEdit");

namespace
{
constexpr int DateTypeIndex = 10;

// A remembered value; empty when it is missing or cannot be read, so the
// caller falls back to its default.
QString Remembered(const QString& AValueName)
{
  try
  {
    return TUtilities::GetFormKey(TfmFieldEdit::FormKey, AValueName);
  }
  catch (const std::exception&)
  {
    return {};
  }
}

int RememberedInteger(const QString& AValueName)
{
  bool Ok = false;
  const int Value = Remembered(AValueName).toInt(&Ok, 10);
  return Ok ? Value : 0;
}
} // namespace

const QStringList& TfmFieldEdit::FieldTypes()
{
  return TElasticField::EditorTypes();
}

TfmFieldEdit::TfmFieldEdit(QWidget* AOwner, const TElasticField* AField)
    : TfmBaseModalForm(AOwner), FUi(std::make_unique<Ui::TfmFieldEdit>()),
      FElasticField(std::make_unique<TElasticField>(AField))
{
  FUi->setupUi(NewContentWidget());
  setWindowTitle(QStringLiteral("Property Editor"));
  ModalGroupBox()->setTitle(QStringLiteral("Details"));
  FUi->cbType->addItems(FieldTypes());
  FUi->neIgnoreAbove->setRange(0, INT_MAX);
  FUi->neIgnoreAbove->setGroupSeparatorShown(true);
  // The Format row has fixed heights, so that hiding it shortens the form
  // by the same amount every time.
  FUi->lbFormat->setFixedHeight(FUi->lbFormat->sizeHint().height());
  FUi->ebFormat->setFixedHeight(FUi->ebFormat->sizeHint().height());
  resize(486, 229);
  FFormHeight = height();

  if (AField)
    ShowField();
  else
    LoadDefaults();
  UpdateLayout();
  connect(FUi->cbType, &QComboBox::currentIndexChanged, this, &TfmFieldEdit::cbTypeChange);
  FUi->ebFieldName->setFocus();
}

TfmFieldEdit::~TfmFieldEdit() = default;

void TfmFieldEdit::cbTypeChange()
{
  try
  {
    UpdateLayout();
  }
  catch (...)
  {
    // Showing or hiding rows cannot fail in a way the user could act on.
  }
}

// Once shown the dialog has a fixed size; before that it is only resized.
void TfmFieldEdit::SetFormHeight(int AHeight)
{
  if (minimumHeight() == maximumHeight())
    setFixedHeight(AHeight);
  else
    resize(width(), AHeight);
}

void TfmFieldEdit::UpdateLayout()
{
  const int Item = FUi->cbType->currentIndex();
  FUi->lbIgnoreAbove->setVisible(Item < 2);
  FUi->neIgnoreAbove->setVisible(Item < 2);
  if (Item == DateTypeIndex)
  {
    SetFormHeight(FFormHeight);
    FUi->lbFormat->setVisible(true);
    FUi->ebFormat->setVisible(true);
  }
  else
  {
    FUi->lbFormat->setVisible(false);
    FUi->ebFormat->setVisible(false);
    SetFormHeight(FFormHeight - FUi->ebFormat->height() - FUi->lbFormat->height());
  }
}

void TfmFieldEdit::ShowField()
{
  FUi->ebFieldName->setText(FElasticField->FieldName());
  const int Item = FUi->cbType->findText(FElasticField->FieldType(), Qt::MatchFixedString);
  FUi->cbType->setCurrentIndex(Item >= 0 ? Item : 0);
  FUi->ckbStore->setChecked(FElasticField->FieldStored());
  FUi->neIgnoreAbove->setValue(FElasticField->IgnoreAbove());
  FUi->ebFormat->setText(FElasticField->Format());
}

void TfmFieldEdit::StoreField()
{
  // Every value is kept, also those whose rows are hidden; which of them
  // reach a request is the mapping body's concern.
  FElasticField->SetFieldName(FUi->ebFieldName->text());
  FElasticField->SetFieldType(FUi->cbType->currentText());
  FElasticField->SetFieldStored(FUi->ckbStore->isChecked());
  FElasticField->SetIgnoreAbove(FUi->neIgnoreAbove->value());
  FElasticField->SetFormat(FUi->ebFormat->text());
}

void TfmFieldEdit::SaveDefaults()
{
  TUtilities::SetFormKey(FormKey, QStringLiteral("Type"), QString::number(FUi->cbType->currentIndex()));
  TUtilities::SetFormKey(FormKey, QStringLiteral("Store"),
                         FUi->ckbStore->isChecked() ? QStringLiteral("T") : QStringLiteral("F"));
  TUtilities::SetFormKey(FormKey, QStringLiteral("IgnoreAbove"), QString::number(FUi->neIgnoreAbove->value()));
  TUtilities::SetFormKey(FormKey, QStringLiteral("Format"), FUi->ebFormat->text());
}

void TfmFieldEdit::LoadDefaults()
{
  // A type index outside the list leaves no type chosen; OK then asks for one.
  const int Item = RememberedInteger(QStringLiteral("Type"));
  FUi->cbType->setCurrentIndex(Item >= 0 && Item < FUi->cbType->count() ? Item : -1);
  FUi->ckbStore->setChecked(Remembered(QStringLiteral("Store")) != QLatin1String("F"));
  FUi->neIgnoreAbove->setValue(RememberedInteger(QStringLiteral("IgnoreAbove")));
  FUi->ebFormat->setText(Remembered(QStringLiteral("Format")));
}

bool TfmFieldEdit::ValidateForm()
{
  if (IsBlank(FUi->ebFieldName->text()))
  {
    ShowError(this, QStringLiteral("You must enter a name."));
    return false;
  }
  if (FUi->cbType->currentIndex() == -1)
  {
    ShowError(this, QStringLiteral("You must select a type."));
    return false;
  }
  StoreField();
  SaveDefaults();
  return true;
}
