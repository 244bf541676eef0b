#pragma once

#include "Common/Forms/BaseModalForm.h"
#include "ui/models/GridDataSources.h"

#include <QStringList>

#include <memory>

namespace Ui
{
class TfmIndexAliasDetail;
}

// The index names of the alias dialog's grid: its own copy of the names, one
// record (one column, "Name") per name.
class TIndexGridDataSource : public TCustomGridDataSource
{
public:
  explicit TIndexGridDataSource(const QStringList& AList, QObject* AParent = nullptr);

  const QStringList& List() const { return FList; }

  int GetRecordCount() const override { return static_cast<int>(FList.size()); }
  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;

private:
  QStringList FList;
};

// Adds one alias to a set of indices of one cluster. The grid lists the
// indices it was given, all selected when the dialog shows; the user keeps
// the ones the alias covers, names the alias and may give a filter (a JSON
// object). On OK the dialog posts the alias action to the cluster's
// "_aliases" itself and closes with OK only when the cluster accepted it; a
// refused request shows the server's reason and leaves the dialog open with
// everything entered. The password is kept in memory only.
class TfmIndexAliasDetail : public TfmBaseModalForm
{
  Q_OBJECT

public:
  // AMajorVersion is the cluster's major version, which decides how the
  // body names the indices (TAction::ToJsonObject); 0 when not known.
  TfmIndexAliasDetail(QWidget* AOwner, const QString& ABaseURL, const QString& AUserName, const QString& APassword,
                      const QStringList& AIndices, int AMajorVersion = 0);
  ~TfmIndexAliasDetail() override;

  // The request body for the values entered: {"actions":[{"add":{...}}]}.
  // A filter that is not a JSON object raises EError "Invalid Filter" (or
  // EInvalidCast for JSON of another kind).
  QString BuildAliasActions() const;

protected:
  bool ValidateForm() override;
  void showEvent(QShowEvent* AEvent) override;

private Q_SLOTS:
  void ckbFilterClick(bool AChecked);

private:
  void FormShow();
  void ShowIndices();
  void ShowFilter(bool AShow);
  void SetFormHeight(int AHeight);
  // The names of the selected rows, in the grid's order.
  QStringList SelectedIndices() const;

  std::unique_ptr<Ui::TfmIndexAliasDetail> FUi;
  QStringList FIndices;
  QString FBaseURL;
  QString FUserName;
  QString FPassword;
  int FMajorVersion = 0;
};
