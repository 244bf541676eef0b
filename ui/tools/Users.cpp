/*
 * Lists the users of one cluster with their roles, shows the metadata of the focused user and
 * changes a password on request. LoadUsers reads the security API once from the constructor,
 * parses the answer into a user list and hands the grid's source a copy; row 0 is then made
 * current, which fills the metadata grid through the ordinary focus handler. Metadata comes from
 * that copy, so moving the focus sends no request. The menu command takes the user from the
 * current row, asks for the new password in a dialog and posts it, masking the password in what it
 * logs or shows.
 */
#include "ui/tools/Users.h"

#include "Common/FileLogger.h"
#include "Common/Format.h"
#include "Common/JsonValue.h"
#include "cluster/ClusterInfo.h"
#include "cluster/Elastic.User.h"
#include "cluster/EndPointClient.h"
#include "Common/Forms/BusyCursor.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/CurrentRow.h"
#include "Common/Forms/Dialogs.h"
#include "ui/dialogs/PasswordChange.h"
#include "ui/main/DocumentSearch.h"
#include "ui/main/PropertyGrid.h"
#include "ui_Users.h"

#include <QAction>
#include <QMenu>

#include <array>

namespace
{
const QString UsersResource = QStringLiteral("_security/user");

using TColumn = TCustomGridDataSource::TColumn;
using TCellKind = TCustomGridDataSource::TCellKind;

// Same order as the cases of GetValue: colUsername, colFullName, colEmail, colRoles, colEnabled.
// The Check column gets a bool from there, the others text.
const std::array<TColumn, 5> UserColumns{{
  {QStringLiteral("Username"), TCellKind::Text},
  {QStringLiteral("Full Name"), TCellKind::Text},
  {QStringLiteral("Email"), TCellKind::Text},
  {QStringLiteral("Roles"), TCellKind::Text},
  {QStringLiteral("Enabled"), TCellKind::Check},
}};

// AText with every appearance of the password replaced: as typed, as the
// request body writes it (a JSON string), and as an error text that quotes
// that body inside a JSON string of its own writes it. A server answer that
// repeats the body thus cannot put the password into the log.
QString WithoutPassword(QString AText, const QString& APassword)
{
  // An empty search string would match between the characters and scatter "***" through the whole
  // text.
  if (APassword.isEmpty())
    return AText;
  auto Escape = [](const QString& AValue)
  {
    const QString Quoted = TJsonValue::Quote(AValue);
    // Drops the quotation marks that Quote puts around the value, since the password may be only
    // part of a longer quoted text.
    return Quoted.mid(1, Quoted.size() - 2);
  };
  // For the password a"b, Once is a\"b and Twice is a\\\"b. A password without characters that
  // need escaping gives three equal forms, and the later replacements then find nothing new.
  const QString Once = Escape(APassword);
  const QString Twice = Escape(Once);
  // Longest form first: the shorter ones may lie inside it.
  for (const QString& Form : {Twice, Once, APassword})
    AText.replace(Form, QStringLiteral("***"));
  return AText;
}
} // namespace

// ---- TUserGridDataSource ------------------------------------------------------

TUserGridDataSource::TUserGridDataSource(const TElasticUserList* AList, QObject* AParent)
    : TCustomGridDataSource(AParent),
      FList(AList ? std::make_unique<TElasticUserList>(*AList) : std::make_unique<TElasticUserList>())
{
}

TUserGridDataSource::~TUserGridDataSource() = default;

int TUserGridDataSource::GetRecordCount() const
{
  return FList ? static_cast<int>(FList->Count()) : 0;
}

QVariant TUserGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  // A null user gives an invalid QVariant, as does a column outside the enum.
  const TElasticUser* User = FList->Users(ARecordIndex);
  if (!User)
    return {};
  switch (AItemIndex)
  {
  case colUsername:
    return User->UserName();
  case colFullName:
    return User->FullName();
  case colEmail:
    return User->Email();
  case colRoles:
    // The roles admin and viewer show as "admin,viewer"; a user without roles gets an empty text.
    return User->Roles().join(u',');
  case colEnabled:
    return User->Enabled();
  default:
    return {};
  }
}

std::span<const TCustomGridDataSource::TColumn> TUserGridDataSource::Columns() const
{
  return UserColumns;
}

// ---- TfmUsers -----------------------------------------------------------------

TfmUsers::TfmUsers(QWidget* AOwner, const TClusterInfo& AClusterInfo)
    : QDialog(AOwner), FUi(std::make_unique<Ui::TfmUsers>()),
      FClusterInfo(std::make_unique<TClusterInfo>(&AClusterInfo))
{
  FUi->setupUi(this);
  // A fixed-size window with the system menu only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(1093, 489);

  SetUpSortedGrid(FUi->tvUsers, TUserGridDataSource::colRoles);
  // The focused row stays highlighted when the grid loses the focus.
  QPalette Palette = FUi->tvUsers->palette();
  Palette.setColor(QPalette::Inactive, QPalette::Highlight, Palette.color(QPalette::Active, QPalette::Highlight));
  Palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   Palette.color(QPalette::Active, QPalette::HighlightedText));
  FUi->tvUsers->setPalette(Palette);

  PropertyGrid::SetUp(FUi->vgMetadata, 70);

  FUsersMenu = new QMenu(this);
  FUsersMenu->setObjectName(QStringLiteral("ppmUsers"));
  QAction* ChangePasswordItem = FUsersMenu->addAction(QStringLiteral("Change Password"));
  ChangePasswordItem->setObjectName(QStringLiteral("ppmiChangePassword"));

  connect(FUi->btnClose, &QPushButton::clicked, this, &TfmUsers::btnCloseClick);
  connect(ChangePasswordItem, &QAction::triggered, this, &TfmUsers::ppmiChangePasswordClick);
  // The user the window works on is the table's current row: its metadata
  // is shown, and "Change Password" changes its password.
  KeepSelectionOnCurrent(FUi->tvUsers);
  connect(FUi->tvUsers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& ACurrent, const QModelIndex&) { tvUsersFocusedRecordChanged(ACurrent); });
  // Qt emits this signal only under the Qt::CustomContextMenu policy. For a scroll area the
  // position is relative to the viewport, so it is mapped from there; mapping from the grid itself
  // would shift the menu by the height of the header.
  connect(FUi->tvUsers, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& APos) { FUsersMenu->popup(FUi->tvUsers->viewport()->mapToGlobal(APos)); });

  // Comes after the connects so that making row 0 current reaches the focus handler. A failed read
  // throws out of the constructor.
  LoadUsers();
  // The window opens on the first user, with its metadata.
  MakeRowCurrent(FUi->tvUsers, 0);
}

TfmUsers::~TfmUsers()
{
  ClearDataSource(FUi->tvUsers);
}

void TfmUsers::btnCloseClick()
{
  reject();
}

void TfmUsers::tvUsersFocusedRecordChanged(const QModelIndex& ACurrent)
{
  RunCommand(this,
             [&]()
             {
               if (!ACurrent.isValid())
                 return;
               const auto* Source = DataSource<TUserGridDataSource>(FUi->tvUsers);
               const int Record = RecordIndex(FUi->tvUsers, ACurrent);
               if (!Source || Record < 0)
                 return;
               if (const TElasticUser* User = Source->List()->Users(Record))
                 ShowMetadata(User->UserMetadata());
             });
}

void TfmUsers::ppmiChangePasswordClick()
{
  RunCommand(this,
             [this]()
             {
               const auto* Source = DataSource<TUserGridDataSource>(FUi->tvUsers);
               // Looked up when the command runs, not when the menu opens, so the command acts on
               // the row that is current at that moment.
               const int Record = RecordIndex(FUi->tvUsers, FUi->tvUsers->currentIndex());
               if (!Source || Record < 0)
               {
                 ShowError(this, QStringLiteral("You must select a user."));
                 return;
               }
               const TElasticUser* User = Source->List()->Users(Record);
               if (!User)
               {
                 ShowError(this, QStringLiteral("You must select a user."));
                 return;
               }
               // A copy of the name: the modal dialog runs its own event loop, and the name must
               // not depend on the User pointer after that.
               const QString UserName = User->UserName();
               TfmChangePassword Dialog(nullptr);
               if (Dialog.ShowModal() == mrOk)
                 ChangePassword(UserName, Dialog.NewPassword());
             });
}

void TfmUsers::LoadUsers()
{
  QString Text;
  {
    // The inner block ends the request's life before the answer is parsed.
    TClusterRequest Request(*FClusterInfo, UsersResource);
    try
    {
      Text = Request.Get();
    }
    catch (const std::exception& E)
    {
      const auto* Failure = dynamic_cast<const EEndpointError*>(&E);
      if (Failure && NoSecurityAPI(Failure->StatusCode(), Failure->Body()))
        throw EError(Format(QStringLiteral("Cluster %s at %s does not offer the security API at %s, so it has no "
                                           "users to list.\nThe server answered: %s"),
                            {FClusterInfo->ClusterName(), TEndpointClient::MaskURL(FClusterInfo->BaseURL()),
                             UsersResource, TDocumentSearch::FailureText(E)}));
      throw EError(TClusterRequest::FailureText(*FClusterInfo, QStringLiteral("read the users"), E));
    }
  }
  std::unique_ptr<TElasticUserList> List;
  try
  {
    // An answer that cannot be parsed is reported in the same words as a failed request, "read the
    // users".
    const TElasticUserDictionary Users(Text);
    List = Users.ToList();
  }
  catch (const std::exception& E)
  {
    throw EError(TClusterRequest::FailureText(*FClusterInfo, QStringLiteral("read the users"), E));
  }
  // List dies when this method returns; the grid's source has made its own copy by then.
  ShowUsers(*List);
}

// Tells a cluster without the security API from one that refused or failed. 404 and 405 suffice
// alone; 400 counts only if the server's reason contains one of the known phrases, in any letter
// case. So 400 with "No handler found for uri" gives true, while 401, 403 or 500 give false and
// lead to the ordinary failure message.
bool TfmUsers::NoSecurityAPI(int AStatus, const QString& AErrorBody)
{
  if (AStatus == 404 || AStatus == 405)
    return true;
  if (AStatus != 400)
    return false;
  const QString Reason = TDocumentSearch::ServerReason(AErrorBody);
  for (const QLatin1String Known : {QLatin1String("no handler found"), QLatin1String("No feature for name [user]"),
                                    QLatin1String("No endpoint or operation is available at [user]")})
    if (Reason.contains(Known, Qt::CaseInsensitive))
      return true;
  return false;
}

void TfmUsers::ShowUsers(const TElasticUserList& AList)
{
  TBusyCursor Busy;
  ReplaceDataSource(FUi->tvUsers, std::make_unique<TUserGridDataSource>(&AList));
}

void TfmUsers::ShowMetadata(const TJsonValue& AMetadata)
{
  QTreeWidget* Grid = FUi->vgMetadata;
  // Needs its name: an unnamed temporary would be destroyed at the end of this statement, before
  // the rows are added.
  const PropertyGrid::TRebuild Rebuild(Grid);
  PropertyGrid::AddCategory(Grid, QStringLiteral("Metadata"));
  for (const TJsonValue::TMember& Member : AMetadata.Members())
    PropertyGrid::AddRow(Grid, Member.first, Member.second.Text());
}

void TfmUsers::ChangePassword(const QString& AUserName, const QString& ANewPassword)
{
  // The body is built here and handed to the request only: it is never logged.
  const QString Body = TElasticUser::PasswordChangeBody(ANewPassword);
  // The window's own credentials, not those of the user whose password changes.
  TClusterRequest Request(*FClusterInfo, TElasticUser::PasswordChangeResource(AUserName));
  // Request and Response are declared outside the try because the catch block still asks Request
  // for the error body and the debug line at the end prints Response.
  QString Response;
  try
  {
    Response = Request.Post(Body);
  }
  catch (const std::exception& E)
  {
    // The exception text and the error body may both quote the request body, so each is masked
    // separately, as is the message shown to the user.
    LogErrorFmt(QStringLiteral("Error in POST: %s"), {WithoutPassword(ExceptionMessage(E), ANewPassword)});
    LogError(WithoutPassword(Request.Client().ErrorBody(), ANewPassword));
    // The user started the change: say that it failed and why.
    ShowError(this, WithoutPassword(TClusterRequest::FailureText(
                                        *FClusterInfo, Format(QStringLiteral("change the password of user %s"), {AUserName}), E),
                                    ANewPassword));
    // The failure has been logged and shown, so nothing is rethrown; returning here also skips the
    // success entry and the restart notice.
    return;
  }
  LogDebugFmt(QStringLiteral("Post new password for user %s. %s."),
              {AUserName, WithoutPassword(Response, ANewPassword)});
  // True when the changed user is the one this window signs in as. Nothing here writes the new
  // password into FClusterInfo, hence the notice.
  if (AUserName == FClusterInfo->UserName())
    ShowInformation(this, QStringLiteral("You must restart Corvantis."));
}
