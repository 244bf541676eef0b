#include "ui/dialogs/IndexName.h"

#include "Common/Forms/Dialogs.h"
#include "ui/seams/UiText.h"
#include "ui_IndexName.h"

#include <QGroupBox>

namespace
{
// The text with only the letters A to Z turned into a to z.
QString LowerAsciiLetters(QString AText)
{
  for (QChar& C : AText)
    if (C >= QLatin1Char('A') && C <= QLatin1Char('Z'))
      C = QChar(C.unicode() + ('a' - 'A'));
  return AText;
}
} // namespace

TfmIndexName::TfmIndexName(QWidget* AOwner) : TfmBaseModalForm(AOwner), FUi(std::make_unique<Ui::TfmIndexName>())
{
  FUi->setupUi(NewContentWidget());
  setWindowTitle(QStringLiteral("Index Name"));
  ModalGroupBox()->setTitle(QStringLiteral("Enter Index Name"));
  resize(486, 120);
  FUi->ebIndex->setFocus();
}

TfmIndexName::~TfmIndexName() = default;

bool TfmIndexName::ValidateForm()
{
  const QString Text = FUi->ebIndex->text();
  if (IsBlank(Text))
  {
    ShowError(this, QStringLiteral("You must enter an index name."));
    return false;
  }
  if (Text != LowerAsciiLetters(Text))
  {
    ShowError(this, QStringLiteral("Index names must be lower case."));
    return false;
  }
  FIndexName = TrimBlanks(Text);
  return true;
}
