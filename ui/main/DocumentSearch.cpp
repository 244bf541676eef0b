/*
 * Builds the Elasticsearch paths and bodies for searching and deleting documents, and turns the
 * server's answers into text for the user. The functions keep no state and send nothing: a caller
 * takes a path or body from here, makes the request elsewhere and brings the response or the
 * exception back. Path builders take the server's major version, because types, stored fields and
 * refresh options differ between versions. Response readers share one route: the JSON is parsed, a
 * reason is dug out of it, and the text is cut to one short line. Some readers let a parse error
 * pass to the caller, while those that word a failure catch it and fall back to plainer text.
 */
#include "ui/main/DocumentSearch.h"

#include "Common/Exceptions.h"
#include "Common/JsonValue.h"
#include "cluster/ElasticSearchResults.h"
#include "cluster/EndPointClient.h"
#include "Common/Forms/CommandGuard.h"
#include "ui/seams/Confirmation.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace
{
const QString CRLF = QStringLiteral("\r\n");

// The longest server text a message carries, in characters.
constexpr qsizetype MaxReasonLength = 500;

QString Segment(const QString& AName)
{
  return TEndpointClient::EncodeSegment(AName);
}

// The line break pair is replaced before the single characters, so "a\r\nb" becomes "a b" with one
// space and not two. Trimming comes before the length test, so outer blanks do not use up the
// limit. A cut text is 503 characters long, as the dots come on top.
QString OneLineCut(QString AText)
{
  AText.replace(QLatin1String("\r\n"), QLatin1String(" "));
  AText.replace(QLatin1Char('\n'), QLatin1Char(' '));
  AText.replace(QLatin1Char('\r'), QLatin1Char(' '));
  AText = AText.trimmed();
  if (AText.size() > MaxReasonLength)
    AText = AText.left(MaxReasonLength) + QStringLiteral("...");
  return AText;
}

// The reason of an "error" value: an object's "reason" (its first root
// cause's when it has none of its own, its "type" as the last resort), or
// the text of a string.
QString ErrorReason(const TJsonValue& AError)
{
  if (AError.IsObject())
  {
    // A reason that is present and not null ends the search here, even when its text is empty. The
    // causes are looked at only when the object has no reason at all.
    if (const TJsonValue* LReason = AError.Find(u"reason"); LReason && !LReason->IsNull())
      return LReason->Text();
    if (const TJsonValue* LCauses = AError.Find(u"root_cause"); LCauses && LCauses->IsArray() && LCauses->Count() > 0)
    {
      // The same rules apply to the nested cause, so its own type can be the answer. Only the
      // first cause is read, and an empty result falls through to the type of the outer error.
      const QString LReason = ErrorReason(LCauses->At(0));
      if (!LReason.isEmpty())
        return LReason;
    }
    return AError.MemberText(u"type", QString());
  }
  return AError.IsNull() ? QString() : AError.Text();
}

// A bulk item without an error that found nothing to act on: a document
// already gone ("result": "not_found" from 5 on, "found": false before;
// status 404 in every version).
bool NotFoundItem(const TJsonValue& AResult)
{
  if (AResult.MemberText(u"result", QString()) == QLatin1String("not_found"))
    return true;
  if (const TJsonValue* LFound = AResult.Find(u"found"); LFound && LFound->IsBool() && !LFound->BoolValue())
    return true;
  // The status is compared as text, which is how MemberText hands over the member.
  return AResult.MemberText(u"status", QString()) == QLatin1String("404");
}

// The parameter that asks for every stored field: "stored_fields" from
// version 5 on (which refuses "fields"), "fields" before (which ignores
// "stored_fields").
QString StoredFieldsParameter(int AMajorVersion)
{
  // A version below 1 gets the newer parameter: 2 gives "fields=*", while 0 and 7 both give
  // "stored_fields=*".
  return AMajorVersion >= 1 && AMajorVersion < 5 ? QStringLiteral("fields=*") : QStringLiteral("stored_fields=*");
}

// The type is a path segment only up to version 6. An empty mapping means the whole index, so no
// segment is added for it in any version.
bool TypedPath(int AMajorVersion, const QString& AMapping)
{
  return AMajorVersion <= 6 && !AMapping.isEmpty();
}
} // namespace

// Search with everything in the address, so it needs no body. For "books", "novel", no source,
// size 10 and version 2 it gives "books/novel/_search?q=*:*&size=10&fields=*"; from version 7 on
// the "/novel" part is dropped.
QString TDocumentSearch::PlainSearchResource(const QString& AName, const QString& AMapping, bool ASource,
                                             qint64 ASize, int AMajorVersion)
{
  QString LResource = Segment(AName);
  if (TypedPath(AMajorVersion, AMapping))
    LResource += QLatin1Char('/') + Segment(AMapping);
  LResource += QStringLiteral("/_search?q=*:*&size=") + QString::number(ASize);
  if (!ASource)
    LResource += QLatin1Char('&') + StoredFieldsParameter(AMajorVersion);
  return LResource;
}

// Unlike PlainSearchResource this puts neither query nor size in the path. The stored fields
// parameter is therefore the first one and starts with "?"; WithSize looks for that "?" when it
// adds a size later.
QString TDocumentSearch::SearchResource(const QString& AName, const QString& AMapping, bool ASource,
                                        int AMajorVersion)
{
  QString LResource = Segment(AName);
  if (TypedPath(AMajorVersion, AMapping))
    LResource += QLatin1Char('/') + Segment(AMapping);
  LResource += QStringLiteral("/_search");
  if (!ASource)
    LResource += QLatin1Char('?') + StoredFieldsParameter(AMajorVersion);
  return LResource;
}

// Waiting for completion makes the server answer when the deletion has ended, so the response
// carries the counts and failures that the DeleteByQuery readers below take from it.
QString TDocumentSearch::DeleteByQueryResource(const QString& AName, const QString& AMapping, int AMajorVersion)
{
  QString LResource = Segment(AName);
  if (TypedPath(AMajorVersion, AMapping))
    LResource += QLatin1Char('/') + Segment(AMapping);
  return LResource + QStringLiteral("/_delete_by_query?wait_for_completion=true");
}

// Adds "refresh=true" to a delete by query from version 5 on, so that a search made afterwards no
// longer finds the deleted documents. Any other resource, and one that already names "refresh",
// comes back unchanged.
QString TDocumentSearch::DeleteByQuerySent(const QString& AResource, int AMajorVersion)
{
  const qsizetype LQueryStart = AResource.indexOf(QLatin1Char('?'));
  // Without a "?" the position is -1, and left() then returns the whole string, so the path is
  // right in both cases.
  const QString LPath = AResource.left(LQueryStart);
  const QString LQuery = LQueryStart < 0 ? QString() : AResource.mid(LQueryStart + 1);
  // Only the path is tested, and the endpoint must be the whole path or follow a slash. An index
  // whose name merely ends in the same letters does not match, nor does the word inside a
  // parameter.
  if (AMajorVersion < 5 || !(LPath == QLatin1String("_delete_by_query") || LPath.endsWith(QLatin1String("/_delete_by_query"))))
    return AResource;
  // The parameter name is compared as a whole, so "refresh=false" and a bare "refresh" both count
  // as the user's own choice and are kept.
  for (const QString& LParameter : LQuery.split(QLatin1Char('&')))
    if (LParameter.section(QLatin1Char('='), 0, 0) == QLatin1String("refresh"))
      return AResource;
  if (LQueryStart < 0)
    return AResource + QStringLiteral("?refresh=true");
  // No "&" is added where one would be doubled or lead the query: "x?" becomes "x?refresh=true",
  // and "x?a=1&" becomes "x?a=1&refresh=true".
  return AResource + (LQuery.isEmpty() || AResource.endsWith(QLatin1Char('&')) ? QString() : QStringLiteral("&")) +
         QStringLiteral("refresh=true");
}

// A size already in the resource wins over ACount. Otherwise "books/_search" with 50 becomes
// "books/_search?size=50", or "&size=50" when parameters are there.
QString TDocumentSearch::WithSize(const QString& AResource, int ACount)
{
  if (AResource.contains(QLatin1String("size=")))
    return AResource;
  return AResource + (AResource.contains(QLatin1Char('?')) ? QStringLiteral("&size=") : QStringLiteral("?size=")) +
         QString::number(ACount);
}

// Either value holds the answer back until the changes are visible to a search. From version 5 on
// the request waits for the next regular refresh; before that it has to force one.
QString TDocumentSearch::BulkResource(int AMajorVersion)
{
  return AMajorVersion >= 5 ? QStringLiteral("_bulk?refresh=wait_for") : QStringLiteral("_bulk?refresh=true");
}

// One action of a bulk body. A delete has no source line after it, and the line break at the end
// is required by the format, so lines can simply be joined. The type is sent up to version 6 only,
// with the fallback used when the hit names none.
QString TDocumentSearch::BulkDeleteLine(const TElasticSearchResult& AHit, const QString& AFallbackType,
                                        int AMajorVersion)
{
  QString LLine = QStringLiteral("{ \"delete\" : { \"_index\" : ") + TJsonValue::Quote(AHit.IndexName());
  if (AMajorVersion <= 6)
    LLine += QStringLiteral(", \"_type\" : ") +
             TJsonValue::Quote(AHit.TypeName().isEmpty() ? AFallbackType : AHit.TypeName());
  LLine += QStringLiteral(", \"_id\" : ") + TJsonValue::Quote(AHit.ID()) + QStringLiteral(" } } ") + CRLF;
  return LLine;
}

// Matches a phrase in one field without scoring. Version 1 needs the "query" wrapper because
// match_phrase is not a filter there; other versions take it under "filter". Name and value are
// both quoted, so special characters in them cannot break the JSON.
QString TDocumentSearch::FilterQueryText(const QString& AName, const QString& AValue, int AMajorVersion)
{
  return QStringLiteral("{") + CRLF +                                   //
         QStringLiteral("  \"query\": { ") + CRLF +                     //
         QStringLiteral("    \"constant_score\": { ") + CRLF +          //
         (AMajorVersion == 1 ? QStringLiteral("      \"query\": {") : QStringLiteral("      \"filter\": {")) + CRLF + //
         QStringLiteral("        \"match_phrase\": {") + CRLF +         //
         QStringLiteral("          ") + TJsonValue::Quote(AName) + QStringLiteral(": ") + TJsonValue::Quote(AValue) +
         CRLF +                                                         //
         QStringLiteral("        }") + CRLF +                           //
         QStringLiteral("      }") + CRLF +                             //
         QStringLiteral("    }") + CRLF +                               //
         QStringLiteral("  } ") + CRLF +                                //
         QStringLiteral("}") + CRLF;
}

// The opening bracket is written without indentation, because the caller has already placed the
// cursor after a name or an indent. Members stand at AIndent + 4 and the closing bracket at
// AIndent. An empty object or array still takes two lines.
QString TDocumentSearch::IndentedJson(const TJsonValue& AValue, int AIndent)
{
  if (!AValue.IsObject() && !AValue.IsArray())
    return AValue.ToJson();
  const QString LInner(AIndent + 4, QLatin1Char(' '));
  QString LText = AValue.IsObject() ? QStringLiteral("{") : QStringLiteral("[");
  LText += CRLF;
  if (AValue.IsObject())
  {
    const auto& LMembers = AValue.Members();
    for (std::size_t I = 0; I < LMembers.size(); ++I)
    {
      LText += LInner + TJsonValue::Quote(LMembers[I].first) + QStringLiteral(": ") +
               IndentedJson(LMembers[I].second, AIndent + 4);
      if (I + 1 < LMembers.size())
        LText += QLatin1Char(',');
      LText += CRLF;
    }
  }
  else
  {
    const auto& LElements = AValue.Elements();
    for (std::size_t I = 0; I < LElements.size(); ++I)
    {
      LText += LInner + IndentedJson(LElements[I], AIndent + 4);
      if (I + 1 < LElements.size())
        LText += QLatin1Char(',');
      LText += CRLF;
    }
  }
  LText += QString(AIndent, QLatin1Char(' ')) + (AValue.IsObject() ? QStringLiteral("}") : QStringLiteral("]"));
  return LText;
}

// Joins the hits into one JSON array. A comma goes before each hit but the first, and an empty
// list gives "[]".
QString TDocumentSearch::ExportText(const TElasticSearchResults& AList)
{
  QString LText = QStringLiteral("[");
  for (int I = 0; I < AList.Count(); ++I)
  {
    if (I > 0)
      LText += QLatin1Char(',');
    LText += IndentedJson(AList.SearchResults(I)->Result());
  }
  LText += QLatin1Char(']');
  return LText;
}

QString TDocumentSearch::HitsText(qint64 AHits, bool ALowerBound)
{
  return ALowerBound ? QStringLiteral("at least %1").arg(AHits) : QString::number(AHits);
}

// An empty text means there is nothing to report. With 10000 fetched, an exact count of 10000
// gives no message, but a lower bound of 10000 does, since more documents may match.
QString TDocumentSearch::NotAllFetchedText(qint64 AHits, bool ALowerBound, int ACount)
{
  // A lower bound below the page says nothing about what is missing.
  if (ALowerBound && ACount <= AHits)
    return QStringLiteral("Only %1 documents were fetched: the server counted at least %2 matching documents "
                          "and stopped counting there.")
        .arg(ACount)
        .arg(AHits);
  if (!ALowerBound && ACount < AHits)
    return QStringLiteral("Only %1 of %2 matching documents were fetched.").arg(ACount).arg(AHits);
  return QString();
}

// A body that parses but yields no reason is shown as it stands, just like one that is not JSON. A
// blank body gives an empty text, on which WithReason adds nothing to its message.
QString TDocumentSearch::ServerReason(const QString& AErrorBody)
{
  if (AErrorBody.trimmed().isEmpty())
    return QString();
  try
  {
    const TJsonValue LRoot = TJsonValue::Parse(AErrorBody);
    if (const TJsonValue* LError = LRoot.Find(u"error"))
    {
      const QString LReason = ErrorReason(*LError);
      if (!LReason.isEmpty())
        return OneLineCut(LReason);
    }
  }
  catch (const EError&)
  {
    // Not JSON (a proxy's page, a cut-off body): the text itself is the reason.
  }
  return OneLineCut(AErrorBody);
}

// Returns the name of the closed index, or an empty text for any other error. Newer servers send
// an error object with type and index; the older form is a plain string, where
// "IndexClosedException[[books] closed]" gives "books".
QString TDocumentSearch::ClosedIndexOf(const QString& AErrorBody)
{
  TJsonValue LRoot;
  try
  {
    LRoot = TJsonValue::Parse(AErrorBody);
  }
  catch (const EError&)
  {
    return QString();
  }
  const TJsonValue* LError = LRoot.IsObject() ? LRoot.Find(u"error") : nullptr;
  if (!LError)
    return QString();
  if (LError->IsObject())
    return LError->MemberText(u"type", QString()) == QLatin1String("index_closed_exception")
               ? LError->MemberText(u"index", QString())
               : QString();
  // 1.x: "IndexClosedException[[<name>] closed]".
  static const QRegularExpression COneX(QStringLiteral("^IndexClosedException\\[\\[(.+)\\] closed\\]$"));
  const QRegularExpressionMatch LMatch = COneX.match(LError->Text());
  return LMatch.hasMatch() ? LMatch.captured(1) : QString();
}

QString TDocumentSearch::WithReason(const QString& AMessage, const QString& AErrorBody)
{
  // The server's own reason ("closed") does not say which index, and a
  // search through an alias names the alias only.
  const QString LClosed = ClosedIndexOf(AErrorBody);
  const QString LReason =
      LClosed.isEmpty()
          ? ServerReason(AErrorBody)
          : QStringLiteral("index %1 is closed: its documents cannot be searched until it is opened "
                           "(Refresh rebuilds the tree as the cluster is now)")
                .arg(LClosed);
  return LReason.isEmpty() ? AMessage : AMessage + QStringLiteral(": ") + LReason;
}

// Only an endpoint error carries a response body to take a reason from; other exceptions keep
// their own message.
QString TDocumentSearch::FailureText(const std::exception& AException)
{
  if (const auto* LError = dynamic_cast<const EEndpointError*>(&AException))
    return WithReason(LError->Message(), LError->Body());
  return ExceptionMessage(AException);
}

// A bulk request can succeed as a whole while single items fail, so every item is examined. A
// response without items throws, as an empty list would read as full success.
QStringList TDocumentSearch::BulkItemErrors(const QString& AResponse)
{
  const TJsonValue LRoot = TJsonValue::ParseObject(AResponse);
  const TJsonValue* LItems = LRoot.Find(u"items");
  if (!LItems || !LItems->IsArray())
    throw EError(QStringLiteral("The bulk response has no items"));
  QStringList LErrors;
  for (const TJsonValue& LItem : LItems->Elements())
  {
    // Each item is {"<action>": {"_index": ..., "_id": ..., "status": ..., "error": ...}}.
    if (!LItem.IsObject() || LItem.Count() != 1)
      continue;
    // The check above guarantees exactly one member, so front() is valid. The action name is its
    // key and is not needed.
    const TJsonValue& LResult = LItem.Members().front().second;
    const TJsonValue* LError = LResult.Find(u"error");
    QString LReason;
    if (LError && !LError->IsNull())
      LReason = ErrorReason(*LError);
    else if (NotFoundItem(LResult))
      LReason = QStringLiteral("not found");
    else
      continue;
    if (LReason.isEmpty())
      LReason = QStringLiteral("status %1").arg(LResult.MemberText(u"status", QString()));
    // Gives lines such as "books/17: not found".
    LErrors.append(LResult.MemberText(u"_index", QString()) + QLatin1Char('/') +
                   LResult.MemberText(u"_id", QString()) + QStringLiteral(": ") + OneLineCut(LReason));
  }
  return LErrors;
}

// A missing list of failures counts as none, but a response that is not a JSON object throws to
// the caller.
QStringList TDocumentSearch::DeleteByQueryFailures(const QString& AResponse)
{
  const TJsonValue LRoot = TJsonValue::ParseObject(AResponse);
  QStringList LFailures;
  const TJsonValue* LArray = LRoot.Find(u"failures");
  if (!LArray || !LArray->IsArray())
    return LFailures;
  for (const TJsonValue& LFailure : LArray->Elements())
  {
    QString LReason;
    if (const TJsonValue* LCause = LFailure.Find(u"cause"))
      LReason = ErrorReason(*LCause);
    else if (const TJsonValue* LReasonValue = LFailure.Find(u"reason"))
      LReason = ErrorReason(*LReasonValue);
    // Without a usable reason the failure's whole JSON is shown, still cut to one line below.
    if (LReason.isEmpty())
      LReason = LFailure.ToJson();
    const QString LId = LFailure.MemberText(u"id", QString());
    const QString LIndex = LFailure.MemberText(u"index", QString());
    LFailures.append(OneLineCut(LId.isEmpty() ? LReason
                                              : (LIndex.isEmpty() ? LId : LIndex + QLatin1Char('/') + LId) +
                                                    QStringLiteral(": ") + LReason));
  }
  return LFailures;
}

// For a response that arrived without an error but may have left documents behind. Conflicts are
// mentioned only when no failure is listed; a missing count converts to 0 and adds nothing.
QStringList TDocumentSearch::DeleteByQueryLeftOver(const QString& AResponse)
{
  QStringList LLeft;
  try
  {
    LLeft = DeleteByQueryFailures(AResponse);
    const TJsonValue LRoot = TJsonValue::ParseObject(AResponse);
    const qint64 LConflicts = LRoot.MemberText(u"version_conflicts", QString()).toLongLong();
    if (LLeft.isEmpty() && LConflicts > 0)
      LLeft.append(QStringLiteral("%1 document(s) not deleted: version conflict").arg(LConflicts));
  }
  catch (const EError&)
  {
    // Not a JSON object: it tells nothing about what was left.
  }
  return LLeft;
}

// The body of a failed request can still be a normal delete by query result, with some documents
// already deleted. If it lists failures, they are shown with the number deleted; otherwise the
// general FailureText is used.
QString TDocumentSearch::DeleteByQueryFailureText(const std::exception& AException)
{
  const auto* LError = dynamic_cast<const EEndpointError*>(&AException);
  if (!LError)
    return FailureText(AException);
  QStringList LFailures;
  qint64 LDeleted = 0;
  try
  {
    LFailures = DeleteByQueryFailures(LError->Body());
    LDeleted = TJsonValue::ParseObject(LError->Body()).MemberText(u"deleted", QString()).toLongLong();
  }
  catch (const EError&)
  {
    // An error body of the usual kind, or one cut short.
  }
  if (LFailures.isEmpty())
    return FailureText(AException);
  return QStringLiteral("%1: %2 document(s) deleted, %3 failure(s):\n%4")
      .arg(LError->Message())
      .arg(LDeleted)
      .arg(LFailures.size())
      .arg(ListedLines(LFailures));
}

// Takes the smallest window of all the indices, because a search across several must respect each
// one's limit: 20000 and 5000 give 5000. An index without the setting counts with the default.
qint64 TDocumentSearch::ResultWindow(const QString& ASettingsResponse)
{
  const TJsonValue LRoot = TJsonValue::ParseObject(ASettingsResponse);
  qint64 LWindow = std::numeric_limits<qint64>::max();
  for (const auto& [LIndexName, LEntry] : LRoot.Members())
  {
    qint64 LIndexWindow = DefaultResultWindow;
    // The setting stands nested ({"index": {"max_result_window": "20000"}})
    // or flat ({"index.max_result_window": "20000"}) as the request asked.
    const TJsonValue* LValue = LEntry.FindPath({u"settings", u"index", u"max_result_window"});
    if (!LValue)
      if (const TJsonValue* LSettings = LEntry.Find(u"settings"))
        LValue = LSettings->Find(u"index.max_result_window");
    if (LValue)
    {
      bool LOk = false;
      const qint64 LNumber = LValue->Text().toLongLong(&LOk);
      // Text that is no number, or a value of zero or less, leaves the default for this index.
      if (LOk && LNumber > 0)
        LIndexWindow = LNumber;
    }
    LWindow = std::min(LWindow, LIndexWindow);
  }
  // The starting maximum is still there when the response held no index, and must not be passed on
  // as a window.
  return LWindow == std::numeric_limits<qint64>::max() ? DefaultResultWindow : LWindow;
}
