// The main window against a real node, driven as a user does: connecting
// and the tree, the index pages, creating and deleting an index, adding a
// mapping and a property, adding and removing an alias, the shards page and
// its export to a workbook that opens again. Each change is checked on the
// node itself.

#include "RealUiHelper.h"

#include "Common/Forms/SpreadsheetBase.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/PropertyGrid.h"
#include "ui/models/GridDataSources.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace
{
TTestDialogs::TModalAnswer AnswerName(const char* AEdit, const QString& AName)
{
  return [AEdit, AName](QDialog* ADialog)
  {
    QLineEdit* Edit = Control<QLineEdit>(ADialog, AEdit);
    Edit->clear();
    QTest::keyClicks(Edit, AName);
    QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
  };
}

// The alias dialog as the user sees it: the name typed, OK clicked.
TTestDialogs::TModalAnswer AnswerAlias(const QString& AName)
{
  return [AName](QDialog* ADialog)
  {
    ADialog->show();
    QTest::keyClicks(Control<QLineEdit>(ADialog, "ebAliasName"), AName);
    QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
    ADialog->hide();
  };
}

using RealUi::DetailRows;

QStringList AliasIndices(TRealHttp& AHttp, const QString& AAlias)
{
  const TRealAnswer Answer = AHttp.Get(QStringLiteral("_alias/") + AAlias);
  return Answer.Ok() ? Sorted(Answer.Json().object().keys()) : QStringList();
}
} // namespace

class TRealIndicesTest : public TRealWindowCase
{
  Q_OBJECT

public:
  TRealIndicesTest() : TRealWindowCase(QStringLiteral("cvui-idx-")) {}

private:
  // "books" with two fields and three documents, "empty" without a mapping,
  // the alias "shelf" on books.
  bool Seed()
  {
    return CreateIndex(Own(QStringLiteral("books")),
                       QStringLiteral(R"({"title":{"type":"text"},"isbn":{"type":"keyword"}})")) &&
           CreateIndex(Own(QStringLiteral("empty"))) &&
           AddDocuments(Own(QStringLiteral("books")),
                        {{QStringLiteral("1"), QStringLiteral(R"({"title":"Dune","isbn":"1"})")},
                         {QStringLiteral("2"), QStringLiteral(R"({"title":"Emma","isbn":"2"})")},
                         {QStringLiteral("3"), QStringLiteral(R"({"title":"Ulysses","isbn":"3"})")}}) &&
           AddAlias(Own(QStringLiteral("shelf")), {Own(QStringLiteral("books"))}) && Watched();
  }

  // From here on the proxy shows the program's requests only.
  bool Watched()
  {
    Proxy().Clear();
    return true;
  }

  // The cluster's children that carry the prefix, in the tree's order.
  QStringList OwnNodes(TfmMain* AWindow) const
  {
    QStringList Names;
    for (const QString& Name : ChildTexts(ClusterNode(AWindow)))
      if (Name.startsWith(Prefix()))
        Names.append(Name);
    return Names;
  }

  QModelIndex Item(TfmMain* AWindow, const QString& AName) { return Child(ClusterNode(AWindow), Own(AName)); }

  QStringList FieldNames(TfmMain* AWindow)
  {
    return Sorted(ColumnTexts(Control<QTableView>(AWindow, "tvFields"), TFieldsGridDataSource::colFieldName));
  }

  // The fields of the index's mapping as the node keeps them.
  QStringList NodeFields(const QString& AIndex)
  {
    const QJsonObject Mappings =
        Http().Get(AIndex + QStringLiteral("/_mapping")).Json().object().value(AIndex).toObject().value(QStringLiteral("mappings")).toObject();
    const QJsonObject Mapping = Major() >= 7 ? Mappings : Mappings.value(RealUi::MappingType(Major())).toObject();
    return Sorted(Mapping.value(QStringLiteral("properties")).toObject().keys());
  }

private Q_SLOTS:
  // Connect reads the root document, the index list and the alias list;
  // the tree shows the node's version, its indices and then its aliases;
  // an index shows its figures, its mapping and the mapping's fields.
  void ConnectShowsTheTreeAndTheIndexPages()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    const QStringList Sent = Proxy().Sent();
    QCOMPARE(Sent.size(), 3);
    QCOMPARE(Sent[0], QStringLiteral("GET /"));
    QVERIFY2(Sent[1].startsWith(QStringLiteral("GET /_cat/indices")), qPrintable(Sent[1]));
    QCOMPARE(Sent[2], QStringLiteral("GET /_cat/aliases?v"));
    for (const TProxiedRequest& Request : Proxy().Requests())
      QCOMPARE(Request.Status, 200);
    QCOMPARE(NodeText(ClusterNode(Window.get())), Proxy().BaseURL() + QStringLiteral(" Version: ") + Node().Version);
    QCOMPARE(OwnNodes(Window.get()),
             (QStringList{Own(QStringLiteral("books")), Own(QStringLiteral("empty")), Own(QStringLiteral("shelf"))}));
    // Every index comes before every alias.
    const QStringList All = ChildTexts(ClusterNode(Window.get()));
    QVERIFY(All.indexOf(Own(QStringLiteral("shelf"))) > All.indexOf(Own(QStringLiteral("empty"))));

    Proxy().Clear();
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("books")));
    QCOMPARE(Proxy().Sent().value(0), QStringLiteral("GET /") + Own(QStringLiteral("books")) + QStringLiteral("/_mapping"));
    const QStringList Detail = DetailRows(Window.get());
    QVERIFY2(Detail.contains(QStringLiteral("Status=open")), qPrintable(Detail.join(u'|')));
    QVERIFY2(Detail.contains(QStringLiteral("Document Count=3")), qPrintable(Detail.join(u'|')));
    QVERIFY2(Detail.contains(QStringLiteral("Primary=1")), qPrintable(Detail.join(u'|')));
    if (Major() >= 5)
    {
      const QString UUID = QString::fromUtf8(
          Http().Get(QStringLiteral("_cat/indices/%1?h=uuid").arg(Own(QStringLiteral("books")))).Body.trimmed());
      QVERIFY2(Detail.contains(QStringLiteral("UUID=") + UUID), qPrintable(Detail.join(u'|')));
    }
    auto* Mappings = Control<QTableView>(Window.get(), "tvMappings");
    QCOMPARE(Mappings->model()->rowCount(), 1);
    ClickRow(Mappings, 0);
    QCOMPARE(FieldNames(Window.get()), (QStringList{QStringLiteral("isbn"), QStringLiteral("title")}));

    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("shelf")));
    QVERIFY2(DetailRows(Window.get()).contains(QStringLiteral("Indices=") + Own(QStringLiteral("books"))),
             qPrintable(DetailRows(Window.get()).join(u'|')));
    QCOMPARE(Mappings->model()->rowCount(), 1);
    QCOMPARE(Dialogs.Messages.size(), 0);
  }

  // "New" creates the index on the node and in the tree; "Delete Indices"
  // removes it from both.
  void NewIndexThenDeleteIt()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Proxy().Clear();

    Dialogs.ModalAnswers.push_back(AnswerName("ebIndex", Own(QStringLiteral("fresh"))));
    Trigger(Window.get(), "ppmiNewIndex");
    const std::optional<TProxiedRequest> Put = Proxy().Last(QLatin1Char('/') + Own(QStringLiteral("fresh")));
    QVERIFY(Put);
    QCOMPARE(Put->Line(), QStringLiteral("PUT /") + Own(QStringLiteral("fresh")));
    QCOMPARE(Put->Status, 200);
    QVERIFY(RealUi::OwnIndices(Http(), Prefix()).contains(Own(QStringLiteral("fresh"))));
    QVERIFY(OwnNodes(Window.get()).contains(Own(QStringLiteral("fresh"))));

    // An index of that name exists: the node's reason is shown.
    Dialogs.ModalAnswers.push_back(AnswerName("ebIndex", Own(QStringLiteral("fresh"))));
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Trigger(Window.get(), "ppmiNewIndex");
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages[0].Type, TMsgDlgType::mtError);
    QVERIFY2(Dialogs.Messages[0].Text.contains(QStringLiteral("already exists")), qPrintable(Dialogs.Messages[0].Text));

    SetChecked(Item(Window.get(), QStringLiteral("fresh")));
    Proxy().Clear();
    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteIndex");
    QCOMPARE(Proxy().Sent(QString(), QStringLiteral("DELETE")),
             QStringList{QStringLiteral("DELETE /") + Own(QStringLiteral("fresh"))});
    QCOMPARE(Proxy().Last(QLatin1Char('/') + Own(QStringLiteral("fresh")))->Status, 200);
    QVERIFY(!RealUi::OwnIndices(Http(), Prefix()).contains(Own(QStringLiteral("fresh"))));
    QCOMPARE(OwnNodes(Window.get()),
             (QStringList{Own(QStringLiteral("books")), Own(QStringLiteral("empty")), Own(QStringLiteral("shelf"))}));
    QCOMPARE(Dialogs.Messages.size(), 2);
  }

  // "Add Mapping" puts a mapping on the index without one; "Add Property"
  // adds a field that the node then keeps beside the others.
  void AddMappingAndAddProperty()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("empty")));
    Proxy().Clear();
    Dialogs.ModalAnswers.push_back(AnswerName("ebMappingName", QStringLiteral("doc")));
    Trigger(Window.get(), "ppmiNewMapping");
    const std::optional<TProxiedRequest> Mapping = Proxy().Last(QStringLiteral("/_mapping"));
    QVERIFY(Mapping);
    qInfo("Add Mapping: %s answered %d %s", qPrintable(Mapping->Line()), Mapping->Status, Mapping->Answer.left(400).constData());
    QCOMPARE(Mapping->Method, QStringLiteral("PUT"));
    QCOMPARE(Mapping->Status, 200);
    QCOMPARE(Dialogs.Messages.size(), 0);

    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("books")));
    ClickRow(Control<QTableView>(Window.get(), "tvMappings"), 0);
    Proxy().Clear();
    Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("year"), QStringLiteral("long")}));
    Trigger(Window.get(), "ppmiNewProperty");
    const std::optional<TProxiedRequest> Property = Proxy().Last(QStringLiteral("/_mapping"));
    QVERIFY(Property);
    qInfo("Add Property: %s %s answered %d %s", qPrintable(Property->Line()), Property->Body.constData(), Property->Status,
          Property->Answer.left(400).constData());
    QCOMPARE(Property->Status, 200);
    QCOMPARE(Dialogs.Messages.size(), 0);
    QCOMPARE(NodeFields(Own(QStringLiteral("books"))), (QStringList{QStringLiteral("isbn"), QStringLiteral("title"), QStringLiteral("year")}));
    QCOMPARE(FieldNames(Window.get()), (QStringList{QStringLiteral("isbn"), QStringLiteral("title"), QStringLiteral("year")}));

    // The editor remembers the settings of the field before, whatever its
    // type: a keyword of ignore above 30, then a number, a date without a
    // format and a completion field. Each new row is what the node keeps:
    // the same row once the mapping is read again.
    Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("code"), QStringLiteral("keyword"), QStringLiteral("30")}));
    Trigger(Window.get(), "ppmiNewProperty");
    QStringList Shown;
    for (const QString& Type : {QStringLiteral("long"), QStringLiteral("date"), QStringLiteral("completion")})
    {
      Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("f_") + Type, Type}));
      Trigger(Window.get(), "ppmiNewProperty");
      const std::optional<TProxiedRequest> Put = Proxy().Last(QStringLiteral("/_mapping"));
      QVERIFY(Put);
      QVERIFY2(Put->Status == 200, qPrintable(Put->Line() + QLatin1Char(' ') + QString::fromUtf8(Put->Body + " answered " + Put->Answer)));
      QVERIFY2(!Put->Body.contains("ignore_above"), Put->Body.constData());
      Shown.append(FieldRow(Window.get(), QStringLiteral("f_") + Type));
    }
    QCOMPARE(Dialogs.Messages.size(), 0);
    qInfo("new rows: %s", qPrintable(Shown.join(QStringLiteral(", "))));
    QCOMPARE(Shown[0], QStringLiteral("long|stored|||"));
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("empty")));
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("books")));
    ClickRow(Control<QTableView>(Window.get(), "tvMappings"), 0);
    QCOMPARE(FieldRow(Window.get(), QStringLiteral("code")), QStringLiteral("%1|stored|30||").arg(Major() < 5 ? u"string"_qs : u"keyword"_qs));
    QCOMPARE((QStringList{FieldRow(Window.get(), QStringLiteral("f_long")), FieldRow(Window.get(), QStringLiteral("f_date")),
                          FieldRow(Window.get(), QStringLiteral("f_completion"))}),
             Shown);

    // A field the node cannot change: its reason, and the grid unchanged.
    Dialogs.ModalAnswers.push_back(AnswerField({QStringLiteral("isbn"), QStringLiteral("long")}));
    Trigger(Window.get(), "ppmiNewProperty");
    QCOMPARE(Dialogs.Messages.size(), 1);
    qInfo("refused property: %s", qPrintable(Dialogs.Messages[0].Text));
    QVERIFY2(Dialogs.Messages[0].Text.contains(QStringLiteral("isbn")), qPrintable(Dialogs.Messages[0].Text));
    QCOMPARE(Sorted(FieldNames(Window.get())),
             (QStringList{QStringLiteral("code"), QStringLiteral("f_completion"), QStringLiteral("f_date"), QStringLiteral("f_long"),
                          QStringLiteral("isbn"), QStringLiteral("title"), QStringLiteral("year")}));
  }

  // "Alias" puts an alias on the checked indices; "Delete Aliases" takes it
  // off each of them.
  void AddAliasThenRemoveIt()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    const QString Both = Own(QStringLiteral("both"));
    ClickNode(Window.get(), Item(Window.get(), QStringLiteral("books")));
    SetChecked(Item(Window.get(), QStringLiteral("books")));
    SetChecked(Item(Window.get(), QStringLiteral("empty")));
    Proxy().Clear();
    Dialogs.ModalAnswers.push_back(AnswerAlias(Both));
    Trigger(Window.get(), "ppmiAlias");
    const std::optional<TProxiedRequest> Add = Proxy().Last(QStringLiteral("/_aliases"));
    QVERIFY(Add);
    qInfo("Alias: %s %s answered %d %s", qPrintable(Add->Line()), Add->Body.constData(), Add->Status, Add->Answer.left(400).constData());
    QCOMPARE(Add->Method, QStringLiteral("POST"));
    QCOMPARE(Add->Status, 200);
    QCOMPARE(AliasIndices(Http(), Both), (QStringList{Own(QStringLiteral("books")), Own(QStringLiteral("empty"))}));
    QVERIFY(OwnNodes(Window.get()).contains(Both));

    SetChecked(Item(Window.get(), QStringLiteral("both")));
    Proxy().Clear();
    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteAliases");
    QCOMPARE(Sorted(Proxy().Sent(QString(), QStringLiteral("DELETE"))),
             (QStringList{QStringLiteral("DELETE /%1/_alias/%2").arg(Own(QStringLiteral("books")), Both),
                          QStringLiteral("DELETE /%1/_alias/%2").arg(Own(QStringLiteral("empty")), Both)}));
    for (const TProxiedRequest& Request : Proxy().Requests())
      QCOMPARE(Request.Status, 200);
    QCOMPARE(AliasIndices(Http(), Both), QStringList());
    QVERIFY(!OwnNodes(Window.get()).contains(Both));
    QVERIFY(OwnNodes(Window.get()).contains(Own(QStringLiteral("shelf"))));
    QCOMPARE(Dialogs.Messages.size(), 1);
  }

  // The shards page shows the node's shard table; its export is a workbook
  // that opens again with the same rows.
  void ShardsPageAndItsWorkbook()
  {
    QVERIFY(Seed());
    TTestDialogs Dialogs;
    auto Window = StartConnected(Dialogs);
    Proxy().Clear();
    ClickNode(Window.get(), ClusterNode(Window.get()));
    QVERIFY2(Proxy().Sent().value(0).startsWith(QStringLiteral("GET /_cat/shards")), qPrintable(Proxy().Sent().join(u' ')));
    QCOMPARE(Proxy().Requests().front().Status, 200);

    // The node's own table of the test's shards (its columns apart by
    // blanks; the node's name, last, may hold blanks).
    QStringList Expected;
    // (Versions 1 and 2 answer nothing for "_cat/shards/<prefix>-*": the
    // whole table is read.)
    const TRealAnswer Answer = Http().Get(QStringLiteral("_cat/shards?h=index,shard,state,docs,ip,node"));
    const QByteArray Table = Answer.Body;
    for (const QByteArray& Line : Table.split('\n'))
    {
      QStringList Cells = QString::fromUtf8(Line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (Cells.size() >= 6 && Cells[0].startsWith(Prefix()))
        Expected.append((Cells.mid(0, 5) << Cells.mid(5).join(QLatin1Char(' '))).join(u'|'));
    }
    QVERIFY2(Expected.size() == 2, qPrintable(Answer.Describe()));
    auto* View = Control<QTableView>(Window.get(), "tvShards");
    const QAbstractItemModel* Model = View->model();
    QStringList Shown;
    for (int Row = 0; Row < Model->rowCount(); ++Row)
    {
      auto Cell = [&](int AColumn) { return Model->index(Row, AColumn).data().toString(); };
      if (!Cell(TShardsGridDataSource::colShardsIndexName).startsWith(Prefix()))
        continue;
      Shown.append(QStringList{Cell(TShardsGridDataSource::colShardsIndexName), Cell(TShardsGridDataSource::colShardsShardNum),
                               Cell(TShardsGridDataSource::colShardsState), Cell(TShardsGridDataSource::colShardDocuments),
                               Cell(TShardsGridDataSource::colShardsIP), Cell(TShardsGridDataSource::colShardsNode)}
                       .join(u'|'));
    }
    QCOMPARE(Sorted(Shown), Sorted(Expected));

    // Export, save, and open the saved workbook in a new window.
    QTemporaryDir Folder;
    const QString FileName = Folder.filePath(QStringLiteral("shards.xlsx"));
    QList<QVariantList> Exported;
    QList<QVariantList> Opened;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          auto* Form = qobject_cast<TfmSpreadSheetBase*>(ADialog);
          if (!Form)
            return;
          Exported = Cells(Form->Sheet(0));
          Dialogs.FileAnswers.push_back(FileName);
          Control<QAction>(Form, "btnSave")->trigger();
          TfmSpreadSheetBase Again(nullptr, QStringLiteral("Open"));
          Dialogs.FileAnswers.push_back(FileName);
          Control<QAction>(&Again, "btnOpen")->trigger();
          Opened = Cells(Again.Sheet(0));
        });
    Trigger(Window.get(), "ppmiExport");
    QCOMPARE(Dialogs.UnexpectedModals, 0);
    QCOMPARE(Dialogs.Messages.size(), 0);
    QCOMPARE(Exported.size(), Model->rowCount() + 1);
    QCOMPARE(Exported[0].value(0).toString(), QStringLiteral("Index Name"));
    QCOMPARE(Opened.size(), Exported.size());
    QStringList ExportedOwn;
    QStringList OpenedOwn;
    for (int Row = 1; Row < Exported.size(); ++Row)
    {
      auto Line = [](const QVariantList& ACells)
      {
        QStringList Texts;
        for (const QVariant& Value : ACells)
          Texts.append(Value.toString());
        return Texts.join(u'|');
      };
      if (Exported[Row].value(0).toString().startsWith(Prefix()))
        ExportedOwn.append(Line(Exported[Row]));
      if (Opened[Row].value(0).toString().startsWith(Prefix()))
        OpenedOwn.append(Line(Opened[Row]));
    }
    QCOMPARE(ExportedOwn.size(), 2);
    QCOMPARE(OpenedOwn, ExportedOwn);
  }
};

QTEST_MAIN(TRealIndicesTest)
#include "test_real_indices.moc"
