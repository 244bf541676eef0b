// The shards page's "Export": the shards table as a workbook in the
// spreadsheet window.

#include "ui/main/CorvantisMain.h"

#include "Common/Forms/SpreadsheetBase.h"
#include "Common/Forms/BusyCursor.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "ui/models/GridDataSources.h"
#include "ui_CorvantisMain.h"

#include <QAbstractItemView>
#include <QTableView>

#include <memory>

// The spreadsheet window reads each cell's value under the role the grid
// data sources give it.
static_assert(TfmSpreadSheetBase::ValueRole == TCustomGridDataSource::ValueRole);

void TfmMain::ppmiExportClick()
{
  RunCommand(this,
             [this]()
             {
               // No owner: the window is freed here, also when something failed.
               const auto Form = std::make_unique<TfmSpreadSheetBase>(nullptr, QStringLiteral("Shards"));
               {
                 TBusyCursor Busy;
                 // Before any shards were loaded the page's view has no source
                 // and so no columns; an empty shards table stands in for it,
                 // so that the sheet still gets the header row.
                 QTableView EmptyShards;
                 QAbstractItemView* View = ShardsView();
                 if (!DataSource(View))
                 {
                   ReplaceDataSource(&EmptyShards, std::make_unique<TShardsGridDataSource>(nullptr));
                   View = &EmptyShards;
                 }
                 QAbstractItemView* const Views[] = {View};
                 Form->LoadFromTableViews(Views, {QStringLiteral("Shards")});
               }
               ShowModal(Form.get());
             });
}
