#include "Common/Forms/GridColumns.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>
#include <vector>

namespace
{
// Kept as a child of its view; found again by RefitColumns.
class TColumnFitter : public QObject
{
public:
  TColumnFitter(QAbstractItemView* AView, QHeaderView* AHeader, int AFillColumn, TColumnMeasure AMeasure)
      : QObject(AView), FView(AView), FHeader(AHeader), FFillColumn(AFillColumn), FMeasure(std::move(AMeasure))
  {
    FHeader->setStretchLastSection(false);
    FHeader->setSectionResizeMode(QHeaderView::Interactive);
    connect(FHeader, &QHeaderView::sectionResized, this,
            [this]()
            {
              // Only a drag (or a double click) on a column's edge is the
              // user's; the header also resizes sections itself.
              if (!FBusy && FHeaderPressed)
                FUserSized = true;
            });
    // The column sorted by needs room for the sort indicator.
    connect(FHeader, &QHeaderView::sortIndicatorChanged, this, [this]() { Refit(); });
    FViewport = FView->viewport();
    FHeaderViewport = FHeader->viewport();
    FViewport->installEventFilter(this);
    FHeaderViewport->installEventFilter(this);
  }

  void Refit()
  {
    // A view being destroyed loses its header before its model, which may
    // still announce a reset as it goes.
    if (!FHeader)
      return;
    Watch(FView->model());
    FBusy = true;
    FFitted.assign(static_cast<std::size_t>(FHeader->count()), 0);
    for (int Column = 0; Column < FHeader->count(); ++Column)
    {
      int Width = FMeasure ? FMeasure(Column) : ContentWidth(FView, FHeader, Column);
      Width = qMax(Width, FHeader->minimumSectionSize());
      FFitted[static_cast<std::size_t>(Column)] = Width;
      if (!FUserSized || FHeader->sectionSize(Column) < Width)
        FHeader->resizeSection(Column, Width);
    }
    FBusy = false;
    if (!FUserSized)
      Fill();
  }

  // A model that resets itself (new rows without a new source) is fitted
  // again too.
  void Watch(QAbstractItemModel* AModel)
  {
    if (AModel == FModel)
      return;
    if (FModel)
      disconnect(FModel, nullptr, this, nullptr);
    FModel = AModel;
    if (FModel)
      connect(FModel, &QAbstractItemModel::modelReset, this, [this]() { Refit(); });
  }

  int FittedWidth() const
  {
    if (!FHeader)
      return 0;
    int Width = 2 * FView->frameWidth();
    for (int Column = 0; Column < FHeader->count() && static_cast<std::size_t>(Column) < FFitted.size(); ++Column)
      if (!FHeader->isSectionHidden(Column))
        Width += FFitted[static_cast<std::size_t>(Column)];
    return Width;
  }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    // The viewports are compared by the pointers taken when the filter was
    // installed: while a view is torn down its children still send events,
    // and the view itself may no longer be asked for anything.
    if (AWatched == FViewport && AEvent->type() == QEvent::Resize && !FUserSized)
      Fill();
    if (AWatched == FHeaderViewport)
    {
      if (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::MouseButtonDblClick)
        FHeaderPressed = true;
      else if (AEvent->type() == QEvent::MouseButtonRelease)
        FHeaderPressed = false;
    }
    return QObject::eventFilter(AWatched, AEvent);
  }

private:
  // The fill column gets what the viewport has beyond the fitted widths.
  void Fill()
  {
    if (!FHeader || FFillColumn < 0 || FFillColumn >= FHeader->count() ||
        static_cast<std::size_t>(FHeader->count()) != FFitted.size() || FHeader->isSectionHidden(FFillColumn))
      return;
    int Used = 0;
    for (int Column = 0; Column < FHeader->count(); ++Column)
      if (!FHeader->isSectionHidden(Column))
        Used += FFitted[static_cast<std::size_t>(Column)];
    const int Spare = FView->viewport()->width() - Used;
    FBusy = true;
    FHeader->resizeSection(FFillColumn, FFitted[static_cast<std::size_t>(FFillColumn)] + qMax(0, Spare));
    FBusy = false;
  }

  QAbstractItemView* FView;
  QPointer<QHeaderView> FHeader;
  QObject* FViewport = nullptr;       // compared only, never called
  QObject* FHeaderViewport = nullptr; // compared only, never called
  int FFillColumn;
  TColumnMeasure FMeasure;
  QPointer<QAbstractItemModel> FModel; // the model whose resets are watched
  std::vector<int> FFitted;            // the widths of the last fit, by column
  bool FUserSized = false;
  bool FHeaderPressed = false; // a mouse button is down on the header
  bool FBusy = false;
};

TColumnFitter* FitterOf(QAbstractItemView* AView)
{
  for (QObject* Child : AView->children())
    if (auto* Fitter = dynamic_cast<TColumnFitter*>(Child))
      return Fitter;
  return nullptr;
}
} // namespace

// The width a caption needs: on one line, or with WrapCaptions on two lines
// broken at the blank that makes the longer line the shortest. Only the
// column the grid is sorted by needs room for the sort indicator.
int CaptionWidth(QHeaderView* AHeader, int AColumn)
{
  if (!AHeader->model())
    return AHeader->sectionSizeHint(AColumn);
  QString Caption = AHeader->model()->headerData(AColumn, AHeader->orientation()).toString();
  if (AHeader->defaultAlignment().toInt() & Qt::TextWordWrap)
  {
    const QFontMetrics Metrics = AHeader->fontMetrics();
    int Best = Metrics.horizontalAdvance(Caption);
    qsizetype BestBlank = -1;
    for (qsizetype Blank = Caption.indexOf(QLatin1Char(' ')); Blank >= 0;
         Blank = Caption.indexOf(QLatin1Char(' '), Blank + 1))
    {
      const int Longer =
          qMax(Metrics.horizontalAdvance(Caption.left(Blank)), Metrics.horizontalAdvance(Caption.mid(Blank + 1)));
      if (Longer < Best)
      {
        Best = Longer;
        BestBlank = Blank;
      }
    }
    if (BestBlank >= 0)
      Caption[BestBlank] = QLatin1Char('\n');
  }
  QStyleOptionHeader Option;
  Option.initFrom(AHeader);
  Option.section = AColumn;
  Option.text = Caption;
  Option.textAlignment = AHeader->defaultAlignment();
  const QSize Size = AHeader->style()->sizeFromContents(QStyle::CT_HeaderSection, &Option, QSize(), AHeader);
  // A pixel or two the text layout may want beyond the measured words.
  int Width = Size.width() + 2;
  if (AHeader->isSortIndicatorShown() && AHeader->sortIndicatorSection() == AColumn)
    Width += Size.height() + AHeader->style()->pixelMetric(QStyle::PM_HeaderMargin, &Option, AHeader);
  return Width;
}

namespace
{
// The widest row of a table's column, as the view would size it: the rows
// in view, and the rows whose texts have the most characters, found among
// every row (an even spread of rows in a table of very many). Measuring
// each row's text costs far more than reading it.
int RowsWidth(QTableView* ATable, int AColumn)
{
  constexpr int ScannedRows = 50000;
  constexpr std::size_t Longest = 50;
  constexpr int InViewAtMost = 200;
  const QAbstractItemModel* Model = ATable->model();
  const QModelIndex Root = ATable->rootIndex();
  const QHeaderView* Rows = ATable->verticalHeader();
  const int Count = Model->rowCount(Root);
  if (Count == 0)
    return 0;
  ATable->ensurePolished();
  std::vector<int> Measured;
  const int Top = qMax(0, Rows->visualIndexAt(0));
  int Bottom = ATable->isVisible() ? Rows->visualIndexAt(ATable->viewport()->height()) : -1;
  if (Bottom < 0)
    Bottom = Count - 1;
  Bottom = qMin(Bottom, Top + InViewAtMost - 1);
  for (int Visual = Top; Visual <= Bottom; ++Visual)
    Measured.push_back(Rows->logicalIndex(Visual));

  std::vector<std::pair<qsizetype, int>> Lengths; // characters, row
  const int Step = Count <= ScannedRows ? 1 : Count / ScannedRows;
  Lengths.reserve(static_cast<std::size_t>(Count / Step + 1));
  for (int Row = 0; Row < Count; Row += Step)
    if (!Rows->isSectionHidden(Row))
      Lengths.emplace_back(Model->data(Model->index(Row, AColumn, Root)).toString().size(), Row);
  const std::size_t Kept = std::min(Longest, Lengths.size());
  std::partial_sort(Lengths.begin(), Lengths.begin() + static_cast<std::ptrdiff_t>(Kept), Lengths.end(),
                    [](const auto& A, const auto& B) { return A.first > B.first; });
  for (std::size_t I = 0; I < Kept; ++I)
    Measured.push_back(Lengths[I].second);

  int Widest = 0;
  for (const int Row : Measured)
    if (!Rows->isSectionHidden(Row))
      Widest = qMax(Widest, ATable->sizeHintForIndex(Model->index(Row, AColumn, Root)).width());
  // The grid line between columns.
  return ATable->showGrid() ? Widest + 1 : Widest;
}
} // namespace

int ContentWidth(QAbstractItemView* AView, QHeaderView* AHeader, int AColumn)
{
  // A little room after the widest text, so that it does not touch the next column.
  const int Room = AView->fontMetrics().averageCharWidth();
  auto* Table = qobject_cast<QTableView*>(AView);
  const int Rows = Table && Table->model() ? RowsWidth(Table, AColumn) : AView->sizeHintForColumn(AColumn);
  return qMax(Rows + Room, CaptionWidth(AHeader, AColumn));
}

void WrapCaptions(QHeaderView* AHeader)
{
  AHeader->setDefaultAlignment(Qt::Alignment(AHeader->defaultAlignment().toInt() | Qt::TextWordWrap));
  // As high as a caption of two lines.
  QStyleOptionHeader Option;
  Option.initFrom(AHeader);
  Option.text = QStringLiteral("Wg\nWg");
  const QSize TwoLines = AHeader->style()->sizeFromContents(QStyle::CT_HeaderSection, &Option, QSize(), AHeader);
  AHeader->setMinimumHeight(TwoLines.height());
}

void FitColumns(QAbstractItemView* AView, QHeaderView* AHeader, int AFillColumn, TColumnMeasure AMeasure)
{
  if (!FitterOf(AView))
    new TColumnFitter(AView, AHeader, AFillColumn, std::move(AMeasure));
  RefitColumns(AView);
}

int FittedWidth(QAbstractItemView* AView)
{
  const TColumnFitter* Fitter = FitterOf(AView);
  return Fitter ? Fitter->FittedWidth() : 0;
}

void FitPaneWidth(QWidget* APane, std::initializer_list<QAbstractItemView*> AGrids, int AMinimum)
{
  int Width = AMinimum;
  for (QAbstractItemView* Grid : AGrids)
  {
    // What the widgets between grid and pane put around the grid: their
    // own margins (a group box's frame and title) and their layouts'.
    int Chrome = 0;
    for (QWidget* Widget = Grid->parentWidget(); Widget; Widget = Widget->parentWidget())
    {
      Chrome += Widget->contentsMargins().left() + Widget->contentsMargins().right();
      if (const QLayout* Layout = Widget->layout())
        Chrome += Layout->contentsMargins().left() + Layout->contentsMargins().right();
      if (Widget == APane)
        break;
    }
    Width = qMax(Width, FittedWidth(Grid) + Chrome);
  }
  APane->setFixedWidth(Width);
}

void RefitColumns(QAbstractItemView* AView)
{
  if (TColumnFitter* Fitter = FitterOf(AView))
    Fitter->Refit();
}
