// The grid data sources: each model under QAbstractItemModelTester, the cells
// each one gives, its own copy of the list, and how a view's source is
// replaced and freed.
#include "ui/models/GridDataSources.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace
{

using TSource = TCustomGridDataSource;

// Two mappings that differ in each grid column: "doc" has All set and Source left at its default,
// "old" the reverse. Only "doc" has an index name and a field; the field shows later whether
// copies go deeper than the list.
std::unique_ptr<TElasticMappingList> Mappings()
{
  auto LList = std::make_unique<TElasticMappingList>();
  auto LDoc = std::make_unique<TElasticMapping>();
  LDoc->SetIndexName(QStringLiteral("logs"));
  LDoc->SetMappingName(QStringLiteral("doc"));
  LDoc->SetAll(true);
  auto LField = std::make_unique<TElasticField>();
  LField->SetFieldName(QStringLiteral("message"));
  LDoc->Fields()->Add(std::move(LField));
  LList->Add(std::move(LDoc));
  auto LOld = std::make_unique<TElasticMapping>();
  LOld->SetMappingName(QStringLiteral("old"));
  LOld->SetSource(false);
  LList->Add(std::move(LOld));
  return LList;
}

// Three fields whose Ignore Above is 0, 256 and -1, so that the zero, positive and negative cases
// each have a row. Only the first is stored and has an analyser, only the last has a format.
std::unique_ptr<TElasticFieldList> Fields()
{
  auto LList = std::make_unique<TElasticFieldList>();
  const struct
  {
    const char* Name;
    const char* Type;
    bool Stored;
    int IgnoreAbove;
    const char* Analyser;
    const char* Format;
  } LRows[] = {{"title", "text", true, 0, "english", ""},
               {"tag", "keyword", false, 256, "", ""},
               {"when", "date", false, -1, "", "yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"}};
  for (const auto& LRow : LRows)
  {
    auto LField = std::make_unique<TElasticField>();
    LField->SetFieldName(QString::fromUtf8(LRow.Name));
    LField->SetFieldType(QString::fromUtf8(LRow.Type));
    LField->SetFieldStored(LRow.Stored);
    LField->SetIgnoreAbove(LRow.IgnoreAbove);
    LField->SetAnalyser(QString::fromUtf8(LRow.Analyser));
    LField->SetFormat(QString::fromUtf8(LRow.Format));
    LList->Add(std::move(LField));
  }
  return LList;
}

// Index names repeat after three shards (shard 3 is "index-0" again) and even positions are
// primaries. ACount of 0 gives an empty list.
std::unique_ptr<TShardList> Shards(int ACount)
{
  auto LList = std::make_unique<TShardList>();
  for (int I = 0; I < ACount; ++I)
  {
    auto LShard = std::make_unique<TShard>();
    LShard->SetIndexName(QStringLiteral("index-%1").arg(I % 3));
    LShard->SetShardNumber(I);
    LShard->SetPrimary(I % 2 == 0);
    LShard->SetState(QStringLiteral("STARTED"));
    // Above 4294967295, the largest unsigned 32-bit number, so a count squeezed into 32 bits
    // anywhere on the way would show.
    LShard->SetDocuments(5000000000LL + I);
    // Falls as the position rises: with five shards from 6172835 at position 0 to 1234567 at
    // position 4. Ascending order by store is therefore the list reversed, which the proxy test
    // relies on.
    LShard->SetStore(1234567.0 * (ACount - I));
    LShard->SetIP(QStringLiteral("127.0.0.1"));
    LShard->SetNode(QStringLiteral("node-%1").arg(I));
    LList->Add(std::move(LShard));
  }
  return LList;
}

// The second hit has an empty type, a quote inside its ID and a score of zero, the values most
// easily lost or altered on the way to a cell.
std::unique_ptr<TElasticSearchResults> Results()
{
  auto LList = std::make_unique<TElasticSearchResults>();
  // Deliberately unlike the number of rows, so that a copy that counts its rows instead of keeping
  // the figure is noticed.
  LList->SetHits(1234);
  const struct
  {
    const char* Type;
    const char* ID;
    double Score;
  } LRows[] = {{"doc", "1", 1.5}, {"", "a\"b", 0}};
  for (const auto& LRow : LRows)
  {
    auto LHit = std::make_unique<TElasticSearchResult>();
    LHit->SetIndexName(QStringLiteral("logs"));
    LHit->SetTypeName(QString::fromUtf8(LRow.Type));
    LHit->SetID(QString::fromUtf8(LRow.ID));
    LHit->SetScore(LRow.Score);
    LList->Add(std::move(LHit));
  }
  return LList;
}

// The second value is a JSON array kept as plain text, to show that the grid hands it on
// unchanged.
std::unique_ptr<TDocument> Document()
{
  auto LDocument = std::make_unique<TDocument>();
  for (const auto& [LName, LValue] : {std::pair{"user", "kimchy"}, std::pair{"tags", "[\"a\",\"b\"]"}})
  {
    auto LProperty = std::make_unique<TDocumentProperty>();
    LProperty->SetPropertyName(QString::fromUtf8(LName));
    LProperty->SetPropertyValue(QString::fromUtf8(LValue));
    LDocument->AddProperty(std::move(LProperty));
  }
  return LDocument;
}

// Asks the header as a view would, so columns added, removed or moved in a source change this
// list.
QStringList Captions(const TSource& ASource)
{
  QStringList LResult;
  for (int I = 0; I < ASource.columnCount(); ++I)
    LResult << ASource.headerData(I, Qt::Horizontal).toString();
  return LResult;
}

// Reads through index() and data(), the way a view does. A row or column outside the source gives
// an empty variant, which some tests rely on.
QVariant Cell(const TSource& ASource, int ARow, int AColumn, int ARole = Qt::DisplayRole)
{
  return ASource.data(ASource.index(ARow, AColumn), ARole);
}

// Swaps the program-wide default locale for the life of the object. QCOMPARE leaves the function
// when it fails, so the destructor is what keeps a failed check from passing its locale on to the
// next test.
class TLocaleScope
{
public:
  // The old default is copied by the initializer before the body replaces it; the other way round,
  // the destructor would restore the new one.
  explicit TLocaleScope(const QLocale& ALocale) : FSaved(QLocale()) { QLocale::setDefault(ALocale); }
  ~TLocaleScope() { QLocale::setDefault(FSaved); }

private:
  QLocale FSaved;
};

}  // namespace

// Each slot is a test of its own and builds its lists and sources itself, so slots can run alone
// or in another order.
class TestGridDataSources : public QObject
{
  Q_OBJECT

private Q_SLOTS:
  // Every source, empty and filled, passes the model tester.
  void ModelsPassTheTester()
  {
    auto LMappings = Mappings();
    auto LFields = Fields();
    auto LShards = Shards(7);
    auto LResults = Results();
    auto LDocument = Document();

    // The order counts: position 1 is the mapping source without a list, whose row count is
    // checked at the end.
    std::vector<std::unique_ptr<TSource>> LSources;
    LSources.push_back(std::make_unique<TMappingGridDataSource>(LMappings.get()));
    LSources.push_back(std::make_unique<TMappingGridDataSource>(nullptr));
    LSources.push_back(std::make_unique<TFieldsGridDataSource>(LFields.get()));
    LSources.push_back(std::make_unique<TFieldsGridDataSource>(nullptr));
    LSources.push_back(std::make_unique<TShardsGridDataSource>(LShards.get()));
    LSources.push_back(std::make_unique<TShardsGridDataSource>(nullptr));
    // The second line stops after the state, as for a replica without a node, so the tester also
    // meets a row whose later columns have no value.
    LSources.push_back(std::make_unique<TShardsGridDataSource>(
        TShardTable::Parse("logs 0 p STARTED 10 1kb 10.0.0.1 node-0\nlogs 0 r UNASSIGNED\n")));
    LSources.push_back(std::make_unique<TResultGridDataSource>(LResults.get()));
    LSources.push_back(std::make_unique<TResultGridDataSource>(nullptr));
    LSources.push_back(std::make_unique<TDocumentGridDataSource>(LDocument.get()));
    LSources.push_back(std::make_unique<TDocumentGridDataSource>(nullptr));
    for (const auto& LSource : LSources)
    {
      // The tester checks the model as soon as it is constructed, and in this mode a broken rule
      // counts as a failure of the running test.
      QAbstractItemModelTester LTester(LSource.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
      QVERIFY(LSource->columnCount() > 0);
      // Only reads: what each role gives is compared in the cell tests, while here the reading
      // itself must get through. The casts give the list of roles a single type.
      for (int R = 0; R < LSource->rowCount(); ++R)
        for (int C = 0; C < LSource->columnCount(); ++C)
          for (int LRole : {int(Qt::DisplayRole), int(Qt::CheckStateRole), int(Qt::TextAlignmentRole), TSource::ValueRole})
            Cell(*LSource, R, C, LRole);
      // Indices outside the copy give empty cells, never a failure.
      QVERIFY(!LSource->data(LSource->index(LSource->rowCount(), 0)).isValid());
      // Row 0 exists only in a filled source, so empty ones skip the call. Column 99 lies far
      // beyond the widest source, which has eight columns.
      QVERIFY(LSource->rowCount() == 0 || !LSource->GetValue(0, 99).isValid());
    }
    QCOMPARE(LSources[1]->rowCount(), 0);
  }

  void Captions()
  {
    // Inside the class the slot's own name hides the helper, so the leading :: is needed. The
    // sources are temporaries that live until the comparison is done, and a null list is enough
    // because captions do not depend on rows.
    QCOMPARE(::Captions(TMappingGridDataSource(nullptr)), (QStringList{"Name", "All", "Source"}));
    QCOMPARE(::Captions(TFieldsGridDataSource(nullptr)),
             (QStringList{"Name", "Type", "Stored", "Ignore Above", "Analyzer", "Format"}));
    QCOMPARE(::Captions(TShardsGridDataSource(nullptr)),
             (QStringList{"Index Name", "Shard", "Primary", "State", "Documents", "Store (Bytes)", "IP", "Node"}));
    QCOMPARE(::Captions(TResultGridDataSource(nullptr)), (QStringList{"Type", "ID", "Score"}));
    QCOMPARE(::Captions(TDocumentGridDataSource(nullptr)), (QStringList{"Field Name", "Field Value"}));
  }

  // For a yes/no column the state is found under CheckStateRole and as a bool under ValueRole,
  // with no display text; for a text column CheckStateRole must be empty, or the view would draw a
  // check box beside the name.
  void MappingCells()
  {
    auto LList = Mappings();
    TMappingGridDataSource LSource(LList.get());
    QCOMPARE(LSource.rowCount(), 2);
    QCOMPARE(Cell(LSource, 1, TMappingGridDataSource::colMappingName).toString(), QStringLiteral("old"));
    QCOMPARE(Cell(LSource, 0, TMappingGridDataSource::collMappingAll, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(Cell(LSource, 1, TMappingGridDataSource::collMappingAll, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(Cell(LSource, 1, TMappingGridDataSource::colMappingSource, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(Cell(LSource, 0, TMappingGridDataSource::colMappingSource, TSource::ValueRole), QVariant(true));
    QVERIFY(!Cell(LSource, 0, TMappingGridDataSource::colMappingSource).isValid());  // a check box shows no text
    QVERIFY(!Cell(LSource, 0, TMappingGridDataSource::colMappingName, Qt::CheckStateRole).isValid());
  }

  void FieldCells()
  {
    auto LList = Fields();
    TFieldsGridDataSource LSource(LList.get());
    QCOMPARE(LSource.rowCount(), 3);
    QCOMPARE(Cell(LSource, 0, TFieldsGridDataSource::colFieldName).toString(), QStringLiteral("title"));
    QCOMPARE(Cell(LSource, 1, TFieldsGridDataSource::colFieldType).toString(), QStringLiteral("keyword"));
    QCOMPARE(Cell(LSource, 0, TFieldsGridDataSource::colFieldStored, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(Cell(LSource, 0, TFieldsGridDataSource::colFieldAnalyzer).toString(), QStringLiteral("english"));
    QCOMPARE(Cell(LSource, 2, TFieldsGridDataSource::colFieldFormat).toString(),
             QStringLiteral("yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"));
    // Ignore Above: a positive limit shows the number; 0 or less an empty cell.
    QCOMPARE(Cell(LSource, 1, TFieldsGridDataSource::colFieldIgnoreAbove).toString(), QStringLiteral("256"));
    // ValueRole gives the number itself, which a sort can compare; as text, "1000" would come
    // before "256".
    QCOMPARE(Cell(LSource, 1, TFieldsGridDataSource::colFieldIgnoreAbove, TSource::ValueRole).toLongLong(), 256);
    // Rows 0 and 2 hold 0 and -1. The value must be null as well as the text, so that such a field
    // is not taken for one with a limit of 0.
    for (int LRow : {0, 2})
    {
      QVERIFY(!Cell(LSource, LRow, TFieldsGridDataSource::colFieldIgnoreAbove).isValid());
      QVERIFY(Cell(LSource, LRow, TFieldsGridDataSource::colFieldIgnoreAbove, TSource::ValueRole).isNull());
    }
  }

  // With two shards, row 0 is a primary with a store of 2469134 and row 1 a replica with 1234567.
  void ShardCells()
  {
    auto LList = Shards(2);
    TShardsGridDataSource LSource(LList.get());
    QCOMPARE(Cell(LSource, 1, TShardsGridDataSource::colShardsIndexName).toString(), QStringLiteral("index-1"));
    QCOMPARE(Cell(LSource, 1, TShardsGridDataSource::colShardsShardNum).toString(), QStringLiteral("1"));
    QCOMPARE(Cell(LSource, 0, TShardsGridDataSource::colShardsPrimary, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(Cell(LSource, 1, TShardsGridDataSource::colShardsPrimary, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(Cell(LSource, 0, TShardsGridDataSource::colShardsState).toString(), QStringLiteral("STARTED"));
    // Counts beyond 32 bits are shown whole.
    QCOMPARE(Cell(LSource, 1, TShardsGridDataSource::colShardDocuments).toString(), QStringLiteral("5000000001"));
    QCOMPARE(Cell(LSource, 1, TShardsGridDataSource::colShardDocuments, TSource::ValueRole).toLongLong(), 5000000001LL);
    QCOMPARE(Cell(LSource, 0, TShardsGridDataSource::colShardsNode).toString(), QStringLiteral("node-0"));
    QCOMPARE(Cell(LSource, 0, TShardsGridDataSource::colShardsIP).toString(), QStringLiteral("127.0.0.1"));

    // The store is handed over as a double of bytes and shown rounded with
    // the user's thousands separator.
    const QVariant LStore = Cell(LSource, 1, TShardsGridDataSource::colShardsStore, TSource::ValueRole);
    QCOMPARE(LStore.typeId(), int(QMetaType::Double));
    QCOMPARE(LStore.toDouble(), 1234567.0);
    {
      // The same source is read under two locales, so the text has to be made when the cell is
      // asked for; one stored at construction would fail the second comparison.
      TLocaleScope LLocale(QLocale(QLocale::English, QLocale::UnitedStates));
      QCOMPARE(Cell(LSource, 1, TShardsGridDataSource::colShardsStore).toString(), QStringLiteral("1,234,567"));
    }
    {
      TLocaleScope LLocale(QLocale(QLocale::German, QLocale::Germany));
      QCOMPARE(Cell(LSource, 1, TShardsGridDataSource::colShardsStore).toString(), QStringLiteral("1.234.567"));
    }
    const QVariant LAlign = Cell(LSource, 0, TShardsGridDataSource::colShardsStore, Qt::TextAlignmentRole);
    // Tests the one flag, so a vertical alignment combined with it does not matter.
    QVERIFY(LAlign.value<Qt::Alignment>() & Qt::AlignRight);
  }

  void ResultAndDocumentCells()
  {
    auto LResults = Results();
    TResultGridDataSource LSource(LResults.get());
    QCOMPARE(LSource.rowCount(), 2);
    QCOMPARE(Cell(LSource, 0, TResultGridDataSource::colResultsType).toString(), QStringLiteral("doc"));
    QCOMPARE(Cell(LSource, 1, TResultGridDataSource::colResultsID).toString(), QStringLiteral("a\"b"));
    QCOMPARE(Cell(LSource, 0, TResultGridDataSource::colResultsScore, TSource::ValueRole).toDouble(), 1.5);
    {
      // The decimal sign depends on the locale, so the C locale is set to get "1.5" on every
      // machine.
      TLocaleScope LLocale(QLocale::c());
      QCOMPARE(Cell(LSource, 0, TResultGridDataSource::colResultsScore).toString(), QStringLiteral("1.5"));
    }
    QCOMPARE(LSource.List()->Hits(), 1234);  // the copy keeps the list's figures

    auto LDocument = Document();
    TDocumentGridDataSource LDocSource(LDocument.get());
    QCOMPARE(LDocSource.rowCount(), 2);
    QCOMPARE(Cell(LDocSource, 1, TDocumentGridDataSource::colDocumentFieldName).toString(), QStringLiteral("tags"));
    QCOMPARE(Cell(LDocSource, 1, TDocumentGridDataSource::colDocumentFieldValue).toString(),
             QStringLiteral("[\"a\",\"b\"]"));
    QCOMPARE(LDocSource.Document()->Count(), 2);
  }

  // A source shows its own copy: the caller may change or free its list at once.
  void SourceKeepsItsOwnCopy()
  {
    auto LList = Shards(3);
    TShardsGridDataSource LSource(LList.get());
    // Changed before it is freed: if the source shared the shard objects instead of copying them,
    // row 0 would read "changed".
    LList->Shards(0)->SetIndexName(QStringLiteral("changed"));
    LList.reset();
    QCOMPARE(LSource.rowCount(), 3);
    QCOMPARE(Cell(LSource, 0, TShardsGridDataSource::colShardsIndexName).toString(), QStringLiteral("index-0"));

    auto LMappings = Mappings();
    TMappingGridDataSource LMappingSource(LMappings.get());
    LMappings.reset();
    // Read after the original list is gone, so a copy that merely pointed at the old fields would
    // fail here.
    QCOMPARE(LMappingSource.List()->Mappings(0)->Fields()->Count(), 1);  // fields copied too

    auto LDocument = Document();
    TDocumentGridDataSource LDocSource(LDocument.get());
    LDocument.reset();
    QCOMPARE(Cell(LDocSource, 0, TDocumentGridDataSource::colDocumentFieldValue).toString(), QStringLiteral("kimchy"));
  }

  // Replacing a view's source frees the old source and its selection model;
  // the view shows the new one; clearing leaves no rows; the view frees the
  // source it still has when it goes.
  void ReplaceAndClearFreeTheOldSource()
  {
    // On the heap, so that the test can destroy the view itself and look at the last source
    // afterwards.
    auto LView = std::make_unique<QTableView>();
    auto LList = Shards(4);
    ReplaceDataSource(LView.get(), std::make_unique<TShardsGridDataSource>(LList.get()));
    // A QPointer turns null when its object is destroyed, which makes the freeing visible; a plain
    // pointer would keep its old address.
    QPointer<TSource> LFirst = DataSource(LView.get());
    QVERIFY(LFirst);
    QCOMPARE(LView->model(), LFirst.data());
    QPointer<QItemSelectionModel> LFirstSelection = LView->selectionModel();
    // The typed lookup gives the source when it is of the type asked for, and nullptr for another
    // type, as the next line shows.
    QCOMPARE(DataSource<TShardsGridDataSource>(LView.get()), LFirst.data());
    QVERIFY(!DataSource<TMappingGridDataSource>(LView.get()));

    // An empty list still replaces and frees the old source.
    ReplaceDataSource(LView.get(), std::make_unique<TShardsGridDataSource>(nullptr));
    // No event loop runs since the replacement, so the old source has to be deleted at once; a
    // deleteLater() would still be pending here.
    QVERIFY(!LFirst);
    // Qt's setModel() gives the view a new selection model without deleting the old one, so the
    // replacing code has to free it, or one would pile up with each new source.
    QVERIFY(!LFirstSelection);
    QPointer<TSource> LSecond = DataSource(LView.get());
    QVERIFY(LSecond);
    QCOMPARE(LView->model()->rowCount(), 0);
    QCOMPARE(LView->selectionModel()->model(), LSecond.data());

    ReplaceDataSource(LView.get(), std::make_unique<TShardsGridDataSource>(LList.get()));
    QVERIFY(!LSecond);
    QPointer<TSource> LThird = DataSource(LView.get());
    ClearDataSource(LView.get());
    QVERIFY(!LThird);
    QVERIFY(!DataSource(LView.get()));
    // Either outcome is accepted, no model or one without rows, so code that uses a cleared view
    // must check for a null model.
    QVERIFY(!LView->model() || LView->model()->rowCount() == 0);

    // The same list fills a view for the third time, which works because each source took a copy
    // and left the list alone.
    ReplaceDataSource(LView.get(), std::make_unique<TShardsGridDataSource>(LList.get()));
    QPointer<TSource> LLast = DataSource(LView.get());
    LView.reset();
    QVERIFY(!LLast);
  }

  // A grid fits its columns to each new source and gives the spare width to
  // its fill column, also when it grows; once the user has dragged a
  // column's edge, a new source keeps the user's widths and only widens a
  // column too narrow for its new content.
  void ColumnsFitUntilTheUserSizesThem()
  {
    QTableView LView;
    SetUpSortedGrid(&LView, TFieldsGridDataSource::colFieldName);
    LView.resize(900, 300);
    // The widths are compared with the viewport, whose final size is known only once the view is
    // laid out on screen.
    LView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&LView));
    QHeaderView* LHeader = LView.horizontalHeader();
    // Counts the cells that want more width than their column has; 0 means no text is cut. It
    // looks up the model on each call, so it also holds after the source is replaced.
    auto LCut = [&]()
    {
      int LCount = 0;
      for (int LRow = 0; LRow < LView.model()->rowCount(); ++LRow)
        for (int LColumn = 0; LColumn < LHeader->count(); ++LColumn)
          if (LView.sizeHintForIndex(LView.model()->index(LRow, LColumn)).width() > LHeader->sectionSize(LColumn))
            ++LCount;
      return LCount;
    };

    auto LFields = Fields();
    ReplaceDataSource(&LView, std::make_unique<TFieldsGridDataSource>(LFields.get()));
    QCOMPARE(LCut(), 0);
    // The sum of the column widths equals the visible width: no gap at the right and no sideways
    // scrolling.
    QCOMPARE(LHeader->length(), LView.viewport()->width());
    LView.resize(1100, 300);
    // Polls instead of comparing once, since the columns may be fitted again only when later
    // events are handled.
    QTRY_COMPARE(LHeader->length(), LView.viewport()->width());

    // The user widens the name column by dragging its edge.
    const int LFormat = TFieldsGridDataSource::colFieldFormat;
    const int LName = TFieldsGridDataSource::colFieldName;
    const int LNameWidth = LHeader->sectionSize(LName);
    // The last pixel inside the column, which the header treats as its grip. For a column at 0
    // that is 120 wide, x is 119; dragging to 159 makes it 160 wide.
    const QPoint LEdge(LHeader->sectionViewportPosition(LName) + LNameWidth - 1, LHeader->height() / 2);
    // Sent to the header's viewport, the widget that receives its mouse input. Press, move and
    // release together make the drag that marks the widths as the user's.
    QTest::mousePress(LHeader->viewport(), Qt::LeftButton, Qt::NoModifier, LEdge);
    QTest::mouseMove(LHeader->viewport(), LEdge + QPoint(40, 0));
    QTest::mouseRelease(LHeader->viewport(), Qt::LeftButton, Qt::NoModifier, LEdge + QPoint(40, 0));
    QCOMPARE(LHeader->sectionSize(LName), LNameWidth + 40);
    // Taken after the drag, so that the later comparison sees growth caused by the new source
    // alone.
    const int LFormatWidth = LHeader->sectionSize(LFormat);

    // A new source with a longer format: the name column stays as the user
    // left it, the format column grows to show it.
    LFields->Fields(0)->SetFormat(QStringLiteral("strict_date_optional_time||epoch_millis||yyyy-MM-dd HH:mm:ss"));
    ReplaceDataSource(&LView, std::make_unique<TFieldsGridDataSource>(LFields.get()));
    QCOMPARE(LHeader->sectionSize(LName), LNameWidth + 40);
    QVERIFY(LHeader->sectionSize(LFormat) > LFormatWidth);
    // The user's widths are a lower limit, not a fixed size: even after the drag no cell may be
    // cut.
    QCOMPARE(LCut(), 0);
  }

  // In a long grid the columns fit every row, not only those near the rows
  // in view: the longest text far below them, and a wide one of few
  // characters in view.
  void ColumnsFitTheRowsOfALongGrid()
  {
    QTableView LView;
    SetUpGridColumns(&LView, -1);
    LView.resize(600, 300);
    LView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&LView));
    auto LList = std::make_unique<TElasticSearchResults>();
    for (int I = 0; I < 5000; ++I)
    {
      auto LHit = std::make_unique<TElasticSearchResult>();
      LHit->SetTypeName(QStringLiteral("_doc"));
      // Row 0 has 12 wide letters against 15 narrow ones in ordinary rows, so choosing the longest
      // text by character count would miss it in a proportional font. Row 4321 repeats "ev-4321-"
      // four times, 32 characters far below the rows in view.
      LHit->SetID(I == 0 ? QStringLiteral("WWWWWWWWWWWW") : I == 4321 ? QStringLiteral("ev-%1-").arg(I).repeated(4)
                                                                      : QStringLiteral("iiiiiiiiiiiiiii"));
      // Puts the widest score in yet another row, so each column has to be measured on its own.
      LHit->SetScore(I == 3000 ? 0.123456789012345 : 1);
      LList->Add(std::move(LHit));
    }
    // This constructor takes over the list itself, so LList is null afterwards and must not be
    // used again.
    ReplaceDataSource(&LView, std::make_unique<TResultGridDataSource>(std::move(LList)));
    QHeaderView* LHeader = LView.horizontalHeader();
    // The three rows with unusual texts, and row 1 for the ordinary ones.
    for (const int LRow : {0, 1, 3000, 4321})
      for (int LColumn = 0; LColumn < LHeader->count(); ++LColumn)
        QVERIFY2(LView.sizeHintForIndex(LView.model()->index(LRow, LColumn)).width() <= LHeader->sectionSize(LColumn),
                 qPrintable(QStringLiteral("row %1, column %2").arg(LRow).arg(LColumn)));
  }

  // Behind a sorting proxy the proxy's source is replaced, and a sorted row
  // still leads to its position in the source's list.
  void ProxyViewsSortByValue()
  {
    QTableView LView;
    auto* LProxy = new QSortFilterProxyModel(&LView);
    // Without this the proxy compares display texts, where "10" sorts before "9"; ValueRole lets
    // it compare the numbers.
    LProxy->setSortRole(TSource::ValueRole);
    LView.setModel(LProxy);
    // Kept to show below that the selection model outlives a change of source, unlike in a view
    // without a proxy.
    QItemSelectionModel* LSelection = LView.selectionModel();

    auto LList = Shards(5);  // stores fall with the position
    ReplaceDataSource(&LView, std::make_unique<TShardsGridDataSource>(LList.get()));
    QPointer<TSource> LFirst = DataSource(&LView);
    QVERIFY(LFirst);
    QCOMPARE(LProxy->sourceModel(), LFirst.data());
    LProxy->sort(TShardsGridDataSource::colShardsStore, Qt::AscendingOrder);
    // The smallest store, 1234567, belongs to position 4 of the list and so comes first; the
    // largest, 6172835, belongs to position 0 and comes last. Callers must map a row this way
    // before using it as a list position.
    QCOMPARE(RecordIndex(&LView, LProxy->index(0, 0)), 4);
    QCOMPARE(RecordIndex(&LView, LProxy->index(4, 0)), 0);
    // With no row chosen the answer is -1, which callers have to check before they use it as a
    // position.
    QCOMPARE(RecordIndex(&LView, QModelIndex()), -1);

    ReplaceDataSource(&LView, std::make_unique<TShardsGridDataSource>(nullptr));
    QVERIFY(!LFirst);
    // The view keeps the proxy as its model, so its selection model stays as well; only the source
    // behind the proxy is freed and replaced.
    QCOMPARE(LView.model(), LProxy);
    QCOMPARE(LView.selectionModel(), LSelection);
    QCOMPARE(LProxy->rowCount(), 0);
  }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGridDataSources)
#include "test_GridDataSources.moc"
