/*
 * Lists the index templates of one cluster in a sorted grid and reads the text of the focused one
 * into a memo. The constructor connects the signals, fetches the "_template" document, turns it
 * into grid records and then makes row 0 current, so the first text arrives through the same
 * handler as after a later move of the focus. The records hold name, order and version but no
 * template text, which is why a move to another row costs a request. A failed read is rethrown as
 * an EError whose text says what was being read.
 */
#include "ui/tools/Templates.h"

#include "Common/Exceptions.h"
#include "Common/Format.h"
#include "cluster/ClusterInfo.h"
#include "Common/Forms/BusyCursor.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/CurrentRow.h"
#include "ui_Templates.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextCursor>

#include <array>

namespace
{
using TColumn = TCustomGridDataSource::TColumn;
using TCellKind = TCustomGridDataSource::TCellKind;

// The entries stand in the order of the enum colTemplateName, colTemplateOrder,
// colTemplateVersion. GetValue switches on those same values, so a new column needs its place in
// the enum, here and there.
const std::array<TColumn, 3> TemplateColumns{{
  {QStringLiteral("Name"), TCellKind::Text},
  {QStringLiteral("Order"), TCellKind::Text},
  {QStringLiteral("Version"), TCellKind::Text},
}};
} // namespace

void TTemplate::Clear()
{
  TemplateName.clear();
  Order.clear();
  Version.clear();
}

// ---- TTemplateGridDataSource --------------------------------------------------

TTemplateGridDataSource::TTemplateGridDataSource(const TTemplateList* AList, QObject* AParent)
    : TCustomGridDataSource(AParent), FList(AList ? *AList : TTemplateList())
{
}

TTemplateGridDataSource::~TTemplateGridDataSource() = default;

int TTemplateGridDataSource::GetRecordCount() const
{
  return static_cast<int>(FList.size());
}

QVariant TTemplateGridDataSource::GetValue(int ARecordIndex, int AItemIndex) const
{
  // With three records, indexes 0 to 2 pass and -1 or 3 throws. An unknown column is milder: it
  // yields an invalid QVariant.
  if (ARecordIndex < 0 || ARecordIndex >= GetRecordCount())
    throw EArgumentOutOfRange::ForIndex(ARecordIndex, GetRecordCount());
  const TTemplate& Template = FList[static_cast<size_t>(ARecordIndex)];
  switch (AItemIndex)
  {
  case colTemplateName:
    return Template.TemplateName;
  case colTemplateOrder:
    return Template.Order;
  case colTemplateVersion:
    return Template.Version;
  default:
    return {};
  }
}

std::span<const TCustomGridDataSource::TColumn> TTemplateGridDataSource::Columns() const
{
  return TemplateColumns;
}

// ---- TfmTemplates -------------------------------------------------------------

TfmTemplates::TfmTemplates(QWidget* AOwner, const TClusterInfo& AClusterInfo)
    : QDialog(AOwner), FUi(std::make_unique<Ui::TfmTemplates>()),
      FClusterInfo(std::make_unique<TClusterInfo>(&AClusterInfo))
{
  FUi->setupUi(this);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(1166, 615);

  SetUpSortedGrid(FUi->tvTemplates, TTemplateGridDataSource::colTemplateName);
  // The focused row stays highlighted when the grid loses the focus.
  QPalette Palette = FUi->tvTemplates->palette();
  Palette.setColor(QPalette::Inactive, QPalette::Highlight, Palette.color(QPalette::Active, QPalette::Highlight));
  Palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   Palette.color(QPalette::Active, QPalette::HighlightedText));
  FUi->tvTemplates->setPalette(Palette);

  FUi->memTemplate->installEventFilter(this);

  connect(FUi->btnClose, &QPushButton::clicked, this, &TfmTemplates::btnCloseClick);
  // The template the user is on is the table's current row; its text is shown.
  KeepSelectionOnCurrent(FUi->tvTemplates);
  connect(FUi->tvTemplates->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& ACurrent, const QModelIndex&) { tvTemplatesFocusedRecordChanged(ACurrent); });

  // Must follow the connect to currentRowChanged, or making row 0 current would not load its text.
  // An exception here leaves a half-built object, so ~TfmTemplates does not run; the members
  // already built are still destroyed.
  FTemplates = LoadTemplates();
  ShowTemplates();
  // The window opens on the first template, with its text.
  MakeRowCurrent(FUi->tvTemplates, 0);
}

TfmTemplates::~TfmTemplates()
{
  // Detached while FUi still exists, because eventFilter reads FUi to recognise the memo. The
  // members are destroyed after this body, the child widgets later still by the base class.
  FUi->memTemplate->removeEventFilter(this);
  ClearGrid();
}

bool TfmTemplates::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AWatched == FUi->memTemplate && AEvent->type() == QEvent::KeyPress)
  {
    // Becomes true once memTemplateKeyPress has handled the key; true stops the event here, false
    // lets the memo process it as usual.
    bool Consumed = false;
    RunCommand(this, [&]() { Consumed = memTemplateKeyPress(static_cast<QKeyEvent*>(AEvent)); });
    return Consumed;
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

bool TfmTemplates::memTemplateKeyPress(QKeyEvent* AEvent)
{
  // Shift and the keypad flag are masked out, so Ctrl+Shift+Z undoes just like Ctrl+Z. Other
  // modifiers stay in: Ctrl+Alt+A leaves Control and Alt, differs from plain Control, and goes on
  // to the memo.
  const Qt::KeyboardModifiers Modifiers = AEvent->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (Modifiers != Qt::ControlModifier)
    return false;
  QPlainTextEdit* Memo = FUi->memTemplate;
  switch (AEvent->key())
  {
  case Qt::Key_A:
    Memo->selectAll();
    return true;
  case Qt::Key_C:
    // The whole text, whatever part of it is selected.
    QGuiApplication::clipboard()->setText(Memo->toPlainText());
    return true;
  case Qt::Key_X:
  {
    QGuiApplication::clipboard()->setText(Memo->toPlainText());
    // Emptied as an edit of its own, so that Ctrl+Z brings the text back.
    QTextCursor Cursor(Memo->document());
    Cursor.select(QTextCursor::Document);
    Cursor.removeSelectedText();
    return true;
  }
  case Qt::Key_Z:
    Memo->undo();
    return true;
  default:
    return false;
  }
}

void TfmTemplates::btnCloseClick()
{
  reject();
}

void TfmTemplates::tvTemplatesFocusedRecordChanged(const QModelIndex& ACurrent)
{
  RunCommand(this,
             [&]()
             {
               const auto* Source = DataSource<TTemplateGridDataSource>(FUi->tvTemplates);
               // The grid is sorted, so its row number need not be the position in List();
               // RecordIndex translates it.
               const int Record = RecordIndex(FUi->tvTemplates, ACurrent);
               if (!Source || Record < 0 || Record >= Source->GetRecordCount())
                 return;
               const QString Name = Source->List()[static_cast<size_t>(Record)].TemplateName;
               // Emptied before the request: if GetTemplateText throws, the memo is blank instead
               // of showing the former template's text beside the newly focused row.
               FUi->memTemplate->clear();
               FUi->memTemplate->setPlainText(GetTemplateText(Name));
             });
}

std::optional<TJsonValue> TfmTemplates::LoadTemplates()
{
  QString Text;
  try
  {
    TClusterRequest Request(*FClusterInfo, QStringLiteral("_template"));
    Text = Request.Get();
  }
  catch (const std::exception& E)
  {
    throw EError(TClusterRequest::FailureText(*FClusterInfo, QStringLiteral("read the templates"), E));
  }
  try
  {
    // JSON that is no object, such as [], also ends in nullopt below. Failures of the request
    // itself were thrown above, so an empty grid does not stand for an unreachable cluster.
    TJsonValue Document = TJsonValue::Parse(Text);
    if (Document.IsObject())
      return Document;
  }
  catch (const EJsonParseError&)
  {
    // Text that is no JSON shows as a cluster without templates.
  }
  return std::nullopt;
}

void TfmTemplates::ShowTemplates()
{
  TTemplateList List;
  if (FTemplates)
  {
    List.reserve(static_cast<size_t>(FTemplates->Count()));
    // A member "logs": {"order": 1} becomes the record "logs", "1" and an empty version.
    for (const TJsonValue::TMember& Member : FTemplates->Members())
    {
      TTemplate Template;
      Template.Clear();
      Template.TemplateName = Member.first;
      if (const TJsonValue* Order = Member.second.Find(u"order"))
        Template.Order = Order->Text();
      if (const TJsonValue* Version = Member.second.Find(u"version"))
        Template.Version = Version->Text();
      List.push_back(std::move(Template));
    }
  }
  TBusyCursor Busy;
  ReplaceDataSource(FUi->tvTemplates, std::make_unique<TTemplateGridDataSource>(&List));
}

QString TfmTemplates::TemplateResource(const QString& ATemplateName)
{
  // The name is encoded by itself, before the query is appended: a "/" or "?" inside it must not
  // split the path or start the query early.
  return QStringLiteral("_template/") + TClusterRequest::Segment(ATemplateName) + QStringLiteral("?pretty=true");
}

QString TfmTemplates::GetTemplateText(const QString& ATemplateName)
{
  // The name comes from the cluster's answer: one encoded path segment.
  try
  {
    TClusterRequest Request(*FClusterInfo, TemplateResource(ATemplateName));
    return Request.Get();
  }
  catch (const std::exception& E)
  {
    throw EError(TClusterRequest::FailureText(
        *FClusterInfo, Format(QStringLiteral("read the template %s"), {ATemplateName}), E));
  }
}

void TfmTemplates::ClearGrid()
{
  ClearDataSource(FUi->tvTemplates);
}
