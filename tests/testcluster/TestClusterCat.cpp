#include "TestClusterRoutes.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <numeric>
#include <type_traits>
#include <vector>

// The _cat tables: indices, aliases and shards, built from the state with
// the columns of each version and rendered as the servers render them:
// - "h" picks columns by name, alias or "*" pattern (unknown ones are left
//   out); "help" lists the columns; "s" sorts (from 5 on) by columns, each
//   optionally ":desc", numbers and sizes by value, with empty cells first;
//   "bytes" writes sizes as whole numbers of that unit (b, k/kb ... p/pb);
// - "format=json" (or "Accept: application/json" without a format) gives an
//   array of objects keyed by the column titles, every value a string or
//   null for an empty cell; otherwise the fixed-width text table.
//
// The text layout is the server's: every column is as wide as its widest
// cell (and, with "?v", its title), counted in UTF-16 code units as Java's
// String.length() counts them; cells are joined by one blank; numeric and
// size columns are right-aligned, their titles too; a left-aligned last cell
// is not padded on servers from version 5 on, while 1.x and 2.x pad every
// cell and end every line with a blank. Empty cells (a closed index's
// figures, an unassigned shard's node) are blanks of the column's width.
//
// A table is built and rendered in time linear in its rows: its rows are
// made one after the other from the state, rendered into one buffer, and
// only held all at once when "s" sorts them.

namespace
{
using TestClusterHttp::HasQueryParam;
using TestClusterHttp::QueryParam;

enum class TCellKind : quint8
{
  Null,
  Text,
  Number,
  Bytes,
};

struct TCell
{
  TCellKind Kind = TCellKind::Null;
  qint64 Number = 0; // Number and Bytes
  QString Text;      // Text
};

struct TColumn
{
  QString Name;
  QStringList Aliases;
  QString Description;
  bool RightAligned = false;
  bool Default = true;
};

using TRowVisitor = std::function<void(const TCell* ACells)>;

// A table as the server builds it before rendering: its columns, and its
// rows made on demand (each with one cell per column, in column order).
struct TTable
{
  std::vector<TColumn> Columns;
  std::function<void(const TRowVisitor& AVisit)> ForEachRow;
  std::size_t RowsExpected = 0; // to size the buffers; rows may be fewer

  void Column(const char* AName, const char* AAliases, const char* ADescription, bool ARightAligned = false,
              bool ADefault = true)
  {
    const QString LAliases = QString::fromLatin1(AAliases);
    Columns.push_back(TColumn{QString::fromLatin1(AName), LAliases.split(u',', Qt::SkipEmptyParts),
                              QString::fromLatin1(ADescription), ARightAligned, ADefault});
  }
};

// Fills the cells of one row in column order, reusing them row after row.
class TRowWriter
{
public:
  explicit TRowWriter(std::size_t AColumns) : FCells(AColumns) {}

  void Null() { Next() = TCell(); }
  void Text(const QString& AText)
  {
    TCell& LCell = Next();
    LCell.Kind = TCellKind::Text;
    LCell.Text = AText;
  }
  void TextOrNull(const QString& AText)
  {
    if (AText.isEmpty())
      Null();
    else
      Text(AText);
  }
  void Number(qint64 AValue) { SetNumber(TCellKind::Number, AValue); }
  void Bytes(qint64 AValue) { SetNumber(TCellKind::Bytes, AValue); }
  void BytesOrNull(bool AHas, qint64 AValue)
  {
    if (AHas)
      Bytes(AValue);
    else
      Null();
  }
  // Hands the finished row to AVisit and starts the next one.
  void Emit(const TRowVisitor& AVisit)
  {
    AVisit(FCells.data());
    FNext = 0;
  }

private:
  TCell& Next() { return FCells[FNext++]; }
  void SetNumber(TCellKind AKind, qint64 AValue)
  {
    TCell& LCell = Next();
    LCell.Kind = AKind;
    LCell.Number = AValue;
    LCell.Text.clear();
  }

  std::vector<TCell> FCells;
  std::size_t FNext = 0;
};

// --- values ------------------------------------------------------------------------

void AppendNumber(QString& AOut, qint64 AValue)
{
  char LDigits[24];
  const auto LResult = std::to_chars(LDigits, LDigits + sizeof(LDigits), AValue);
  AOut.append(QLatin1StringView(LDigits, LResult.ptr - LDigits));
}

// A byte count as the server writes it: the largest binary unit the value
// reaches, the fraction cut (not rounded) to one decimal, ".0" dropped.
void AppendBytes(QString& AOut, qint64 ABytes)
{
  static const char* const CUnits[] = {"b", "kb", "mb", "gb", "tb", "pb"};
  int LUnit = 0;
  double LValue = double(ABytes);
  while (LUnit < 5 && std::fabs(LValue) >= 1024.0)
  {
    LValue /= 1024.0;
    ++LUnit;
  }
  if (LUnit == 0)
  {
    AppendNumber(AOut, ABytes);
    AOut.append(u'b');
    return;
  }
  const qint64 LTenths = qint64(std::trunc(LValue * 10.0));
  AppendNumber(AOut, LTenths / 10);
  if (LTenths % 10 != 0)
  {
    AOut.append(u'.');
    AppendNumber(AOut, LTenths % 10);
  }
  AOut.append(QLatin1StringView(CUnits[LUnit]));
}

// The divisor that "bytes" asks for; 0 for the server's own unit per value.
qint64 BytesDivisor(const QString& AUnit)
{
  static const std::pair<const char16_t*, int> CUnits[] = {{u"b", 0},  {u"k", 1}, {u"kb", 1}, {u"m", 2},
                                                           {u"mb", 2}, {u"g", 3}, {u"gb", 3}, {u"t", 4},
                                                           {u"tb", 4}, {u"p", 5}, {u"pb", 5}};
  for (const auto& [LName, LPower] : CUnits)
  {
    if (AUnit == QStringView(LName))
      return qint64(1) << (10 * LPower);
  }
  return 0;
}

void AppendCell(QString& AOut, const TCell& ACell, qint64 ABytesDivisor)
{
  switch (ACell.Kind)
  {
  case TCellKind::Null:
    return;
  case TCellKind::Text:
    AOut.append(ACell.Text);
    return;
  case TCellKind::Number:
    AppendNumber(AOut, ACell.Number);
    return;
  case TCellKind::Bytes:
    if (ABytesDivisor > 0)
      AppendNumber(AOut, ACell.Number / ABytesDivisor);
    else
      AppendBytes(AOut, ACell.Number);
    return;
  }
}

QString RenderCell(const TCell& ACell, qint64 ABytesDivisor)
{
  QString LText;
  AppendCell(LText, ACell, ABytesDivisor);
  return LText;
}

// Empty cells first; numbers and sizes by value; anything else by its text
// in UTF-16 code units (Java's String.compareTo).
int CompareCells(const TCell& ALeft, const TCell& ARight)
{
  const bool LLeftNull = ALeft.Kind == TCellKind::Null;
  const bool LRightNull = ARight.Kind == TCellKind::Null;
  if (LLeftNull || LRightNull)
    return LLeftNull == LRightNull ? 0 : (LLeftNull ? -1 : 1);
  if (ALeft.Kind == ARight.Kind && ALeft.Kind != TCellKind::Text)
    return ALeft.Number < ARight.Number ? -1 : (ALeft.Number > ARight.Number ? 1 : 0);
  const QString LLeft = RenderCell(ALeft, 0);
  const QString LRight = RenderCell(ARight, 0);
  return LLeft < LRight ? -1 : (LRight < LLeft ? 1 : 0);
}

// --- request parameters -------------------------------------------------------------

struct TDisplayColumn
{
  std::size_t Column;
  QString Title; // the name or alias the request used
};

// The columns "h" asks for, or the default ones.
std::vector<TDisplayColumn> DisplayColumns(const TTable& ATable, const httplib::Request& AReq)
{
  std::vector<TDisplayColumn> LResult;
  if (!HasQueryParam(AReq, "h"))
  {
    for (std::size_t LColumn = 0; LColumn < ATable.Columns.size(); ++LColumn)
    {
      if (ATable.Columns[LColumn].Default)
        LResult.push_back(TDisplayColumn{LColumn, ATable.Columns[LColumn].Name});
    }
    return LResult;
  }
  for (const QString& LWanted : QueryParam(AReq, "h").split(u',', Qt::SkipEmptyParts))
  {
    if (LWanted.contains(u'*'))
    {
      for (std::size_t LColumn = 0; LColumn < ATable.Columns.size(); ++LColumn)
      {
        if (TestClusterHttp::MatchesWildcard(LWanted, ATable.Columns[LColumn].Name))
          LResult.push_back(TDisplayColumn{LColumn, ATable.Columns[LColumn].Name});
      }
      continue;
    }
    for (std::size_t LColumn = 0; LColumn < ATable.Columns.size(); ++LColumn)
    {
      if (ATable.Columns[LColumn].Name == LWanted || ATable.Columns[LColumn].Aliases.contains(LWanted))
      {
        LResult.push_back(TDisplayColumn{LColumn, LWanted});
        break;
      }
    }
  }
  return LResult;
}

// The columns "s" sorts by, each with whether it sorts descending; none
// before 5, whose servers know no such parameter and ignore it.
std::vector<std::pair<std::size_t, bool>> SortKeys(const TTable& ATable, const httplib::Request& AReq,
                                                   int AMajorVersion)
{
  std::vector<std::pair<std::size_t, bool>> LKeys;
  if (AMajorVersion < 5 || !HasQueryParam(AReq, "s"))
    return LKeys;
  for (const QString& LKey : QueryParam(AReq, "s").split(u',', Qt::SkipEmptyParts))
  {
    const qsizetype LColon = LKey.indexOf(u':');
    const QString LName = LColon < 0 ? LKey : LKey.left(LColon);
    const bool LDescending =
        LColon >= 0 && LKey.mid(LColon + 1).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
    for (std::size_t LColumn = 0; LColumn < ATable.Columns.size(); ++LColumn)
    {
      if (ATable.Columns[LColumn].Name == LName || ATable.Columns[LColumn].Aliases.contains(LName))
      {
        LKeys.emplace_back(LColumn, LDescending);
        break;
      }
    }
  }
  return LKeys;
}

// Calls AVisit with the table's rows in the order the request asks for:
// as made, or sorted by "s" (stable, as the servers sort).
void ForEachRowInOrder(const TTable& ATable, const httplib::Request& AReq, int AMajorVersion, const TRowVisitor& AVisit)
{
  const std::vector<std::pair<std::size_t, bool>> LKeys = SortKeys(ATable, AReq, AMajorVersion);
  if (LKeys.empty())
  {
    ATable.ForEachRow(AVisit);
    return;
  }
  const std::size_t LColumns = ATable.Columns.size();
  std::vector<TCell> LCells;
  ATable.ForEachRow([&](const TCell* ACells) { LCells.insert(LCells.end(), ACells, ACells + LColumns); });
  std::vector<std::size_t> LOrder(LColumns == 0 ? 0 : LCells.size() / LColumns);
  std::iota(LOrder.begin(), LOrder.end(), std::size_t(0));
  std::stable_sort(LOrder.begin(), LOrder.end(),
                   [&](std::size_t ALeft, std::size_t ARight)
                   {
                     for (const auto& [LColumn, LDescending] : LKeys)
                     {
                       const int LResult =
                           CompareCells(LCells[ALeft * LColumns + LColumn], LCells[ARight * LColumns + LColumn]);
                       if (LResult != 0)
                         return LDescending ? LResult > 0 : LResult < 0;
                     }
                     return false;
                   });
  for (const std::size_t LRow : LOrder)
    AVisit(LCells.data() + LRow * LColumns);
}

bool WantsJson(const httplib::Request& AReq)
{
  if (HasQueryParam(AReq, "format"))
    return QueryParam(AReq, "format").compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
  return QString::fromStdString(AReq.get_header_value("Accept")).startsWith(QLatin1String("application/json"));
}

// --- rendering ----------------------------------------------------------------------

void AppendPadded(QString& AOut, QStringView AText, qsizetype AWidth, bool ARightAligned, bool APadRight)
{
  const qsizetype LPad = std::max<qsizetype>(AWidth - AText.size(), 0);
  if (ARightAligned)
    AOut.resize(AOut.size() + LPad, u' ');
  AOut.append(AText);
  if (!ARightAligned && APadRight)
    AOut.resize(AOut.size() + LPad, u' ');
}

QString HelpText(const TTable& ATable)
{
  qsizetype LWidths[3] = {0, 0, 0};
  for (const TColumn& LColumn : ATable.Columns)
  {
    LWidths[0] = std::max(LWidths[0], LColumn.Name.size());
    LWidths[1] = std::max(LWidths[1], LColumn.Aliases.join(u',').size());
    LWidths[2] = std::max(LWidths[2], LColumn.Description.size());
  }
  QString LText;
  for (const TColumn& LColumn : ATable.Columns)
  {
    AppendPadded(LText, LColumn.Name, LWidths[0], false, true);
    LText += QStringLiteral(" | ");
    AppendPadded(LText, LColumn.Aliases.join(u','), LWidths[1], false, true);
    LText += QStringLiteral(" | ");
    AppendPadded(LText, LColumn.Description, LWidths[2], false, true);
    LText += u'\n';
  }
  return LText;
}

void SendUtf8(httplib::Response& ARes, QStringView AText, const char* AContentType)
{
  const QByteArray LUtf8 = AText.toUtf8();
  ARes.status = 200;
  ARes.set_content(LUtf8.constData(), std::size_t(LUtf8.size()), AContentType);
}

// Answers the table as the request asks for it.
void SendTable(const TTestClusterState& AState, const httplib::Request& AReq, httplib::Response& ARes,
               const TTable& ATable)
{
  if (TestClusterHttp::QueryFlag(AReq, "help"))
  {
    TestClusterHttp::SendText(ARes, HelpText(ATable));
    return;
  }
  const std::vector<TDisplayColumn> LDisplay = DisplayColumns(ATable, AReq);
  const qint64 LDivisor = BytesDivisor(QueryParam(AReq, "bytes"));

  if (WantsJson(AReq))
  {
    // Each row an object written straight as UTF-8: the quoted titles made
    // once, each value rendered into a scratch text and copied byte by byte
    // when it is plain ASCII (else quoted and encoded whole).
    std::vector<std::string> LKeys;
    for (const TDisplayColumn& LColumn : LDisplay)
      LKeys.push_back(TJsonValue::Quote(LColumn.Title).toStdString() + ':');
    std::string LBody;
    LBody.reserve(ATable.RowsExpected * LDisplay.size() * 20);
    LBody += '[';
    QString LValue;
    bool LFirstRow = true;
    ForEachRowInOrder(ATable, AReq, AState.MajorVersion,
                      [&](const TCell* ACells)
                      {
                        LBody += LFirstRow ? "{" : ",{";
                        LFirstRow = false;
                        for (std::size_t LColumn = 0; LColumn < LDisplay.size(); ++LColumn)
                        {
                          if (LColumn > 0)
                            LBody += ',';
                          LBody += LKeys[LColumn];
                          const TCell& LCell = ACells[LDisplay[LColumn].Column];
                          if (LCell.Kind == TCellKind::Null)
                          {
                            LBody += "null";
                            continue;
                          }
                          LValue.truncate(0);
                          AppendCell(LValue, LCell, LDivisor);
                          if (std::all_of(LValue.begin(), LValue.end(),
                                          [](QChar AChar) {
                                            return AChar.unicode() >= 0x20 && AChar.unicode() < 0x80 && AChar != u'"' &&
                                                   AChar != u'\\';
                                          }))
                          {
                            LBody += '"';
                            for (const QChar LChar : LValue)
                              LBody += char(LChar.unicode());
                            LBody += '"';
                          }
                          else
                            LBody += TJsonValue::Quote(LValue).toStdString();
                        }
                        LBody += '}';
                      });
    LBody += ']';
    if (TestClusterHttp::QueryFlag(AReq, "pretty"))
    {
      TestClusterHttp::SendJsonOrPretty(AReq, ARes, TJsonValue::Parse(QByteArray::fromStdString(LBody)));
      return;
    }
    ARes.status = 200;
    ARes.body = std::move(LBody);
    ARes.set_header("Content-Type", "application/json; charset=UTF-8");
    return;
  }

  // Every cell rendered into one buffer, where cell i ends at LEnds[i]
  // (row after row); then the lines, padded to the columns' widths.
  const bool LVerbose = TestClusterHttp::QueryFlag(AReq, "v");
  const std::size_t LColumns = LDisplay.size();
  QString LCells;
  std::vector<qsizetype> LEnds;
  LCells.reserve(qsizetype(ATable.RowsExpected * LColumns * 10));
  LEnds.reserve(ATable.RowsExpected * LColumns);
  std::vector<qsizetype> LWidths(LColumns, 0);
  for (std::size_t LColumn = 0; LColumn < LColumns && LVerbose; ++LColumn)
    LWidths[LColumn] = LDisplay[LColumn].Title.size();
  ForEachRowInOrder(ATable, AReq, AState.MajorVersion,
                    [&](const TCell* ACells)
                    {
                      for (std::size_t LColumn = 0; LColumn < LColumns; ++LColumn)
                      {
                        const qsizetype LStart = LCells.size();
                        AppendCell(LCells, ACells[LDisplay[LColumn].Column], LDivisor);
                        LEnds.push_back(LCells.size());
                        LWidths[LColumn] = std::max(LWidths[LColumn], LCells.size() - LStart);
                      }
                    });

  // The lines, written straight into a buffer as long as they can be: the
  // bytes of the answer when every character is ASCII (the usual case),
  // else UTF-16 text that is encoded afterwards.
  const bool LLegacy = AState.MajorVersion <= 2;
  const std::size_t LRows = LColumns == 0 ? 0 : LEnds.size() / LColumns;
  qsizetype LLineLength = 1;
  for (const qsizetype LWidth : LWidths)
    LLineLength += LWidth + 1;
  const qsizetype LCapacity = LLineLength * qsizetype(LRows + 1);
  auto LWriteLines = [&](auto* AOut)
  {
    using TChar = std::remove_pointer_t<decltype(AOut)>;
    auto LAppendLine = [&](auto&& ACell)
    {
      for (std::size_t LColumn = 0; LColumn < LColumns; ++LColumn)
      {
        const QStringView LCell = ACell(LColumn);
        const bool LLast = LColumn + 1 == LColumns;
        const qsizetype LPad = std::max<qsizetype>(LWidths[LColumn] - LCell.size(), 0);
        const bool LRight = ATable.Columns[LDisplay[LColumn].Column].RightAligned;
        if (LRight)
          AOut = std::fill_n(AOut, LPad, TChar(' '));
        for (const QChar LChar : LCell)
          *AOut++ = TChar(LChar.unicode());
        if (!LRight && (!LLast || LLegacy))
          AOut = std::fill_n(AOut, LPad, TChar(' '));
        if (!LLast || LLegacy)
          *AOut++ = TChar(' ');
      }
      *AOut++ = TChar('\n');
    };
    if (LVerbose)
      LAppendLine([&](std::size_t AColumn) { return QStringView(LDisplay[AColumn].Title); });
    std::size_t LCell = 0;
    for (std::size_t LRow = 0; LRow < LRows; ++LRow)
    {
      LAppendLine(
          [&](std::size_t)
          {
            const qsizetype LStart = LCell == 0 ? 0 : LEnds[LCell - 1];
            const qsizetype LEnd = LEnds[LCell++];
            return QStringView(LCells).mid(LStart, LEnd - LStart);
          });
    }
    return AOut;
  };
  auto LAscii = [](QStringView AText)
  { return std::all_of(AText.begin(), AText.end(), [](QChar AChar) { return AChar.unicode() < 0x80; }); };
  bool LAllAscii = LAscii(LCells);
  for (const TDisplayColumn& LColumn : LDisplay)
    LAllAscii = LAllAscii && LAscii(LColumn.Title);
  if (LAllAscii)
  {
    std::string LBody(std::size_t(LCapacity), ' ');
    LBody.resize(std::size_t(LWriteLines(LBody.data()) - LBody.data()));
    ARes.status = 200;
    ARes.body = std::move(LBody);
    ARes.set_header("Content-Type", "text/plain; charset=UTF-8");
    return;
  }
  QString LText(LCapacity, Qt::Uninitialized);
  const QChar* const LEnd = LWriteLines(LText.data());
  SendUtf8(ARes, QStringView(LText.constData(), LEnd - LText.constData()), "text/plain; charset=UTF-8");
}

// --- the tables -----------------------------------------------------------------------

// The indices a "_cat" path names, or every index.
std::vector<const TTestIndex*> SelectedIndices(TTestClusterState& AState, const httplib::Request& AReq)
{
  std::vector<const TTestIndex*> LResult;
  if (AReq.matches.size() > 1)
  {
    for (const TTestIndex* LIndex : TestClusterHttp::ResolveIndices(AState, TestClusterHttp::PathMatch(AReq, 1)))
      LResult.push_back(LIndex);
    return LResult;
  }
  LResult.reserve(AState.Indices.size());
  for (const TTestIndex& LIndex : AState.Indices)
    LResult.push_back(&LIndex);
  return LResult;
}

TTable CatIndices(const TTestClusterState& AState, std::vector<const TTestIndex*> AIndices)
{
  const int LMajor = AState.MajorVersion;
  const bool LDataset = AState.VersionAtLeast(8, 11);
  TTable LTable;
  LTable.Column("health", "h", "current health status");
  LTable.Column("status", "s", "open/close status");
  LTable.Column("index", "i,idx", "index name");
  if (LMajor >= 5)
    LTable.Column("uuid", "id,uuid", "index uuid");
  LTable.Column("pri", "p,shards.primary,shardsPrimary", "number of primary shards", true);
  LTable.Column("rep", "r,shards.replica,shardsReplica", "number of replica shards", true);
  LTable.Column("docs.count", "dc,docsCount", "available docs", true);
  LTable.Column("docs.deleted", "dd,docsDeleted", "deleted docs", true);
  LTable.Column("creation.date", "cd", "index creation date (millisecond value)", true, false);
  LTable.Column("store.size", "ss,storeSize", "store size of primaries & replicas", true);
  LTable.Column("pri.store.size", "", "store size of primaries", true);
  if (LDataset)
    LTable.Column("dataset.size", "", "total size of dataset", true);

  LTable.RowsExpected = AIndices.size();
  LTable.ForEachRow =
      [LColumns = LTable.Columns.size(), LMajor, LDataset, LIndices = std::move(AIndices)](const TRowVisitor& AVisit)
  {
    TRowWriter LRow(LColumns);
    for (const TTestIndex* LIndex : LIndices)
    {
      // A closed index has no health before 7 (from 7 on closed indices are
      // replicated and report it) and never any statistics; an open index
      // whose primaries are all unassigned ("red") has no statistics either.
      const bool LHealth = LIndex->Open || LMajor >= 7;
      const bool LShards = LIndex->Open || LMajor >= 7;
      const bool LStatistics = LIndex->Open && LIndex->Health != u"red";
      if (LHealth)
        LRow.Text(LIndex->Health);
      else
        LRow.Null();
      LRow.Text(LIndex->Open ? QStringLiteral("open") : QStringLiteral("close"));
      LRow.Text(LIndex->Name);
      if (LMajor >= 5)
        LRow.Text(LIndex->UUID);
      for (const int LCount : {LIndex->NumberOfShards, LIndex->NumberOfReplicas})
      {
        if (LShards)
          LRow.Number(LCount);
        else
          LRow.Null();
      }
      for (const qint64 LCount : {LIndex->DocumentCount(), LIndex->DeletedDocuments})
      {
        if (LStatistics)
          LRow.Number(LCount);
        else
          LRow.Null();
      }
      LRow.Number(LIndex->CreationDate);
      const qint64 LPrimaryBytes = LIndex->StoreBytes();
      const qint64 LTotalBytes = LPrimaryBytes * (1 + std::max(LIndex->NumberOfReplicas, 0));
      LRow.BytesOrNull(LStatistics, LTotalBytes);
      LRow.BytesOrNull(LStatistics, LPrimaryBytes);
      if (LDataset)
        LRow.BytesOrNull(LStatistics, LTotalBytes);
      LRow.Emit(AVisit);
    }
  };
  return LTable;
}

TTable CatAliases(const TTestClusterState& AState, const QString& ANames)
{
  TTable LTable;
  LTable.Column("alias", "a", "alias name");
  LTable.Column("index", "i,idx", "index alias points to");
  LTable.Column("filter", "f,fi", "filter");
  LTable.Column("routing.index", "ri,routingIndex", "index routing");
  LTable.Column("routing.search", "rs,routingSearch", "search routing");
  const bool LWriteIndex = AState.VersionAtLeast(6, 4);
  // Listed by default from 7 on; 6.4 to 6.8 print it when asked for by name.
  if (LWriteIndex)
    LTable.Column("is_write_index", "w,isWriteIndex", "write index", false, AState.MajorVersion >= 7);
  LTable.RowsExpected = AState.Aliases.size();
  LTable.ForEachRow = [LColumns = LTable.Columns.size(), &AState, LWriteIndex,
                       LNames = ANames.split(u',', Qt::SkipEmptyParts)](const TRowVisitor& AVisit)
  {
    TRowWriter LRow(LColumns);
    auto LOrDash = [](const QString& AText) { return AText.isEmpty() ? QStringLiteral("-") : AText; };
    for (const TTestAlias& LAlias : AState.Aliases)
    {
      if (!LNames.isEmpty() &&
          std::none_of(LNames.begin(), LNames.end(),
                       [&](const QString& AName) { return TestClusterHttp::MatchesWildcard(AName, LAlias.Alias); }))
        continue;
      LRow.Text(LAlias.Alias);
      LRow.Text(LAlias.Index);
      LRow.Text(LAlias.Filter.IsNull() ? QStringLiteral("-") : QStringLiteral("*"));
      LRow.Text(LOrDash(LAlias.IndexRouting));
      LRow.Text(LOrDash(LAlias.SearchRouting));
      if (LWriteIndex)
        LRow.Text(LAlias.IsWriteIndex ? (*LAlias.IsWriteIndex ? QStringLiteral("true") : QStringLiteral("false"))
                                      : QStringLiteral("-"));
      LRow.Emit(AVisit);
    }
  };
  return LTable;
}

TTable CatShards(const TTestClusterState& AState, std::vector<const TTestIndex*> AIndices)
{
  const bool LDataset = AState.VersionAtLeast(8, 11);
  TTable LTable;
  LTable.Column("index", "i,idx", "index name");
  LTable.Column("shard", "s,sh", "shard name");
  LTable.Column("prirep", "p,pr,primaryOrReplica", "primary or replica");
  LTable.Column("state", "st", "shard state");
  LTable.Column("docs", "d,dc", "number of docs in shard", true);
  LTable.Column("store", "sto", "store size of shard (how much disk it uses)", true);
  if (LDataset)
    LTable.Column("dataset", "", "total size of dataset", true);
  LTable.Column("ip", "", "ip of node where it lives");
  LTable.Column("id", "", "unique id of node where it lives", false, false);
  LTable.Column("node", "n", "name of node where it lives");

  // The shards of the indices named, when not every index is.
  const bool LFiltered = AIndices.size() != AState.Indices.size();
  QHash<QString, bool> LSelected;
  if (LFiltered)
  {
    for (const TTestIndex* LIndex : AIndices)
      LSelected.insert(LIndex->Name, true);
  }
  for (const TTestIndex* LIndex : AIndices)
    LTable.RowsExpected +=
        std::size_t(std::max(LIndex->NumberOfShards, 0)) * std::size_t(1 + std::max(LIndex->NumberOfReplicas, 0));
  LTable.ForEachRow = [LColumns = LTable.Columns.size(), &AState, LDataset, LFiltered,
                       LSelected = std::move(LSelected)](const TRowVisitor& AVisit)
  {
    TRowWriter LRow(LColumns);
    AState.ForEachShard(
        [&](const TTestShard& AShard)
        {
          if (!AShard.IndexOpen && AState.MajorVersion < 7)
            return; // closed indices have no shard copies before 7
          if (LFiltered && !LSelected.contains(AShard.Index))
            return;
          LRow.Text(AShard.Index);
          LRow.Number(AShard.Shard);
          LRow.Text(AShard.Primary ? QStringLiteral("p") : QStringLiteral("r"));
          LRow.Text(AShard.State);
          const bool LPlaced = AShard.State != u"UNASSIGNED" && !AShard.NodeName.isEmpty();
          // Copies that are neither started nor moving have no statistics,
          // nor do the copies of a closed index on 7 (from 8 on they do).
          const bool LStatistics = (AShard.State == u"STARTED" || AShard.State == u"RELOCATING") && LPlaced &&
                                   (AShard.IndexOpen || AState.MajorVersion >= 8);
          if (LStatistics)
            LRow.Number(AShard.Documents);
          else
            LRow.Null();
          LRow.BytesOrNull(LStatistics, AShard.StoreBytes);
          if (LDataset)
            LRow.BytesOrNull(LStatistics, AShard.StoreBytes);
          if (!LPlaced)
          {
            LRow.Null();
            LRow.Null();
            LRow.Null();
            LRow.Emit(AVisit);
            return;
          }
          LRow.TextOrNull(AShard.Ip);
          LRow.TextOrNull(AShard.NodeId);
          if (AShard.State == u"RELOCATING")
          {
            // "source -> target address, target id, target name", the target
            // being the test's choice or, on a one-node cluster, the node itself.
            const TTestNode* LTarget = AShard.RelocatingNodeId.isEmpty() ? AState.FindNode(AShard.NodeId) : nullptr;
            LRow.Text(QStringLiteral("%1 -> %2 %3 %4")
                          .arg(AShard.NodeName, LTarget ? LTarget->Ip : AShard.RelocatingIp,
                               LTarget ? LTarget->Id : AShard.RelocatingNodeId,
                               LTarget ? LTarget->Name : AShard.RelocatingNodeName));
          }
          else
            LRow.Text(AShard.NodeName);
          LRow.Emit(AVisit);
        });
  };
  return LTable;
}
} // namespace

void RegisterCatRoutes(TTestCluster& ACluster, TTestRoutes& AServer)
{
  TTestCluster* LCluster = &ACluster;
  auto LIndices = [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
  {
    TestClusterHttp::Guarded(LCluster, ARes,
                             [&](TTestClusterState& AState)
                             { SendTable(AState, AReq, ARes, CatIndices(AState, SelectedIndices(AState, AReq))); });
  };
  AServer.Get("/_cat/indices", LIndices);
  AServer.Get("/_cat/indices/([^/]+)", LIndices);

  auto LAliases = [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
  {
    TestClusterHttp::Guarded(LCluster, ARes,
                             [&](TTestClusterState& AState)
                             {
                               const QString LNames =
                                   AReq.matches.size() > 1 ? TestClusterHttp::PathMatch(AReq, 1) : QString();
                               SendTable(AState, AReq, ARes, CatAliases(AState, LNames));
                             });
  };
  AServer.Get("/_cat/aliases", LAliases);
  AServer.Get("/_cat/aliases/([^/]+)", LAliases);

  auto LShards = [LCluster](const httplib::Request& AReq, httplib::Response& ARes)
  {
    TestClusterHttp::Guarded(LCluster, ARes,
                             [&](TTestClusterState& AState)
                             { SendTable(AState, AReq, ARes, CatShards(AState, SelectedIndices(AState, AReq))); });
  };
  AServer.Get("/_cat/shards", LShards);
  AServer.Get("/_cat/shards/([^/]+)", LShards);
}
