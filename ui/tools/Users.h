#pragma once

#include "ui/models/GridDataSources.h"

#include <QDialog>
#include <QString>

#include <memory>

class QMenu;
class TClusterInfo;
class TElasticUserList;
class TJsonValue;

namespace Ui
{
class TfmUsers;
}

// The users of a cluster's security realm (view tvUsers). Keeps its own deep
// copy of the list it was given; nullptr gives an empty copy.
class TUserGridDataSource : public TCustomGridDataSource
{
  Q_OBJECT

public:
  enum { colUsername, colFullName, colEmail, colRoles, colEnabled };

  explicit TUserGridDataSource(const TElasticUserList* AList, QObject* AParent = nullptr);
  ~TUserGridDataSource() override;

  // The source's copy, owned by the source.
  TElasticUserList* List() const { return FList.get(); }

  int GetRecordCount() const override;
  // "Roles" is the user's roles joined with "," (empty when there are none);
  // "Enabled" a bool. A missing user gives null in every column.
  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;

private:
  std::unique_ptr<TElasticUserList> FList;
};

// The modal window that lists the users of one cluster ("_security/user"),
// shows the metadata of the focused user (the table's current row, always the
// selected one; the first user when the window opens) and changes that
// user's password. It
// keeps its own copy of the cluster it was opened for and reads the users
// once, in the constructor: a failed read leaves the constructor and the
// window is not shown. A new password lives only in the change-password
// dialog and in the request body; it is never logged, shown or stored.
class TfmUsers : public QDialog
{
  Q_OBJECT

public:
  TfmUsers(QWidget* AOwner, const TClusterInfo& AClusterInfo);
  ~TfmUsers() override;

  // Whether a failed read of "_security/user" (its HTTP status and error
  // body) says that the cluster offers no security API: 404; 405 (6 and
  // later without security know the path for other methods only); 400 whose
  // reason is "no handler found", or the answers of 1.x and 2.x ("No feature
  // for name [user]") and 5.x ("No endpoint or operation is available at
  // [user]"), which take "_security" for an index.
  static bool NoSecurityAPI(int AStatus, const QString& AErrorBody);

private Q_SLOTS:
  void btnCloseClick();
  void ppmiChangePasswordClick();
  void tvUsersFocusedRecordChanged(const QModelIndex& ACurrent);

private:
  void LoadUsers();
  void ShowUsers(const TElasticUserList& AList);
  void ShowMetadata(const TJsonValue& AMetadata);
  void ChangePassword(const QString& AUserName, const QString& ANewPassword);

  std::unique_ptr<Ui::TfmUsers> FUi;
  std::unique_ptr<TClusterInfo> FClusterInfo;
  QMenu* FUsersMenu = nullptr; // ppmUsers, owned by the window
};
