#include "ui/dialogs/IndexAliasDetail.h"

#include "Common/FileLogger.h"
#include "cluster/Alias.h"
#include "cluster/EndPointClient.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "ui/main/DocumentSearch.h"
#include "ui/seams/UiText.h"
#include "ui_IndexAliasDetail.h"

#include <QGroupBox>

#include <algorithm>
#include <array>

// ---- TIndexGridDataSource ---------------------------------------------------

TIndexGridDataSource::TIndexGridDataSource(const QStringList& AList, QObject* AParent)
    : TCustomGridDataSource(AParent), FList(AList)
{
}

QVariant TIndexGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  if (ARecordIndex < 0 || ARecordIndex >= FList.size())
    throw EArgumentOutOfRange::ForIndex(ARecordIndex, FList.size());
  return AItemIndex == 0 ? QVariant(FList.at(ARecordIndex)) : QVariant();
}

std::span<const TCustomGridDataSource::TColumn> TIndexGridDataSource::Columns() const
{
  static const std::array<TColumn, 1> CColumns = {TColumn{QStringLiteral("Name"), TCellKind::Text}};
  return CColumns;
}

// ---- TfmIndexAliasDetail ----------------------------------------------------

TfmIndexAliasDetail::TfmIndexAliasDetail(QWidget* AOwner, const QString& ABaseURL, const QString& AUserName,
                                         const QString& APassword, const QStringList& AIndices, int AMajorVersion)
    : TfmBaseModalForm(AOwner), FUi(std::make_unique<Ui::TfmIndexAliasDetail>()), FIndices(AIndices),
      FBaseURL(ABaseURL), FUserName(AUserName), FPassword(APassword), FMajorVersion(AMajorVersion)
{
  FUi->setupUi(NewContentWidget());
  setWindowTitle(QStringLiteral("Index Alias"));
  ModalGroupBox()->setTitle(QStringLiteral("Alias Details"));
  QFont MemoFont(QStringLiteral("Courier New"));
  MemoFont.setStyleHint(QFont::TypeWriter);
  MemoFont.setPixelSize(13);
  FUi->memFilter->setFont(MemoFont);
  // A fixed height, so that showing and hiding the filter changes the form
  // by the same amount every time.
  FUi->memFilter->setFixedHeight(180);
  SetUpGridColumns(FUi->tvIndices, 0);
  resize(539, 556);

  ShowIndices();
  FUi->ckbFilter->setChecked(false);
  ShowFilter(FUi->ckbFilter->isChecked());
  FUi->pcIndex->setCurrentWidget(FUi->tsSelectedIndices);
  connect(FUi->ckbFilter, &QCheckBox::toggled, this, &TfmIndexAliasDetail::ckbFilterClick);
}

TfmIndexAliasDetail::~TfmIndexAliasDetail()
{
  ClearDataSource(FUi->tvIndices);
}

void TfmIndexAliasDetail::showEvent(QShowEvent* AEvent)
{
  TfmBaseModalForm::showEvent(AEvent);
  if (!AEvent->spontaneous())
    FormShow();
}

void TfmIndexAliasDetail::FormShow()
{
  FUi->tvIndices->selectAll();
  FUi->ebAliasName->setFocus();
}

void TfmIndexAliasDetail::ckbFilterClick(bool AChecked)
{
  try
  {
    ShowFilter(AChecked);
  }
  catch (...)
  {
    // Showing or hiding the memo cannot fail in a way the user could act on.
  }
}

void TfmIndexAliasDetail::ShowIndices()
{
  ReplaceDataSource(FUi->tvIndices, std::make_unique<TIndexGridDataSource>(FIndices));
}

// Once shown the dialog has a fixed size; before that it is only resized.
void TfmIndexAliasDetail::SetFormHeight(int AHeight)
{
  if (minimumHeight() == maximumHeight())
    setFixedHeight(AHeight);
  else
    resize(width(), AHeight);
}

void TfmIndexAliasDetail::ShowFilter(bool AShow)
{
  if (!FUi->memFilter->isHidden())
  {
    FUi->memFilter->hide();
    SetFormHeight(height() - FUi->memFilter->height());
  }
  if (AShow)
  {
    SetFormHeight(height() + FUi->memFilter->height());
    FUi->memFilter->show();
  }
}

QStringList TfmIndexAliasDetail::SelectedIndices() const
{
  QModelIndexList Rows = FUi->tvIndices->selectionModel()->selectedRows();
  std::sort(Rows.begin(), Rows.end(), [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
  QStringList Names;
  for (const QModelIndex& Row : Rows)
  {
    const int Record = RecordIndex(FUi->tvIndices, Row);
    if (Record >= 0 && Record < FIndices.size())
      Names.append(FIndices.at(Record));
  }
  return Names;
}

QString TfmIndexAliasDetail::BuildAliasActions() const
{
  TAliasActionList Actions;
  TAction* Add = Actions.AddList();
  Add->SetAliasName(TrimBlanks(FUi->ebAliasName->text()));
  for (const QString& Name : SelectedIndices())
    Add->Add(Name);
  if (FUi->ckbFilter->isChecked())
  {
    const QString Filter =
        TrimBlanks(FUi->memFilter->toPlainText().replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                       .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (!IsBlank(Filter))
      Add->SetFilter(Filter);
  }
  return Actions.ToJsonString(FMajorVersion);
}

bool TfmIndexAliasDetail::ValidateForm()
{
  if (!FUi->tvIndices->selectionModel()->hasSelection())
  {
    ShowError(this, QStringLiteral("You must select at least one index."));
    return false;
  }
  if (IsBlank(FUi->ebAliasName->text()))
  {
    ShowError(this, QStringLiteral("You must enter an alias name."));
    return false;
  }
  // A filter that is not a JSON object fails here, before anything is sent;
  // the dialog reports it and stays open.
  const QString Body = BuildAliasActions();

  TClusterRequest Request(FBaseURL, FUserName, FPassword, QStringLiteral("_aliases"));
  Request.SetLogLine(QStringLiteral("Making POST Request: %s"));
  const QString URL = Request.Client().LoggedURL();
  QString Response;
  QString Failure;
  bool Result = false;
  try
  {
    LogDebugFmt(QStringLiteral("Posting %s to %s"), {TClusterRequest::LoggedBody(Body), URL});
    Response = Request.Post(Body);
    LogDebugFmt(QStringLiteral("Got Response %s from %s"), {Response, URL});
    Result = true;
  }
  catch (const EEndpointError& E)
  {
    Response = E.Body();
    Failure = TDocumentSearch::WithReason(E.Message(), E.Body());
  }
  catch (const std::exception& E)
  {
    Failure = ExceptionMessage(E);
  }
  if (!Result)
    LogErrorFmt(QStringLiteral("%s"), {Response});
  if (Request.StatusCode() != 200)
  {
    LogErrorFmt(QStringLiteral("Status Code: %d. %s"), {Request.StatusCode(), Request.StatusText()});
    LogErrorFmt(QStringLiteral("%s"), {Response});
  }
  if (!Result)
    ShowError(this, Failure);
  return Result;
}
