#include "ui/main/CorvantisMain.h"

#include "Common/FileLogger.h"
#include "Common/Format.h"
#include "Common/Utilities.h"
#include "cluster/Alias.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticIndex.h"
#include "cluster/EndPointClient.h"
#include "ui/dialogs/BaseURLSelect.h"
#include "Common/Forms/BusyCursor.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CheckBoxClicks.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/CurrentRow.h"
#include "Common/Forms/Dialogs.h"
#include "ui/main/CommandIcons.h"
#include "ui/main/DocumentSearch.h"
#include "ui/main/LogReceptionThread.h"
#include "ui/models/ClusterTreeModel.h"
#include "ui/models/ShardsGrouping.h"
#include "ui/seams/RequestWait.h"
#include "ui/seams/UiText.h"
#include "ui/seams/WindowLink.h"
#include "ui_CorvantisMain.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

const QString TfmMain::FormKey = QStringLiteral("Main");

namespace
{
// The mappings page: the mappings grid, and the fields grid 607 pixels wide.
const QList<int> MappingsPageSizes{300, 607};
// How long the first showing waits for the window to come on the screen.
constexpr int ExposeWaitMs = 2000;

QString OneLine(QString AText)
{
  return AText.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

int IntegerOr(const QString& AText, int ADefault)
{
  bool Ok = false;
  const int Value = AText.trimmed().toInt(&Ok);
  return Ok ? Value : ADefault;
}
} // namespace

// ---- the window -------------------------------------------------------------

TfmMain::TfmMain(QWidget* AOwner)
    : QMainWindow(AOwner), FUi(std::make_unique<Ui::TfmMain>()), FLink(std::make_shared<TWindowLink>(this))
{
  FUi->setupUi(this);
  FTree = new TClusterTreeModel(this);
  FUi->MainTreeView->setModel(FTree);
  CreateImages();
  SetUpIndexPages();

  // Every log line of every thread reaches the log page from here on.
  FLogReceptionThread = std::make_unique<TLogReceptionThread>(true);
  FLogReceptionThread->SetLogWriteProc([this](const QString& AValue) { WriteLog(AValue); });
  TLogReceptionThread* Thread = FLogReceptionThread.get();
  TFileLogger::SetFileLogLevel(5, [Thread](const QString& AValue) { Thread->AddLog(AValue); });
  FLogReceptionThread->Resume();

  // Closing this window ends the program: a command that waits for a
  // cluster then is abandoned, and the window closes without waiting for it.
  TRequestWait::AbandonOnClose(this);

  FUi->pcIndex->setCurrentIndex(0);
  // Long node texts (a cluster's base URL and version) scroll instead of being cut
  // off; the column width is measured over a bounded number of rows.
  FUi->MainTreeView->header()->setStretchLastSection(false);
  FUi->MainTreeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  QFont LogFont = FUi->memLog->font();
  LogFont.setStyleHint(QFont::TypeWriter);
  FUi->memLog->setFont(LogFont);

  int Major = 0, Minor = 0, Release = 0, Build = 0;
  TUtilities::GetVersionInfo(TUtilities::ExecutableFileName(), Major, Minor, Release, Build);
  setWindowTitle(Format(QStringLiteral("Corvantis %d.%d.%d.%d"), {Major, Minor, Release, Build}));

  FUi->splMain->setStretchFactor(0, 4);
  FUi->splMain->setStretchFactor(1, 1);
  FUi->splMain->setSizes({492, 123});
  FUi->splMappings->setStretchFactor(0, 1);
  FUi->splMappings->setSizes(MappingsPageSizes);
  // The tree pane starts 241 pixels wide and keeps its width when the window
  // grows; the user may widen it, and it widens itself to show a cluster's caption.
  FUi->splIndices->setStretchFactor(0, 0);
  FUi->splIndices->setStretchFactor(1, 1);
  FUi->splIndices->setSizes({241, 909});
  if (const QScreen* Screen = screen())
    move(Screen->availableGeometry().center() - rect().center());

  // The node the user is on is the tree's current node, and the selection
  // stays on it; the change handler gets the new node from the signal.
  KeepSelectionOnCurrent(FUi->MainTreeView);
  TickBoxesWithoutChoosing(FUi->MainTreeView);
  connect(FUi->MainTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& ACurrent, const QModelIndex&)
          {
            SelectCurrentRow(FUi->MainTreeView);
            MainTreeViewChange(ACurrent);
          });
  connect(FUi->btnConnect, &QAction::triggered, this, &TfmMain::btnConnectClick);
  connect(FUi->ppmiRefresh, &QAction::triggered, this, &TfmMain::ppmiRefreshClick);
  connect(FUi->ppmiExportLog, &QAction::triggered, this, &TfmMain::ppmiExportLogClick);
  connect(FUi->ppmiExport, &QAction::triggered, this, &TfmMain::ppmiExportClick);
  connect(FUi->btnConsole, &QAction::triggered, this, &TfmMain::btnConsoleClick);
  connect(FUi->btnNodes, &QAction::triggered, this, &TfmMain::btnNodesClick);
  connect(FUi->btnClusterHealthDetail, &QAction::triggered, this, &TfmMain::btnClusterHealthDetailClick);
  connect(FUi->btnUsers, &QAction::triggered, this, &TfmMain::btnUsersClick);
  connect(FUi->btnTemplates, &QAction::triggered, this, &TfmMain::btnTemplatesClick);
  SetUpDocumentSearch();
  SetUpCommands();

  const std::pair<QWidget*, QMenu*> Popups[] = {{FUi->MainTreeView, FUi->ppmIndices},
                                                {FUi->tvMappings, FUi->ppmMappings},
                                                {FUi->tvFields, FUi->ppmProperty},
                                                {FUi->tvResults, FUi->ppmQuery},
                                                {FUi->tvDocument, FUi->ppmDocument},
                                                {FUi->tvShards, FUi->ppmShards},
                                                {FShardsGrouped, FUi->ppmShards},
                                                {FUi->memLog, FUi->ppmLog}};
  for (const auto& [Widget, Menu] : Popups)
  {
    QWidget* W = Widget;
    QMenu* M = Menu;
    W->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(W, &QWidget::customContextMenuRequested, this, [this, W, M](const QPoint& APos) { ShowPopup(W, M, APos); });
  }
}

TfmMain::~TfmMain()
{
  // Background tasks still running can no longer post to this window.
  FLink->Detach();
  // No line may reach the log reception thread once it is gone: take the
  // receiver away from the logger first (when that returns, the receiver is
  // not running and is never called again), then stop and free the thread.
  TFileLogger::WithdrawMessageProc();
  FLogReceptionThread->Terminate();
  FLogReceptionThread.reset();
}

void TfmMain::CreateImages()
{
  auto Swatch = [](const QColor& AColor, bool ADiamond)
  {
    QPixmap Pixmap(16, 16);
    Pixmap.fill(Qt::transparent);
    QPainter Painter(&Pixmap);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(AColor.darker(150));
    Painter.setBrush(AColor);
    if (ADiamond)
    {
      const QPointF Points[] = {{8, 1.5}, {14.5, 8}, {8, 14.5}, {1.5, 8}};
      Painter.drawPolygon(Points, 4);
    }
    else
    {
      Painter.drawEllipse(QRectF(2.5, 1.5, 11, 4));
      Painter.drawRect(QRectF(2.5, 3.5, 11, 10));
      Painter.drawEllipse(QRectF(2.5, 11.5, 11, 4));
      Painter.setBrush(AColor.lighter(130));
      Painter.drawEllipse(QRectF(2.5, 1.5, 11, 4));
    }
    return QIcon(Pixmap);
  };
  FTree->SetImages({style()->standardIcon(QStyle::SP_DriveNetIcon), Swatch(QColor(0x3c, 0x9a, 0x3c), false),
                    Swatch(QColor(0xe0, 0xb4, 0x00), false), Swatch(QColor(0xc8, 0x32, 0x32), false),
                    Swatch(QColor(0x3c, 0x6e, 0xc8), true), Swatch(QColor(0xb4, 0xb4, 0xb4), false)});

  FUi->btnConnect->setIcon(CommandIcon(TCommandIcon::Connect));
  FUi->btnClusterHealthDetail->setIcon(CommandIcon(TCommandIcon::ClusterHealth));
  FUi->btnNodes->setIcon(CommandIcon(TCommandIcon::Nodes));
  FUi->btnTemplates->setIcon(CommandIcon(TCommandIcon::Templates));
  FUi->btnUsers->setIcon(CommandIcon(TCommandIcon::Users));
  FUi->btnConsole->setIcon(CommandIcon(TCommandIcon::Console));
  FUi->btnFind->setIcon(CommandIcon(TCommandIcon::FindDocuments));
  FUi->btnDeleteQuery->setIcon(CommandIcon(TCommandIcon::DeleteByQuery));
}

void TfmMain::ShowPopup(QWidget* AWidget, QMenu* AMenu, const QPoint& APosition)
{
  QPoint Global = AWidget->mapToGlobal(APosition);
  if (auto* View = qobject_cast<QAbstractScrollArea*>(AWidget))
    Global = View->viewport()->mapToGlobal(APosition);
  AMenu->popup(Global);
}

void TfmMain::setVisible(bool AVisible)
{
  // Restoring a minimised window shows it again; only the first showing counts.
  const bool First = AVisible && !FFormShown;
  if (First)
    FFormShown = true;
  // The size is restored before the window comes up, so that it does not jump.
  const bool Shown = First && FormShow();
  QMainWindow::setVisible(AVisible);
  if (Shown)
  {
    // The window is on the screen, painted, before the cluster is asked.
    TRequestWait::WaitUntilExposed(this, ExposeWaitMs);
    FormShown();
  }
}

void TfmMain::closeEvent(QCloseEvent* AEvent)
{
  FormClose();
  QMainWindow::closeEvent(AEvent);
}

bool TfmMain::FormShow()
{
  return RunCommand(this,
                    [this]()
                    {
                      int Major = 0, Minor = 0, Release = 0, Build = 0;
                      TUtilities::GetVersionInfo(TUtilities::ExecutableFileName(), Major, Minor, Release, Build);
                      LogInfo(Format(QStringLiteral("Application Started. Version: %d.%d.%d.%d"),
                                     {Major, Minor, Release, Build}));
                      LoadFormState();
                    });
}

void TfmMain::FormShown()
{
  RunCommand(this,
             [this]()
             {
               Connect(FInitialURL, FUserName, FPassword);
               // Not reached when the cluster's index or alias list could not be read.
               CheckForNewVersion();
             });
}

void TfmMain::FormClose()
{
  RunCommand(this, [this]() { SaveFormState(); });
}

void TfmMain::SaveFormState()
{
  TUtilities::SetFormKey(FormKey, QStringLiteral("Maximized"),
                         isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
  TUtilities::SetFormKey(FormKey, QStringLiteral("FormWidth"), QString::number(width()));
  TUtilities::SetFormKey(FormKey, QStringLiteral("FormHeight"), QString::number(height()));
}

void TfmMain::LoadFormState()
{
  if (IntegerOr(TUtilities::GetFormKey(FormKey, QStringLiteral("Maximized")), 0) == 1)
  {
    setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  const int Width = IntegerOr(TUtilities::GetFormKey(FormKey, QStringLiteral("FormWidth")), -1);
  if (Width > 0)
    resize(Width, height());
  const int Height = IntegerOr(TUtilities::GetFormKey(FormKey, QStringLiteral("FormHeight")), -1);
  if (Height > 0)
    resize(width(), Height);
}

bool TfmMain::AskBaseURL(TConnectChoice& AChoice)
{
  TfmBaseURLSelect Dialog(nullptr);
  if (Dialog.ShowModal() != mrOk)
    return false;
  AChoice.BaseURL = Dialog.BaseURL();
  AChoice.UserName = Dialog.UserName();
  AChoice.Password = Dialog.Password();
  return true;
}

QModelIndex TfmMain::CurrentNode() const
{
  return FUi->MainTreeView->currentIndex();
}

const TClusterInfo* TfmMain::CurrentCluster() const
{
  return ClusterOf(CurrentNode());
}

const TClusterInfo* TfmMain::SelectedToolCluster()
{
  const TClusterInfo* Cluster = CurrentCluster();
  if (!Cluster)
    ShowError(this, QStringLiteral("You must select a cluster"));
  return Cluster;
}

QString TfmMain::GetSelectedBaseURL() const
{
  const TClusterInfo* Info = CurrentCluster();
  return Info ? Info->BaseURL() : QString();
}

QString TfmMain::GetSelectedIndexName() const
{
  const QModelIndex Node = CurrentNode();
  return Node.isValid() && Node.parent().isValid() ? FTree->Text(Node) : QString();
}

// ---- log page ---------------------------------------------------------------

void TfmMain::WriteLog(const QString& AValue)
{
  FUi->memLog->appendPlainText(AValue);
}

QFileDialog* TfmMain::SaveDialog()
{
  if (!FSaveDialog)
  {
    FSaveDialog = new QFileDialog(this);
    FSaveDialog->setObjectName(QStringLiteral("sdMain"));
    FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    FSaveDialog->setFileMode(QFileDialog::AnyFile);
    FSaveDialog->setDefaultSuffix(QStringLiteral("json"));
    FSaveDialog->setNameFilters({QStringLiteral("Json Files (*.json)"), QStringLiteral("All Files (*.*)")});
  }
  return FSaveDialog;
}

void TfmMain::ppmiExportLogClick()
{
  RunCommand(this,
             [this]()
             {
               QFileDialog* Dialog = SaveDialog();
               Dialog->setDefaultSuffix(QStringLiteral("log"));
               Dialog->setNameFilters({QStringLiteral("Log Files (*.log)"), QStringLiteral("All Files (*.*)")});
               const QString FileName = TDialogs::Instance().ExecFileDialog(Dialog);
               if (FileName.isEmpty())
                 return;

               TBusyCursor Busy;
               QString Text;
               const QString Contents = FUi->memLog->toPlainText();
               if (!Contents.isEmpty())
                 for (const QString& Line : Contents.split(QLatin1Char('\n')))
                   Text += Line + QStringLiteral("\r\n");
               // Written beside the target and moved over it only when complete,
               // so a failed export never leaves a cut-off file behind. The log
               // can hold what a user typed: the file is readable by its owner
               // alone, as the settings are, before anything is written into it.
               QSaveFile File(FileName);
               if (!File.open(QIODevice::WriteOnly) ||
                   !File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
                   File.write(Text.toUtf8()) < 0 || !File.commit())
                 throw EError(Format(QStringLiteral("Cannot create file \"%s\". %s"), {FileName, File.errorString()}));
             });
}

// ---- cluster tree -----------------------------------------------------------

void TfmMain::RemoveSelection()
{
  // No current node, which tells MainTreeViewChange; the tree does not pick
  // its first node by itself either when it gets the focus again, so nothing
  // is loaded until the user chooses a node.
  ClearCurrentRow(FUi->MainTreeView);
}

TIndexTable TfmMain::GetIndices(const TClusterInfo& ACluster, int AMajorVersion)
{
  TClusterRequest Request(ACluster, TElasticIndices::CatResource(AMajorVersion));
  return TIndexTable::Parse(Request.GetUtf8(), AMajorVersion);
}

TAliasTable TfmMain::GetAliases(const TClusterInfo& ACluster)
{
  TClusterRequest Request(ACluster, QStringLiteral("_cat/aliases?v"));
  return TAliasTable::Parse(Request.GetUtf8());
}

void TfmMain::Connect(const QString& AURL, const QString& AUserName, const QString& APassword)
{
  RemoveSelection();
  if (const QModelIndex Node = FTree->FindCluster(AURL); Node.isValid())
  {
    LoadCluster(Node);
    return;
  }

  std::unique_ptr<TClusterInfo> Info;
  try
  {
    QString Text;
    {
      TClusterRequest Request(AURL, AUserName, APassword, QString());
      Text = Request.Get();
    }
    // Another service, a proxy's page or a login form may answer in the
    // cluster's place: without a version there is no cluster to work with.
    try
    {
      Info = TClusterInfo::FromJsonString(Text);
    }
    catch (const std::exception& E)
    {
      throw EError(Format(QStringLiteral("The answer is not the root document of an Elasticsearch cluster (%s)"),
                          {ExceptionMessage(E)}));
    }
    if (Info->VersionInfo()->MajorVersion() <= 0)
      throw EError(QStringLiteral("The answer is not the root document of an Elasticsearch cluster: it has no "
                                  "version number"));
    Info->SetBaseURL(AURL);
    Info->SetUserName(AUserName);
    Info->SetPassword(APassword);
  }
  catch (const std::exception& E)
  {
    // The log keeps the failure's own line; the user is told where and why,
    // with the reason the server gave.
    LogError(OneLine(ExceptionMessage(E)));
    ShowError(this, Format(QStringLiteral("Could not connect to %s: %s"),
                           {TEndpointClient::MaskURL(AURL), OneLine(TDocumentSearch::FailureText(E))}));
    return;
  }
  const QString Text = Format(QStringLiteral("%s Version: %s"), {AURL, Info->VersionInfo()->BuildNumber()});
  const QPersistentModelIndex Node = FTree->AddCluster(std::move(Info), Text);
  QTimer::singleShot(0, this, &TfmMain::FitTreePane);
  try
  {
    LoadCluster(Node);
  }
  catch (...)
  {
    // A new cluster whose index or alias list could not be read is not left
    // in the tree half built; the failure is reported on the way out.
    FTree->RemoveCluster(Node);
    throw;
  }
}

void TfmMain::FitTreePane()
{
  QTreeView* Tree = FUi->MainTreeView;
  QList<int> Sizes = FUi->splIndices->sizes();
  if (Sizes.size() != 2 || Sizes[0] <= 0)
    return;
  // The cluster captions (base URL and version) whole, up to half the window.
  int Widest = 0;
  for (int I = 0; I < FTree->ClusterCount(); ++I)
    Widest = std::max(Widest, Tree->sizeHintForIndex(FTree->ClusterNode(I)).width() + Tree->indentation());
  const int Chrome = Sizes[0] - Tree->viewport()->width();
  const int Wanted = std::min(Widest + Chrome + 4, width() / 2);
  if (Wanted <= Sizes[0])
    return;
  const int Grown = Wanted - Sizes[0];
  Sizes[1] = std::max(0, Sizes[1] - Grown);
  Sizes[0] = Wanted;
  // The room comes from the fields grid; the mappings grid keeps its width.
  // A page never shown has not been laid out yet: its splitter still holds
  // the sizes it was given.
  QList<int> Mappings = FUi->splMappings->sizes();
  if (Mappings.size() != 2 || Mappings[0] + Mappings[1] < MappingsPageSizes[1])
    Mappings = MappingsPageSizes;
  FUi->splIndices->setSizes(Sizes);
  if (Mappings[1] > Grown)
  {
    Mappings[1] -= Grown;
    FUi->splMappings->setSizes(Mappings);
  }
}

void TfmMain::LoadCluster(const QModelIndex& ANode)
{
  RemoveSelection();
  const TClusterInfo* Info = ClusterInfoOf(ANode);
  if (!Info)
    return;
  // The old nodes go first, in one step; their data goes with them.
  FTree->ClearChildren(ANode);

  // A list that cannot be read is reported with what it was and where it
  // came from; the nodes added before it stay, and a Refresh rebuilds them.
  auto Failed = [Info](const QString& AWhat, const std::exception& E)
  {
    return EError(Format(QStringLiteral("Could not read the %s of %s: %s"),
                         {AWhat, Info->BaseURL(), OneLine(TDocumentSearch::FailureText(E))}));
  };

  TIndexTable Indices;
  try
  {
    Indices = GetIndices(*Info, Info->VersionInfo()->MajorVersion());
  }
  catch (const std::exception& E)
  {
    throw Failed(QStringLiteral("index list"), E);
  }
  FTree->SetIndices(ANode, std::move(Indices));

  TAliasTable Aliases;
  try
  {
    Aliases = GetAliases(*Info);
  }
  catch (const std::exception& E)
  {
    throw Failed(QStringLiteral("alias list"), E);
  }
  FTree->SetAliases(ANode, std::move(Aliases));
}

void TfmMain::MainTreeViewChange(const QModelIndex& ANode)
{
  // Every change empties the index pages first (the shards page keeps its content).
  RunCommand(this, [this]() { ClearPageNotices(); });
  RunCommand(this, [this]() { ClearIndexViews(); });
  RunCommand(this, [this]() { ClearQueryPage(); });
  if (!ANode.isValid())
    return;
  const QString Text = FTree->Text(ANode);
  if (ANode.parent().isValid())
    RunGuarded(this, QStringLiteral("Exception Loading Data For Index %s: %s"), Text,
               QStringLiteral("Error loading data. Try refreshing view"),
               [this, ANode, &Text]()
               {
                 const TClusterInfo* Info = ClusterOf(ANode);
                 const int Major = Info ? Info->VersionInfo()->MajorVersion() : 0;
                 FUi->cbMappings->setEnabled(Major != 7);
                 if (Info)
                 {
                   if (const std::optional<TElasticIndex> Index = IndexOf(ANode))
                     LoadIndexMappings(*Info, Text, *Index);
                   else if (const std::optional<TAlias> Alias = AliasOf(ANode))
                     LoadAliasMappings(*Info, Text, *Alias);
                 }
                 // Reads the mapping chooser from the mappings grid: after the mappings are shown.
                 LoadIndexDocuments(ANode);
               });
  else
    RunGuarded(this, QStringLiteral("Exception Loading Data For Cluster %s: %s"), Text,
               QStringLiteral("Error loading data. Try refreshing view"),
               [this, ANode]()
               {
                 if (const TClusterInfo* Info = ClusterInfoOf(ANode))
                   LoadShards(*Info);
               });
}

void TfmMain::btnConnectClick()
{
  RunCommand(this,
             [this]()
             {
               TConnectChoice Choice;
               if (!AskBaseURL(Choice) || IsBlank(Choice.BaseURL))
                 return;
               Connect(Choice.BaseURL, Choice.UserName, Choice.Password);
             });
}

void TfmMain::ppmiRefreshClick()
{
  RunCommand(this,
             [this]()
             {
               const QModelIndex Node = CurrentNode();
               if (!Node.isValid())
               {
                 ShowError(this, QStringLiteral("You must select a cluster"));
                 return;
               }
               LoadCluster(ClusterNodeOf(Node));
             });
}
