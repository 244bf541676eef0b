#pragma once

#include <QString>
#include <QStringList>

#include <exception>

class TElasticSearchResult;
class TElasticSearchResults;
class TJsonValue;

// The requests and texts of the document search on the main window's "Query"
// page: resources, bulk and filter bodies, the export text and the reading of
// the server's answers. Every name that comes from the cluster (index, alias,
// mapping type) goes into a path as one percent-encoded segment. From major
// version 7 on documents have no mapping type: the paths and bulk lines
// leave it out.
class TDocumentSearch
{
public:
  // The page size the servers accept from version 2 on unless an index sets
  // "index.max_result_window" higher.
  static constexpr qint64 DefaultResultWindow = 10000;

  // The plain search of a page of documents: "<name>/_search?q=*:*&size=<n>",
  // with "/<mapping>" after the name up to version 6 and "&stored_fields=*"
  // when the mapping keeps no source ("&fields=*" before version 5).
  static QString PlainSearchResource(const QString& AName, const QString& AMapping, bool ASource, qint64 ASize,
                                     int AMajorVersion);
  // The search resource of a query body: "<name>/<mapping>/_search" (up to
  // version 6 when a mapping is chosen) or "<name>/_search", with
  // "?stored_fields=*" when the mapping keeps no source ("?fields=*" before
  // version 5).
  static QString SearchResource(const QString& AName, const QString& AMapping, bool ASource, int AMajorVersion);
  // The resource proposed for Delete By Query.
  static QString DeleteByQueryResource(const QString& AName, const QString& AMapping, int AMajorVersion);
  // The delete-by-query resource as it is sent: AResource with
  // "refresh=true" added when it goes to "_delete_by_query" of a version
  // that has the parameter (5 on) and names no refresh of its own. A server
  // shows deletions to searches only after a refresh; without it the search
  // that follows the deletion would list the deleted documents again.
  static QString DeleteByQuerySent(const QString& AResource, int AMajorVersion);
  // AResource unchanged when it already has a "size=" parameter; otherwise
  // with "size=<ACount>" appended as the first or a further parameter.
  static QString WithSize(const QString& AResource, int ACount);

  // The bulk request that deletes hits: "_bulk", with the refresh that makes
  // the server answer only once the deletions are visible to searches
  // ("refresh=wait_for" from version 5 on, "refresh=true" before).
  static QString BulkResource(int AMajorVersion);
  // One line of the bulk body that deletes AHit from its own index (and, up
  // to version 6, its own type; AFallbackType when the hit has none), ended
  // by CR LF: { "delete" : { "_index" : "...", "_type" : "...", "_id" : "..." } }
  static QString BulkDeleteLine(const TElasticSearchResult& AHit, const QString& AFallbackType, int AMajorVersion);

  // The query body that finds the documents whose property AName holds the
  // phrase AValue (a constant_score filter with match_phrase), eleven lines
  // ended by CR LF. Version 1 takes no query as a filter: there the phrase
  // stands as the constant_score's "query".
  static QString FilterQueryText(const QString& AName, const QString& AValue, int AMajorVersion = 0);

  // AValue as indented JSON: each member or element on its own line, four
  // blanks more than its container, CR LF line breaks.
  static QString IndentedJson(const TJsonValue& AValue, int AIndent = 0);
  // The export file's text: "[" + each hit's document as indented JSON,
  // joined by "," + "]".
  static QString ExportText(const TElasticSearchResults& AList);

  // A hit total as the hits label shows it: the number, or "at least <n>"
  // when the server stopped counting there ("relation": "gte").
  static QString HitsText(qint64 AHits, bool ALowerBound);
  // The notice that a page holds fewer documents than match (or possibly
  // fewer, when the server stopped counting at AHits); empty when it holds
  // all of them.
  static QString NotAllFetchedText(qint64 AHits, bool ALowerBound, int ACount);

  // The reason the server gave in an error body: the "reason" of its
  // "error" object (the error text itself on servers that send a string),
  // else the body's text on one line, cut to a readable length. Empty for
  // an empty body.
  static QString ServerReason(const QString& AErrorBody);
  // The index an error body refuses a request for as closed: the "index" of
  // an "index_closed_exception" (from 2 on), or the name in 1.x's
  // "IndexClosedException[[<name>] closed]". It names the closed index also
  // when the request went to an alias. Empty for any other body.
  static QString ClosedIndexOf(const QString& AErrorBody);
  // A failure's message with the server's reason appended when it has one;
  // for a closed index, which index is closed and that Refresh shows the
  // cluster as it is now.
  static QString WithReason(const QString& AMessage, const QString& AErrorBody);
  // The message of a failed request with the reason the server gave; the
  // exception's own message for any other failure.
  static QString FailureText(const std::exception& AException);

  // The items of a bulk response that the server refused or found nothing
  // for, each as "<index>/<id>: <reason>" ("not found" for a document that
  // was already gone: the server reports it with status 404 and no error);
  // empty when every item went through.
  // Raises EError when the text is not a bulk response.
  static QStringList BulkItemErrors(const QString& AResponse);
  // The "failures" of a delete-by-query response, each as
  // "<index>/<id>: <reason>" (the reason alone when the failure names no
  // document). Raises EError when the text is not a JSON object.
  static QStringList DeleteByQueryFailures(const QString& AResponse);
  // What a delete-by-query answer tells of documents it did not delete:
  // its failures, and the documents it left for version conflicts when the
  // request went on past them ("conflicts=proceed"). Empty when it deleted
  // every match, or when the text is not such an answer.
  static QStringList DeleteByQueryLeftOver(const QString& AResponse);
  // The message of a failed delete by query: a server that stops at a
  // version conflict or a block answers 409 or 403 with the whole
  // delete-by-query answer instead of an error, and then its count of
  // deleted documents and its failures are told; otherwise FailureText.
  static QString DeleteByQueryFailureText(const std::exception& AException);
  // Version 5 is the first with "_delete_by_query" (2.x had it only as a
  // plugin at another path, 1.x at "_query" with DELETE); an older server
  // takes the request for a document to index.
  static bool HasDeleteByQuery(int AMajorVersion) { return AMajorVersion >= 5; }

  // The smallest "max_result_window" of the indices in a "<name>/_settings"
  // response; DefaultResultWindow for an index that does not set one.
  static qint64 ResultWindow(const QString& ASettingsResponse);
};
