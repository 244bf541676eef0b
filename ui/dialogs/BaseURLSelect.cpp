#include "ui/dialogs/BaseURLSelect.h"

#include "Common/Utilities.h"
#include "cluster/EndPointClient.h"
#include "cluster/EndpointURL.h"
#include "Common/Forms/CompletionList.h"
#include "Common/Forms/Dialogs.h"
#include "ui/dialogs/PasswordEdit.h"
#include "ui/seams/UiText.h"
#include "ui_BaseURLSelect.h"

#include <QCompleter>
#include <QGroupBox>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStringListModel>

const QString TfmBaseURLSelect::DefaultBaseURL = QStringLiteral("http://127.0.0.1:9200");
const QString TfmBaseURLSelect::FormKey = QStringLiteral("BaseURLSelect");

namespace
{
constexpr qsizetype MaxBaseURLs = 10;

// The stored list: one entry per line, every line ended by CR LF. A final
// line break ends the last entry and starts none.
QStringList SplitLines(const QString& AText)
{
  if (AText.isEmpty())
    return {};
  static const QRegularExpression LineBreak(QStringLiteral("\r\n|\r|\n"));
  QStringList Lines = AText.split(LineBreak);
  if (AText.endsWith(QLatin1Char('\n')) || AText.endsWith(QLatin1Char('\r')))
    Lines.removeLast();
  return Lines;
}

QString JoinLines(const QStringList& ALines)
{
  QString Text;
  for (const QString& Line : ALines)
    Text += Line + QStringLiteral("\r\n");
  return Text;
}
} // namespace

TfmBaseURLSelect::TfmBaseURLSelect(QWidget* AOwner)
    : TfmBaseModalForm(AOwner), FUi(std::make_unique<Ui::TfmBaseURLSelect>())
{
  FUi->setupUi(NewContentWidget());
  setWindowTitle(QStringLiteral("Select BaseURL"));
  ModalGroupBox()->setTitle(QStringLiteral("Base URL"));
  SetUpPasswordEdit(FUi->ebPassword);
  resize(698, 151);

  FCompletions = new QStringListModel(this);
  auto* Completer = new QCompleter(FCompletions, this);
  Completer->setCaseSensitivity(Qt::CaseInsensitive);
  Completer->setCompletionMode(QCompleter::PopupCompletion);
  FUi->ebBaseURL->setCompleter(Completer);
  // Enter and a click on OK are not lost to the open list of completions.
  GuardCompletionList(Completer);

  FBaseURL.clear();
  LoadBaseURLs();
}

TfmBaseURLSelect::~TfmBaseURLSelect() = default;

bool TfmBaseURLSelect::HasUserInfo(const QString& AURL)
{
  return TEndpointClient::SplitUserInfo(TrimBlanks(AURL)).Present;
}

QString TfmBaseURLSelect::WithoutUserInfo(const QString& AURL)
{
  return TEndpointClient::SplitUserInfo(AURL).URL;
}

void TfmBaseURLSelect::LoadBaseURLs()
{
  // An older version could store a URL with its credentials: they are
  // dropped here, and the list is written without them at the next OK.
  FLookupItems.clear();
  for (const QString& Item : SplitLines(TUtilities::GetFormKey(FormKey, QStringLiteral("BaseURL"))))
    if (const QString URL = WithoutUserInfo(Item); LookupIndexOf(URL) < 0)
      FLookupItems.append(URL);
  FCompletions->setStringList(FLookupItems);
  const QString Last = WithoutUserInfo(TUtilities::GetFormKey(FormKey, QStringLiteral("LastSelectedBaseURL")));
  FUi->ebBaseURL->setText(IsBlank(Last) ? DefaultBaseURL : Last);
  FUi->ebUsername->setText(TUtilities::GetFormKey(FormKey, QStringLiteral("UserName")));
  FUi->ebPassword->clear();
}

void TfmBaseURLSelect::SaveBaseURLs()
{
  const QString Text = TrimBlanks(FUi->ebBaseURL->text());
  if (LookupIndexOf(Text) < 0)
    FLookupItems.insert(0, Text);
  if (FLookupItems.size() > MaxBaseURLs)
    while (FLookupItems.size() > MaxBaseURLs - 1)
      FLookupItems.removeLast();
  FCompletions->setStringList(FLookupItems);
  TUtilities::SetFormKey(FormKey, QStringLiteral("BaseURL"), JoinLines(FLookupItems));
  TUtilities::SetFormKey(FormKey, QStringLiteral("LastSelectedBaseURL"), Text);
  TUtilities::SetFormKey(FormKey, QStringLiteral("UserName"), TrimBlanks(FUi->ebUsername->text()));
}

qsizetype TfmBaseURLSelect::LookupIndexOf(const QString& AText) const
{
  for (qsizetype I = 0; I < FLookupItems.size(); ++I)
    if (FLookupItems.at(I).compare(AText, Qt::CaseInsensitive) == 0)
      return I;
  return -1;
}

bool TfmBaseURLSelect::ValidateForm()
{
  if (HasUserInfo(FUi->ebBaseURL->text()))
  {
    ShowError(this, QStringLiteral("The base URL must not contain a user name or password (nothing may stand "
                                   "before an \"@\"). Enter them in the User Name and Password fields."));
    return false;
  }
  // The URL is used exactly as it is shown, or refused with what to change.
  if (const QString Problem = TEndpointURL::Problem(FUi->ebBaseURL->text()); !Problem.isEmpty())
  {
    ShowError(this, Problem);
    FUi->ebBaseURL->setFocus();
    return false;
  }
  FBaseURL = TrimBlanks(FUi->ebBaseURL->text());
  FUsername = FUi->ebUsername->text();
  FPassword = FUi->ebPassword->text();
  SaveBaseURLs();
  return true;
}

void TfmBaseURLSelect::showEvent(QShowEvent* AEvent)
{
  TfmBaseModalForm::showEvent(AEvent);
  FormShow();
}

void TfmBaseURLSelect::FormShow()
{
  if (!IsBlank(FUi->ebUsername->text()))
    FUi->ebPassword->setFocus();
  else
    FUi->ebBaseURL->setFocus();
}

// Called for every key press while the dialog is shown (see the base form).
bool TfmBaseURLSelect::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AEvent->type() == QEvent::KeyPress &&
      (AWatched == FUi->ebBaseURL || AWatched == FUi->ebUsername || AWatched == FUi->ebPassword))
  {
    const int Key = static_cast<QKeyEvent*>(AEvent)->key();
    if ((Key == Qt::Key_Up || Key == Qt::Key_Down) && !FLookupItems.isEmpty())
    {
      ebBaseURLKeyDown(Key);
      // The edit would open its completion list on these keys as well.
      return true;
    }
  }
  return TfmBaseModalForm::eventFilter(AWatched, AEvent);
}

void TfmBaseURLSelect::ebBaseURLKeyDown(int AKey)
{
  if (FLookupItems.isEmpty())
    return;
  const QString Current = TrimBlanks(FUi->ebBaseURL->text());
  const qsizetype Position = Current.isEmpty() ? -1 : LookupIndexOf(Current);
  const qsizetype Last = FLookupItems.size() - 1;
  qsizetype Next;
  if (AKey == Qt::Key_Down)
    Next = (Position < 0 || Position >= Last) ? 0 : Position + 1;
  else
    Next = (Position <= 0) ? Last : Position - 1;
  FUi->ebBaseURL->setText(FLookupItems.at(Next));
}
