// The "Query" page of the main window: a plain search of a page of documents
// for the selected index or alias, query bodies from the query dialog,
// Delete By Query, Delete Selected, filtering by a document's value, copying
// a value and exporting the hits.

#include "ui/main/CorvantisMain.h"

#include "Common/FileLogger.h"
#include "Common/Format.h"
#include "Common/JsonComments.h"
#include "Common/JsonValue.h"
#include "cluster/Alias.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticIndex.h"
#include "cluster/ElasticMapping.h"
#include "cluster/ElasticSearchResults.h"
#include "cluster/EndPointClient.h"
#include "Common/Forms/BusyCursor.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/CurrentRow.h"
#include "Common/Forms/Dialogs.h"
#include "ui/main/DocumentSearch.h"
#include "ui/models/ClusterTreeModel.h"
#include "ui/models/GridDataSources.h"
#include "ui/tools/QueryForm.h"
#include "ui/seams/Confirmation.h"
#include "ui/seams/UiText.h"
#include "ui_CorvantisMain.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSaveFile>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>

// The selected index or alias node and what the commands need of it.
struct TfmMain::TSearchNode
{
  QModelIndex Node;
  const TClusterInfo* Cluster = nullptr;
  std::optional<TElasticIndex> Index; // none for an alias node
  QString Name;                         // the index's or alias's name
  int MajorVersion = 0;
};

namespace
{
const QString SourceValue = QStringLiteral("Source");
const QString FieldsValue = QStringLiteral("Fields");
const QString LoadFailedFormat = QStringLiteral("Exception Loading Data For Index %s: %s");
const QString LoadFailedText = QStringLiteral("Error loading data. Try refreshing view");
const QString SelectIndexText = QStringLiteral("You must select an index.");

// The servers refuse to search a closed index or delete from it.
bool IsClosedIndex(const std::optional<TElasticIndex>& AIndex)
{
  return AIndex && AIndex->Status() == QLatin1String("close");
}

QString ClosedIndexText(const QString& AName)
{
  return Format(QStringLiteral("Index %s is closed: its documents cannot be searched until it is opened."), {AName});
}

// A text that goes into a log format as it is.
QString Literal(QString AText)
{
  return AText.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// The query a Delete By Query runs, as its confirmation shows it: the body
// laid out as the server reads it (without its comments), its first lines only.
QString DeleteQueryText(const QString& ABody)
{
  QString LText;
  try
  {
    LText = TDocumentSearch::IndentedJson(TJsonValue::ParseObject(JsonWithoutComments(ABody)));
  }
  catch (const EError&)
  {
    LText = ABody; // shown as it is sent
  }
  return QStringLiteral("Query:\n") + ListedLines(LText.split(QStringLiteral("\r\n")));
}

// What the answer of a Delete By Query says it deleted, for the log page.
QString DeletedText(const QString& AName, const QString& AResponse)
{
  std::optional<QString> LDeleted;
  qint64 LTotal = 0;
  try
  {
    const TJsonValue LRoot = TJsonValue::ParseObject(AResponse);
    LDeleted = LRoot.MemberText(u"deleted");
    LTotal = LRoot.MemberText(u"total", QString()).toLongLong();
  }
  catch (const EError&)
  {
    // Not an answer of the usual kind: said below.
  }
  if (!LDeleted)
    return Format(QStringLiteral("Delete By Query on %s: the answer does not say how many documents were deleted"),
                  {AName});
  if (LDeleted->toLongLong() == 0 && LTotal == 0)
    return Format(QStringLiteral("Delete By Query on %s: no document matched the query"), {AName});
  return Format(QStringLiteral("Delete By Query on %s: %s document(s) deleted"), {AName, *LDeleted});
}
} // namespace

void TfmMain::SetUpDocumentSearch()
{
  connect(FUi->btnFind, &QAction::triggered, this, &TfmMain::btnFindClick);
  connect(FUi->btnDeleteQuery, &QAction::triggered, this, &TfmMain::btnDeleteQueryClick);
  connect(FUi->ppmiDeleteDocuments, &QAction::triggered, this, &TfmMain::ppmiDeleteDocumentsClick);
  connect(FUi->ppmiFilterResults, &QAction::triggered, this, &TfmMain::ppmiFilterResultsClick);
  for (QAction* LAction : {FUi->ppmi100, FUi->ppmi1000, FUi->ppmi10000, FUi->ppmiAll})
    connect(LAction, &QAction::triggered, this, &TfmMain::ppmi100Click);
  // Only a choice of the user runs a search; the page's own changes of the
  // list do not.
  connect(FUi->cbMappings, &QComboBox::activated, this, &TfmMain::cbMappingsChange);
  connect(FUi->ppmiCopy, &QAction::triggered, this, &TfmMain::ppmiCopyClick);
  connect(FUi->ppmiExportQuery, &QAction::triggered, this, &TfmMain::ppmiExportQueryClick);
  SetUpGridColumns(FUi->tvResults, TResultGridDataSource::colResultsID);
  // A value takes the width the names leave; a long one is cut at the
  // grid's edge rather than making the grid many screens wide.
  QTableView* LDocument = FUi->tvDocument;
  SetUpGridColumns(LDocument, TDocumentGridDataSource::colDocumentFieldValue,
                   [LDocument](int AColumn)
                   {
                     QHeaderView* LHeader = LDocument->horizontalHeader();
                     return AColumn == TDocumentGridDataSource::colDocumentFieldValue
                                ? LHeader->sectionSizeHint(AColumn)
                                : ContentWidth(LDocument, LHeader, AColumn);
                   });
  ClearQueryPage();
}

// ---- the page ---------------------------------------------------------------

void TfmMain::ClearQueryPage()
{
  {
    const QSignalBlocker LBlock(FUi->cbMappings);
    FUi->cbMappings->clear();
  }
  FUi->lbTime->clear();
  FUi->lbHits->clear();
  ShowResults(nullptr);
  ShowDocument(nullptr);
}

void TfmMain::ShowResults(std::unique_ptr<TElasticSearchResults> AList)
{
  TBusyCursor LBusy;
  ReplaceDataSource(FUi->tvResults, std::make_unique<TResultGridDataSource>(std::move(AList)));
  // Every new source comes with a new selection model.
  connect(FUi->tvResults->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TfmMain::tvResultsFocusedRecordChanged, Qt::UniqueConnection);
  // The hit whose document is shown is always among the selected ones, which
  // "Delete Selected" acts on.
  KeepCurrentRowSelected(FUi->tvResults);
}

void TfmMain::ShowDocument(std::unique_ptr<TDocument> ADocument)
{
  ReplaceDataSource(FUi->tvDocument, std::make_unique<TDocumentGridDataSource>(std::move(ADocument)));
  // The property the user is on is the grid's current row (a new source
  // comes with a new selection model).
  KeepSelectionOnCurrent(FUi->tvDocument);
}

bool TfmMain::SearchNodeOf(const QModelIndex& ANode, TSearchNode& AResult)
{
  if (!ANode.isValid() || !ANode.parent().isValid())
    return false;
  TSearchNode LNode;
  LNode.Node = ANode;
  LNode.Cluster = ClusterOf(ANode);
  if (!LNode.Cluster)
    return false;
  if (std::optional<TElasticIndex> LIndex = IndexOf(ANode))
  {
    LNode.Name = LIndex->IndexName();
    LNode.Index = std::move(LIndex);
  }
  else if (const std::optional<TAlias> LAlias = AliasOf(ANode))
    LNode.Name = LAlias->AliasName();
  else
    return false;
  LNode.MajorVersion = LNode.Cluster->VersionInfo() ? LNode.Cluster->VersionInfo()->MajorVersion() : 0;
  AResult = LNode;
  return true;
}

bool TfmMain::SelectedSearchNode(TSearchNode& ANode) const
{
  return SearchNodeOf(CurrentNode(), ANode);
}

bool TfmMain::CheckSearchNode(TSearchNode& ANode)
{
  if (!SelectedSearchNode(ANode))
  {
    ShowError(this, SelectIndexText);
    return false;
  }
  // A search or deletion the server would refuse is not offered.
  if (IsClosedIndex(ANode.Index))
  {
    ShowError(this, ClosedIndexText(ANode.Name));
    return false;
  }
  return true;
}

QString TfmMain::SelectedMapping() const
{
  return FUi->cbMappings->currentIndex() >= 0 ? FUi->cbMappings->currentText() : QString();
}

bool TfmMain::SelectedMappingHasSource() const
{
  // Without a chosen mapping (an index without mappings) the search asks
  // for the documents' source, as the server does by default.
  if (FUi->cbMappings->currentIndex() < 0)
    return true;
  return TrimBlanks(FUi->cbMappings->currentData().toString()) == SourceValue;
}

QString TfmMain::NodeSearchResource(const TSearchNode& ANode) const
{
  return TDocumentSearch::SearchResource(ANode.Name, SelectedMapping(), SelectedMappingHasSource(),
                                         ANode.MajorVersion);
}

qint64 TfmMain::PageSize(const TSearchNode& ANode, qint64 AWanted)
{
  AWanted = std::max<qint64>(AWanted, 0);
  if (AWanted <= TDocumentSearch::DefaultResultWindow)
    return AWanted;
  // A larger page is refused unless every index behind the name allows it.
  qint64 LWindow = TDocumentSearch::DefaultResultWindow;
  try
  {
    TClusterRequest LRequest(*ANode.Cluster, TClusterRequest::Segment(ANode.Name) + QStringLiteral("/_settings"));
    LWindow = TDocumentSearch::ResultWindow(LRequest.Get());
  }
  catch (const std::exception& E)
  {
    LogError(Format(QStringLiteral("Could not read the result window of %s: %s"),
                    {ANode.Name, TDocumentSearch::FailureText(E)}));
  }
  return std::min(AWanted, LWindow);
}

// ---- plain search -------------------------------------------------------------

void TfmMain::LoadIndexDocuments(const QModelIndex& ANode)
{
  TSearchNode LNode;
  if (SearchNodeOf(ANode, LNode))
    LoadDocuments(LNode, 10, -1);
}

std::optional<TfmMain::TLoadedPage> TfmMain::LoadDocuments(const TSearchNode& ANode, qint64 ASize, int AMappingIndex)
{
  TBusyCursor LBusy;
  if (AMappingIndex < 0)
  {
    const QSignalBlocker LBlock(FUi->cbMappings);
    FUi->cbMappings->clear();
    // The mappings the index pages show; none when their load failed.
    if (const auto* LSource = DataSource<TMappingGridDataSource>(FUi->tvMappings))
    {
      const TElasticMappingList* LMappings = LSource->List();
      for (int I = 0; I < LMappings->Count(); ++I)
        FUi->cbMappings->addItem(LMappings->Mappings(I)->MappingName(),
                                 LMappings->Mappings(I)->Source() ? SourceValue : FieldsValue);
    }
  }
  // The servers refuse to search a closed index: the page says why it stays
  // empty, and no search is sent.
  if (IsClosedIndex(ANode.Index))
  {
    ShowPageNotice(ClosedIndexText(ANode.Name));
    return std::nullopt;
  }
  if (FUi->cbMappings->count() == 0)
    return std::nullopt;
  if (AMappingIndex < 0)
  {
    const QSignalBlocker LBlock(FUi->cbMappings);
    FUi->cbMappings->setCurrentIndex(0);
  }

  const QString LResource = TDocumentSearch::PlainSearchResource(ANode.Name, SelectedMapping(),
                                                                 SelectedMappingHasSource(), ASize, ANode.MajorVersion);
  std::unique_ptr<TElasticSearchResults> LList;
  try
  {
    TClusterRequest LRequest(*ANode.Cluster, LResource);
    LList = TElasticSearchResults::GetAll(LRequest.GetUtf8());
  }
  catch (const std::exception& E)
  {
    LogError(TDocumentSearch::FailureText(E));
    ShowPageNotice(TClusterRequest::FailureText(
        *ANode.Cluster, Format(QStringLiteral("search the documents of %s"), {ANode.Name}), E));
  }
  if (!LList)
    return std::nullopt;
  FUi->lbHits->setText(Format(QStringLiteral("%s (showing %d)"),
                              {TDocumentSearch::HitsText(LList->Hits(), LList->HitsLowerBound()), LList->Count()}));
  FUi->lbTime->setText(Format(QStringLiteral("%d ms"), {LList->Took()}));
  const TLoadedPage LPage{LList->Hits(), LList->HitsLowerBound(), LList->Count()};
  ShowResults(std::move(LList));
  ShowDocument(nullptr);
  FUi->ckbQueryApplied->setChecked(false);
  FCurrentQuery.clear();
  return LPage;
}

void TfmMain::ppmi100Click()
{
  const auto* LAction = qobject_cast<const QAction*>(sender());
  const qint64 LTag = LAction ? LAction->property("Tag").toLongLong() : 0;
  RunGuarded(this, LoadFailedFormat, GetSelectedIndexName(), LoadFailedText,
             [this, LTag]()
             {
               TSearchNode LNode;
               if (!SelectedSearchNode(LNode))
                 return;
               ClearPageNotices();
               qint64 LSize = LTag;
               // "All": the index's document count (an alias has none: the
               // largest page the server gives).
               if (LSize <= 0)
                 LSize = PageSize(LNode, LNode.Index ? LNode.Index->DocCount() : std::numeric_limits<qint64>::max());
               const std::optional<TLoadedPage> LPage = LoadDocuments(LNode, LSize, -1);
               // "All" is not always all: the server's page limit, or documents
               // added since the tree was loaded.
               const QString LNotice =
                   LTag <= 0 && LPage
                       ? TDocumentSearch::NotAllFetchedText(LPage->Hits, LPage->LowerBound, LPage->Count)
                       : QString();
               if (!LNotice.isEmpty())
                 ShowInformation(this, LNotice);
             });
}

void TfmMain::cbMappingsChange()
{
  RunGuarded(this, LoadFailedFormat, GetSelectedIndexName(), LoadFailedText,
             [this]()
             {
               TSearchNode LNode;
               if (!SelectedSearchNode(LNode))
                 return;
               ClearPageNotices();
               LoadDocuments(LNode, 10, FUi->cbMappings->currentIndex());
             });
}

void TfmMain::tvResultsFocusedRecordChanged()
{
  RunCommand(this,
             [this]()
             {
               const QModelIndex LCurrent = FUi->tvResults->currentIndex();
               const auto* LSource = DataSource<TResultGridDataSource>(FUi->tvResults);
               const int LRecord = RecordIndex(FUi->tvResults, LCurrent);
               if (!LSource || LRecord < 0 || LRecord >= LSource->GetRecordCount())
               {
                 // No hit chosen any more: no document either.
                 if (!LCurrent.isValid())
                   ShowDocument(nullptr);
                 return;
               }
               ShowDocument(LSource->List()->SearchResults(LRecord)->GetDocument());
             });
}

// ---- queries ------------------------------------------------------------------

void TfmMain::RunQuery(const TClusterInfo& ACluster, const QString& AResource, const QString& AQueryText)
{
  TBusyCursor LBusy;
  FUi->lbHits->clear();
  FUi->lbTime->clear();
  QByteArray LResponse;
  {
    TClusterRequest LRequest(ACluster, AResource);
    LRequest.SetLogLine(QStringLiteral("Query %s for ") + Literal(TClusterRequest::LoggedBody(AQueryText)), 4);
    try
    {
      LResponse = LRequest.PostUtf8(AQueryText);
    }
    catch (const EEndpointError& E)
    {
      // The status line alone does not tell what was wrong with the query.
      throw EError(TDocumentSearch::FailureText(E));
    }
  }
  ShowResults(nullptr);
  std::unique_ptr<TElasticSearchResults> LList;
  try
  {
    LList = TElasticSearchResults::GetAll(LResponse);
  }
  catch (const std::exception& E)
  {
    LogError(Format(QStringLiteral("Error in search: %s"), {ExceptionMessage(E)}));
    // A bounded excerpt: the response may hold megabytes of documents.
    const QString LText = QString::fromUtf8(LResponse);
    LogError(LText.size() <= TElasticSearchResults::LogExcerptLength
                 ? LText
                 : QStringLiteral("%1... (%2 characters in all)")
                       .arg(LText.left(TElasticSearchResults::LogExcerptLength))
                       .arg(LText.size()));
    return;
  }
  FUi->lbHits->setText(TDocumentSearch::HitsText(LList->Hits(), LList->HitsLowerBound()));
  FUi->lbTime->setText(Format(QStringLiteral("%d ms"), {LList->Took()}));
  ShowResults(std::move(LList));
  FUi->ckbQueryApplied->setChecked(true);
  FCurrentQuery = AQueryText;
}

void TfmMain::btnFindClick()
{
  RunCommand(this,
             [this]()
             {
               TSearchNode LNode;
               if (!CheckSearchNode(LNode))
                 return;
               QString LResource;
               QString LBody;
               {
                 TfmQuery LDialog(this, NodeSearchResource(LNode), QString());
                 if (ShowModal(&LDialog) != mrOk)
                   return;
                 LResource = TDocumentSearch::WithSize(LDialog.Resource(), LDialog.Count());
                 LBody = LDialog.QueryText();
               }
               ShowResults(nullptr);
               ShowDocument(nullptr);
               RunQuery(*LNode.Cluster, LResource, LBody);
             });
}

const TDocumentProperty* TfmMain::SelectedDocumentProperty() const
{
  const auto* LSource = DataSource<TDocumentGridDataSource>(FUi->tvDocument);
  if (!LSource)
    return nullptr;
  const int LRecord = RecordIndex(FUi->tvDocument, FUi->tvDocument->currentIndex());
  if (LRecord < 0 || LRecord >= LSource->GetRecordCount())
    return nullptr;
  return LSource->Document()->Properties(LRecord);
}

void TfmMain::ppmiFilterResultsClick()
{
  RunCommand(this,
             [this]()
             {
               const TDocumentProperty* LProperty = SelectedDocumentProperty();
               if (!LProperty)
                 return;
               TSearchNode LNode;
               if (!CheckSearchNode(LNode))
                 return;
               const QString LFilter = TDocumentSearch::FilterQueryText(LProperty->PropertyName(),
                                                                        LProperty->PropertyValue(), LNode.MajorVersion);
               QString LResource;
               QString LBody;
               {
                 TfmQuery LDialog(this, NodeSearchResource(LNode), LFilter);
                 if (ShowModal(&LDialog) != mrOk)
                   return;
                 LResource = LDialog.Resource();
                 LBody = LDialog.QueryText();
               }
               ShowResults(nullptr);
               ShowDocument(nullptr);
               RunQuery(*LNode.Cluster, LResource, LBody);
             });
}

// ---- deletions -----------------------------------------------------------------

void TfmMain::RefreshAfterDeletion(const TSearchNode& ANode)
{
  if (FUi->ckbQueryApplied->isChecked())
  {
    ShowResults(nullptr);
    ShowDocument(nullptr);
    RunQuery(*ANode.Cluster, NodeSearchResource(ANode), FCurrentQuery);
    return;
  }
  // The document count of the last tree load (an alias has none: the
  // largest page the server gives).
  const qint64 LSize = PageSize(ANode, ANode.Index ? ANode.Index->DocCount() : std::numeric_limits<qint64>::max());
  LoadDocuments(ANode, LSize, -1);
}

void TfmMain::btnDeleteQueryClick()
{
  RunCommand(
      this,
      [this]()
      {
        TSearchNode LNode;
        if (!CheckSearchNode(LNode))
          return;
        // An older server would take the request for a document to index
        // (and answer "created"): nothing is sent to it.
        if (!TDocumentSearch::HasDeleteByQuery(LNode.MajorVersion))
        {
          ShowError(this, Format(QStringLiteral("Delete By Query needs Elasticsearch 5.0 or later; the cluster at %s "
                                                "runs version %s."),
                                 {LNode.Cluster->BaseURL(), LNode.Cluster->VersionInfo()->BuildNumber()}));
          return;
        }
        QString LResource;
        QString LBody;
        {
          TfmQuery LDialog(
              this, TDocumentSearch::DeleteByQueryResource(LNode.Name, SelectedMapping(), LNode.MajorVersion),
              QString());
          // Only a query limits what goes: a server of version 5 deletes
          // every document for a body without one (later ones refuse it).
          LDialog.RequireQuery(QStringLiteral("Delete By Query needs a query: one JSON object with a \"query\" member "
                                              "that is not empty. Without one, a server of version 5 deletes every "
                                              "document of the index."));
          if (ShowModal(&LDialog) != mrOk)
            return;
          LResource = LDialog.Resource();
          LBody = LDialog.QueryText();
        }
        // The resource as the dialog left it is where the deletion goes.
        if (!ConfirmDestructive(this,
                                Format(QStringLiteral("Delete the documents of %s that match the query?"), {LNode.Name}),
                                {{LNode.Cluster->BaseURL(), LResource}}, DeleteQueryText(LBody)))
          return;

        QString LResponse;
        bool LSent = false;
        {
          TClusterRequest LRequest(*LNode.Cluster, TDocumentSearch::DeleteByQuerySent(LResource, LNode.MajorVersion));
          LRequest.SetLogLine(QStringLiteral("POST %s"), 4);
          try
          {
            LResponse = LRequest.Post(LBody);
            LSent = true;
          }
          catch (const std::exception& E)
          {
            const QString LMessage = TDocumentSearch::DeleteByQueryFailureText(E);
            for (const QString& LLine : LMessage.split(QLatin1Char('\n')))
              LogError(Format(QStringLiteral("Error in POST: %s"), {LLine}));
            ShowError(this, Format(QStringLiteral("Delete By Query failed: %s"), {LMessage}));
          }
        }
        if (LSent)
        {
          LogInfo(DeletedText(LNode.Name, LResponse));
          // Documents the server could not delete (version conflicts, shard
          // failures) are listed instead of passing for deleted.
          const QStringList LFailures = TDocumentSearch::DeleteByQueryLeftOver(LResponse);
          if (!LFailures.isEmpty())
          {
            for (const QString& LFailure : LFailures)
              LogError(Format(QStringLiteral("Error in POST: %s"), {LFailure}));
            ShowError(this, Format(QStringLiteral("Delete By Query did not delete every matching document:\n%s"),
                                   {ListedLines(LFailures)}));
          }
        }
        RefreshAfterDeletion(LNode);
      });
}

void TfmMain::ppmiDeleteDocumentsClick()
{
  RunCommand(
      this,
      [this]()
      {
        TSearchNode LNode;
        if (!CheckSearchNode(LNode))
          return;
        const auto* LSource = DataSource<TResultGridDataSource>(FUi->tvResults);
        const QModelIndexList LRows = FUi->tvResults->selectionModel()
                                          ? FUi->tvResults->selectionModel()->selectedRows()
                                          : QModelIndexList();
        if (!LSource || LRows.isEmpty())
          return;

        // Each hit is deleted from its own index (a search through an alias
        // finds documents of several indices) and, before version 7, its own type.
        QString LBody;
        int LCount = 0;
        std::vector<TCommandTarget> LTargets;
        for (const QModelIndex& LRow : LRows)
        {
          const int LRecord = RecordIndex(FUi->tvResults, LRow);
          if (LRecord < 0 || LRecord >= LSource->GetRecordCount())
            continue;
          const TElasticSearchResult& LHit = *LSource->List()->SearchResults(LRecord);
          LBody += TDocumentSearch::BulkDeleteLine(LHit, SelectedMapping(), LNode.MajorVersion);
          LTargets.push_back({LNode.Cluster->BaseURL(), LHit.IndexName() + QLatin1Char('/') + LHit.ID()});
          ++LCount;
        }
        if (LCount == 0)
          return;
        if (!ConfirmDestructive(this, Format(QStringLiteral("Delete %d selected document(s)?"), {LCount}), LTargets))
          return;

        {
          // The server answers once the deletions are visible to searches,
          // so the refresh below no longer finds them.
          TClusterRequest LRequest(*LNode.Cluster, TDocumentSearch::BulkResource(LNode.MajorVersion));
          LRequest.SetLogLine(QStringLiteral("Delete %s"), 4);
          QStringList LErrors;
          try
          {
            LErrors = TDocumentSearch::BulkItemErrors(LRequest.Post(LBody));
          }
          catch (const std::exception& E)
          {
            const QString LMessage = TDocumentSearch::FailureText(E);
            LogError(Format(QStringLiteral("Error in bulk delete: %s"), {LMessage}));
            ShowError(this, Format(QStringLiteral("Delete Selected failed: %s"), {LMessage}));
          }
          if (!LErrors.isEmpty())
          {
            for (const QString& LError : LErrors)
              LogError(Format(QStringLiteral("Error in bulk delete: %s"), {LError}));
            ShowError(this, Format(QStringLiteral("%d of %d document(s) could not be deleted:\n%s"),
                                   {LErrors.size(), LCount, ListedLines(LErrors)}));
          }
        }
        RefreshAfterDeletion(LNode);
      });
}

// ---- document values and export ------------------------------------------------

void TfmMain::ppmiCopyClick()
{
  RunCommand(this,
             [this]()
             {
               if (const TDocumentProperty* LProperty = SelectedDocumentProperty())
                 QGuiApplication::clipboard()->setText(LProperty->PropertyValue());
             });
}

void TfmMain::ppmiExportQueryClick()
{
  RunCommand(this,
             [this]()
             {
               const auto* LSource = DataSource<TResultGridDataSource>(FUi->tvResults);
               if (!LSource || LSource->GetRecordCount() == 0)
                 return;
               QFileDialog* LDialog = SaveDialog();
               LDialog->setDefaultSuffix(QStringLiteral("json"));
               LDialog->setNameFilters({QStringLiteral("Json Files (*.json)"), QStringLiteral("All Files (*.*)")});
               const QString LFileName = TDialogs::Instance().ExecFileDialog(LDialog);
               if (LFileName.isEmpty())
                 return;

               const int LCount = LSource->List()->Count();
               {
                 TBusyCursor LBusy;
                 // UTF-8 without a byte-order mark, written beside the target
                 // and moved over it only when complete.
                 const QByteArray LText = TDocumentSearch::ExportText(*LSource->List()).toUtf8();
                 QSaveFile LFile(LFileName);
                 if (!LFile.open(QIODevice::WriteOnly) || LFile.write(LText) != LText.size() || !LFile.commit())
                   throw EError(Format(QStringLiteral("Cannot create file \"%s\". %s"),
                                       {LFileName, LFile.errorString()}));
               }
               ShowInformation(this, Format(QStringLiteral("Exported %d record(s)"), {LCount}));
             });
}
