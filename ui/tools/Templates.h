#pragma once

#include "Common/JsonValue.h"
#include "ui/models/GridDataSources.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class TClusterInfo;

namespace Ui
{
class TfmTemplates;
}

// One index template as the templates table shows it.
struct TTemplate
{
  QString TemplateName; // the member name in the "_template" document
  QString Order;        // the text of "order"; empty when the template has none
  QString Version;      // the text of "version"; empty when the template has none

  void Clear();
};

using TTemplateList = std::vector<TTemplate>;

// The index templates of a cluster (view tvTemplates). Keeps its own copy of
// the records it was given; nullptr gives an empty copy.
class TTemplateGridDataSource : public TCustomGridDataSource
{
  Q_OBJECT

public:
  enum { colTemplateName, colTemplateOrder, colTemplateVersion };

  explicit TTemplateGridDataSource(const TTemplateList* AList, QObject* AParent = nullptr);
  ~TTemplateGridDataSource() override;

  // The source's copy, owned by the source.
  const TTemplateList& List() const { return FList; }

  int GetRecordCount() const override;
  QVariant GetValue(int ARecordIndex, int AItemIndex) const override;
  std::span<const TColumn> Columns() const override;

private:
  TTemplateList FList;
};

// The modal window that lists the index templates of one cluster with their
// order and version, and shows the full text of the focused template. It
// keeps its own copy of the cluster it was opened for and reads "_template"
// once, in the constructor: a failed read leaves the constructor and the
// window is not shown. The window opens on the first template; each row the
// focus moves to (the table's current row, always the selected one) is read
// anew ("_template/<name>?pretty=true"). The text in the memo may be edited,
// but nothing typed there is ever sent.
class TfmTemplates : public QDialog
{
  Q_OBJECT

public:
  TfmTemplates(QWidget* AOwner, const TClusterInfo& AClusterInfo);
  ~TfmTemplates() override;

  // Where one template's text is read: "_template/<name>?pretty=true", the
  // name one encoded path segment.
  static QString TemplateResource(const QString& ATemplateName);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private Q_SLOTS:
  void btnCloseClick();
  void tvTemplatesFocusedRecordChanged(const QModelIndex& ACurrent);

private:
  // The memo's own short-cuts; true when the key was one of them (consumed).
  bool memTemplateKeyPress(QKeyEvent* AEvent);
  // The "_template" document when it is a JSON object; nothing otherwise.
  std::optional<TJsonValue> LoadTemplates();
  void ShowTemplates();
  QString GetTemplateText(const QString& ATemplateName);
  void ClearGrid();

  std::unique_ptr<Ui::TfmTemplates> FUi;
  std::unique_ptr<TClusterInfo> FClusterInfo;
  std::optional<TJsonValue> FTemplates;
};
